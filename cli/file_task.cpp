#include "cli/file_task.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "base/text_encoding.h"

namespace kelvorn {
namespace {

namespace fs = std::filesystem;

// A path's identity for comparing outputs and inputs: the absolute path with symbolic links
// of its existing part resolved. Falls back to the text when even that fails. Folders are
// resolved once per plan (a batch shares a few folders among thousands of files); a name
// that is itself a link is resolved in full.
class TPathKeys {
 public:
  std::string Of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat info {};
    if (name.empty() || name == "." || name == ".." ||
        (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))) {
      return Resolved(path);
    }
    auto found = folders_.find(folder);
    if (found == folders_.end()) {
      found = folders_.emplace(folder, Resolved(folder)).first;
    }
    return found->second == "/" ? "/" + name : found->second + "/" + name;
  }

 private:
  static std::string Resolved(const std::string& path) {
    std::error_code error;
    const fs::path key = fs::weakly_canonical(fs::absolute(path, error), error);
    std::string text = error ? path : key.string();
    while (text.size() > 1 && text.back() == '/') {
      text.pop_back();
    }
    return text;
  }
  std::map<std::string, std::string> folders_;
};

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

// The path itself when it exists, else its nearest existing parent ("." for a relative
// path with none). Each step drops one component, so the loop ends.
std::string ExistingAncestor(const std::string& path) {
  std::string at = path;
  struct stat info {};
  while (!at.empty() && ::stat(at.c_str(), &info) != 0) {
    const std::size_t slash = at.rfind('/');
    if (slash == std::string::npos) {
      return ".";
    }
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
  return at.empty() ? "." : at;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr std::string_view kExists =
    "the output file already exists (use --overwrite to replace it)";

}  // namespace

std::string OutputFolderText(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') {
    folder.remove_suffix(1);
  }
  return std::string(folder);
}

std::vector<TFileTask> PlanTasks(const std::vector<std::string>& inputs, const TNamingPlan& plan) {
  // Names are file-system bytes from here to the output: nothing is decoded.
  const std::string folder = OutputFolderText(plan.output_dir);
  TPathKeys keys;
  std::set<std::string> input_keys;
  for (const std::string& input : inputs) {
    input_keys.insert(keys.Of(input));
  }
  std::set<std::string> taken;
  std::vector<TFileTask> tasks;
  tasks.reserve(inputs.size());
  for (const std::string& input : inputs) {
    TFileTask task;
    task.input = input;
    std::string out = OutputPathFor(folder, input, plan.naming, plan.suffix);
    // Folder "/" gives "//name"; keep paths as people write them.
    if (out.size() > 1 && out[0] == '/' && out[1] == '/') {
      out.erase(0, 1);
    }
    task.output = std::move(out);
    std::error_code error;
    const auto size = fs::file_size(input, error);
    task.size = error ? 0 : static_cast<std::int64_t>(size);

    const std::string key = keys.Of(task.output);
    const bool exists = fs::exists(fs::symlink_status(task.output, error));
    if (!taken.insert(key).second) {
      task.refusal = "an earlier file of this run is written to the same output";
    } else if (exists && SameFile(input, task.output)) {
      if (!plan.overwrite) {
        task.refusal = "the output would replace the input (use --overwrite to allow it)";
      }
    } else if (input_keys.count(key) != 0 && key != keys.Of(input)) {
      task.refusal = "the output would replace another input of this run";
    } else if (exists && !plan.overwrite) {
      task.refusal = std::string(kExists);
    }
    tasks.push_back(std::move(task));
  }
  return tasks;
}

