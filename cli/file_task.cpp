#include "cli/file_task.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/text_encoding.h"

namespace kelvorn {
namespace {

namespace fs = std::filesystem;

// A path's identity for comparing outputs and inputs: the absolute path with symbolic links
// of its existing part resolved. Falls back to the text when even that fails.
std::string PathKey(const std::string& path) {
  std::error_code error;
  const fs::path key = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? path : key.string();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Renames from to to; without replace an existing to is kept and false returned with
// EEXIST. renameat2 refuses atomically; file systems without it get link + unlink, which
// refuse as well, and only as a last resort a check followed by rename.
bool MoveInto(const std::string& from, const std::string& to, bool replace) {
  if (replace) {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return false;
  }
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) {
    return false;
  }
  std::error_code error;
  if (fs::exists(to, error)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

constexpr std::string_view kExists = "the output file already exists (use --overwrite to replace it)";

}  // namespace

std::string OutputFolderText(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') {
    folder.remove_suffix(1);
  }
  return std::string(folder);
}

std::vector<TFileTask> PlanTasks(const std::vector<std::string>& inputs, const TNamingPlan& plan) {
  const std::u16string folder = DecodeUtf8OrUtf16(OutputFolderText(plan.output_dir));
  const std::u16string suffix = DecodeUtf8OrUtf16(plan.suffix);
  std::set<std::string> input_keys;
  for (const std::string& input : inputs) {
    input_keys.insert(PathKey(input));
  }
  std::set<std::string> taken;
  std::vector<TFileTask> tasks;
  tasks.reserve(inputs.size());
  for (const std::string& input : inputs) {
    TFileTask task;
    task.input = input;
    std::u16string out = OutputPathFor(folder, DecodeUtf8OrUtf16(input), plan.naming, suffix);
    // Folder "/" gives "//name"; keep paths as people write them.
    if (out.size() > 1 && out[0] == u'/' && out[1] == u'/') {
      out.erase(0, 1);
    }
    task.output = EncodeUtf8(out);
    std::error_code error;
    const auto size = fs::file_size(input, error);
    task.size = error ? 0 : static_cast<std::int64_t>(size);

    const std::string key = PathKey(task.output);
    const bool exists = fs::exists(fs::symlink_status(task.output, error));
    if (!taken.insert(key).second) {
      task.refusal = "an earlier file of this run is written to the same output";
    } else if (exists && SameFile(input, task.output)) {
      if (!plan.overwrite) {
        task.refusal = "the output would replace the input (use --overwrite to allow it)";
      }
    } else if (input_keys.count(key) != 0 && key != PathKey(input)) {
      task.refusal = "the output would replace another input of this run";
    } else if (exists && !plan.overwrite) {
      task.refusal = std::string(kExists);
    }
    tasks.push_back(std::move(task));
  }
  return tasks;
}

TFileResult ProtectTask(const TFileTask& task, const TRunSettings& settings, std::size_t index) {
  TFileResult result;
  if (!task.refusal.empty()) {
    result.reason = task.refusal;
    return result;
  }
  // Hidden, in the output folder (so the final rename stays on one file system), and unique
  // per process and file.
  const std::string temporary = FolderOf(task.output) + "/.kelvorn-" +
                                std::to_string(::getpid()) + "-" + std::to_string(index) + ".tmp";
  const TProtectOutcome outcome = ProtectFile(task.input, temporary, settings.protection);
  result.pages = outcome.page_count;
  if (!outcome.succeeded) {
    ::unlink(temporary.c_str());
    result.reason = outcome.reason;
    return result;
  }
  if (settings.verify) {
    if (settings.before_verify) {
      settings.before_verify(task, temporary);
    }
    const std::string problem =
        VerifyProtectedFile(temporary, settings.protection, outcome.page_count);
    if (!problem.empty()) {
      ::unlink(temporary.c_str());
      result.reason = "verification failed (" + problem + ")";
      return result;
    }
  }
  if (!MoveInto(temporary, task.output, settings.overwrite)) {
    const int error = errno;
    ::unlink(temporary.c_str());
    result.reason = error == EEXIST ? std::string(kExists)
                                    : "the output could not be written: " +
                                          std::generic_category().message(error);
    return result;
  }
  result.succeeded = true;
  return result;
}

TFileResult CheckTask(const TFileTask& task) {
  TFileResult result;
  if (!task.refusal.empty()) {
    result.reason = task.refusal;
    return result;
  }
  const TAdmission admission = AdmitFile(task.input);
  result.pages = admission.page_count;
  result.succeeded = admission.admitted;
  result.reason = admission.reason;
  return result;
}

}  // namespace kelvorn
