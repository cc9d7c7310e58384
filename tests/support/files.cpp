/*
 * Writes and reads whole files as raw bytes, and provides ScratchFolder, a uniquely named
 * temporary folder whose destructor deletes it with all contents.
 */
#include "support/files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace kelvorn::testing {

namespace fs = std::filesystem;

bool WriteFile(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  // An error making parent folders is not returned here; it surfaces as the open or write failing.
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  // Closing flushes the data, so checking fail afterwards also catches write errors.
  return !file.fail();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "kelvorn-test-XXXXXX").string();
  // mkdtemp replaces XXXXXX in place with a unique suffix and creates the folder.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  if (fs::remove_all(path_, error) != static_cast<std::uintmax_t>(-1) && !error) {
    return;
  }
  // A folder the test made read-only keeps its entries: give every folder back to its owner
  // and remove again.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::recursive_directory_iterator it(path_, error), end; !error && it != end;
       it.increment(error)) {
    // Symlinked folders are skipped so nothing outside is changed; clearing error keeps one failed
    // change from ending the walk.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
      error.clear();
    }
  }
  fs::remove_all(path_, error);
}

}  // namespace kelvorn::testing