TFileResult ProtectTask(const TFileTask& task, const TRunSettings& settings, std::size_t) {
  TFileResult result;
  if (!task.refusal.empty()) {
    result.reason = task.refusal;
    return result;
  }
  TOutputPolicy policy;
  policy.replace = settings.overwrite;
  policy.verify = settings.verify;
  if (settings.before_verify) {
    policy.before_verify = [&](const std::string& temporary) {
      settings.before_verify(task, temporary);
    };
  }
  auto staged = std::make_shared<TTarvelSafeFile>();
  const TProtectOutcome outcome =
      StageProtectedFile(task.input, task.output, settings.protection, policy, *staged);
  result.pages = outcome.page_count;
  if (!outcome.succeeded) {
    result.reason = outcome.error == EEXIST ? std::string(kExists) : outcome.reason;
    return result;
  }
  result.staged = std::move(staged);
  result.succeeded = true;
  if (outcome.repaired) {
    result.warnings.emplace_back(kWarningRepaired);
  }
  if (outcome.signatures_broken) {
    result.warnings.emplace_back(kWarningSigned);
  }
  return result;
}

void CommitTasks(std::span<const std::size_t> indices, std::vector<TFileResult>& results,
                 TTarvelSafeFile::TFolderSync folder_sync) {
  // One sync per folder's file system covers every new output of the group; replacing
  // outputs sync themselves in Commit.
  std::map<std::string, std::vector<std::size_t>> folders;  // folder: outputs put in it
  bool synced = true;
  for (const std::size_t index : indices) {
    const auto& staged = results[index].staged;
    if (staged && staged->Descriptor() >= 0 && folders.count(staged->Folder()) == 0) {
      folders[staged->Folder()];
      synced = SyncFileSystemOf(staged->Descriptor()) && synced;
    }
  }
  for (const std::size_t index : indices) {
    TFileResult& result = results[index];
    if (!result.staged) {
      continue;
    }
    const std::string folder = result.staged->Folder();
    if (folder_sync != nullptr) {
      result.staged->SetFolderSyncForTest(folder_sync);
    }
    // Without the group's sync each file is synced on its own.
    if (!result.staged->Commit(!synced)) {
      result.succeeded = false;
      result.reason = result.staged->Error() == EEXIST
                          ? std::string(kExists)
                          : "the output '" + result.staged->FinalPath() +
                                "' could not be written: " + result.staged->ErrorText();
    } else if (result.staged->FolderSyncError() != 0) {
      result.warnings.push_back(FolderSyncWarning(result.staged->FolderSyncError()));
    } else {
      folders[folder].push_back(index);
    }
    result.staged.reset();
  }
  // After the renames: the outputs are in place whatever these syncs do, so a failure is a
  // warning on each output of the folder, never a failure.
  for (const auto& [folder, committed] : folders) {
    if (committed.empty()) {
      continue;
    }
    if (!(folder_sync != nullptr ? folder_sync : SyncFolder)(folder)) {
      const std::string warning = FolderSyncWarning(errno != 0 ? errno : EIO);
      for (const std::size_t index : committed) {
        results[index].warnings.push_back(warning);
      }
    }
  }
}

std::string OutputFolderProblem(const std::string& folder, bool create) {
  std::error_code error;
  if (create) {
    fs::create_directories(folder, error);
    if (error) {
      return error.message();
    }
  }
  const std::string existing = create ? folder : ExistingAncestor(folder);
  struct stat info {};
  if (::stat(existing.c_str(), &info) != 0) {
    return std::generic_category().message(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return std::generic_category().message(ENOTDIR);
  }
  if (::access(existing.c_str(), W_OK | X_OK) != 0) {
    return std::generic_category().message(errno);
  }
  return {};
}

TFileResult CheckTask(const TFileTask& task) {
  TFileResult result;
  if (!task.refusal.empty()) {
    result.reason = task.refusal;
    return result;
  }
  // A name the folder's file system cannot hold fails the real run's first step on it.
  const std::string folder = ExistingAncestor(FolderOf(task.output));
  const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t slash = task.output.rfind('/');
  const std::size_t name_length =
      slash == std::string::npos ? task.output.size() : task.output.size() - slash - 1;
  if (name_max > 0 && name_length > static_cast<std::size_t>(name_max)) {
    result.reason = "the output '" + task.output +
                    "' could not be written: " + std::generic_category().message(ENAMETOOLONG);
    return result;
  }
  const TAdmission admission = AdmitFile(task.input);
  result.pages = admission.page_count;
  result.succeeded = admission.admitted;
  result.reason = admission.reason;
  return result;
}

}  // namespace kelvorn
