/*
 * Turns command-line paths into the list of files to work on. Plain paths pass through unchecked,
 * and folders go to WalkFolder. WalkFolder first gathers a folder's entries, then sorts them by
 * name, then lists the files and recurses into sub-folders at their sorted place. Problems are
 * collected instead of ending the walk, so one unreadable folder leaves the rest listed.
 */
#include "cli/input_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kelvorn {
namespace {

namespace fs = std::filesystem;

// A trailing slash already serves as the separator: "a/" with "b.pdf" gives "a/b.pdf", not
// "a//b.pdf".
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') {
    return folder + name;
  }
  return folder + "/" + name;
}

// One folder's entries in name order: PDF files are taken, sub-folders walked when
// recursive. depth counts the folders above this one.
void WalkFolder(const std::string& folder, bool recursive, int depth, TInputList& list) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    list.problems.push_back("cannot read the folder '" + folder + "': " + error.message());
    return;
  }
  struct TEntry {
    std::string name;
    bool folder;
  };
  std::vector<TEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // An error partway through keeps the entries read so far; they are still sorted and listed.
    if (error) {
      list.problems.push_back("cannot read the folder '" + folder + "': " + error.message());
      break;
    }
    const std::string name = it->path().filename().string();
    std::error_code kind_error;
    // A symbolic link is never walked as a folder. is_regular_file follows links, so a link to a
    // PDF file is still taken.
    if (it->is_symlink(kind_error) ? false : it->is_directory(kind_error)) {
      if (recursive) {
        entries.push_back({name, true});
      }
    } else if (HasPdfExtension(name) && it->is_regular_file(kind_error)) {
      entries.push_back({name, false});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const TEntry& a, const TEntry& b) { return a.name < b.name; });
  for (const TEntry& entry : entries) {
    const std::string path = JoinPath(folder, entry.name);
    if (!entry.folder) {
      list.files.push_back(path);
    } else if (depth + 1 < kMaxFolderDepth) {
      WalkFolder(path, recursive, depth + 1, list);
    } else {
      list.problems.push_back("the folder '" + path + "' is nested too deep; not searched");
    }
  }
}

}  // namespace

bool HasPdfExtension(std::string_view name) {
  // A name shorter than four bytes cannot end in ".pdf"; the name ".pdf" alone is accepted.
  if (name.size() < 4) {
    return false;
  }
  const std::string_view tail = name.substr(name.size() - 4);
  constexpr std::string_view kPdf = ".pdf";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = tail[i];
    // Only ASCII letters are folded, so "X.PDF" matches.
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != kPdf[i]) {
      return false;
    }
  }
  return true;
}

TInputList CollectInputFiles(const std::vector<std::string>& paths, bool recursive) {
  TInputList list;
  for (const std::string& path : paths) {
    std::error_code error;
    // A failed check (a missing path, for instance) counts as not a folder, so the path goes to
    // the files.
    if (fs::is_directory(path, error)) {
      WalkFolder(path, recursive, 0, list);
    } else {
      list.files.push_back(path);  // a missing file is refused by the run, with its reason
    }
  }
  return list;
}

}  // namespace kelvorn
