#include "engine/batch_job.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include "engine/batch_runner.h"
#include "engine/protect_job.h"
#include "filters/decode_budget.h"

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

// The machine's physical memory; 4 GiB when the system does not say.
std::uint64_t PhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) {
    return std::uint64_t{4} << 30;
  }
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// Names every output by the naming rule and refuses, in input order, what the options
// refuse: an output that exists (or is the input itself) without overwrite, and with
// refuse_conflicts an output that an earlier file of the run already takes or that is
// another input of the run.
std::vector<TFileTask> PlanTasks(const std::vector<std::string>& inputs,
                                 const TBatchOptions& options) {
  // Names are file-system bytes from here to the output: nothing is decoded.
  const bool refusing = options.refuse_conflicts || !options.overwrite;
  TPathKeys keys;
  std::set<std::string> input_keys;
  if (options.refuse_conflicts) {
    for (const std::string& input : inputs) {
      input_keys.insert(keys.Of(input));
    }
  }
  std::set<std::string> taken;
  std::vector<TFileTask> tasks;
  tasks.reserve(inputs.size());
  for (const std::string& input : inputs) {
    TFileTask task;
    task.input = input;
    std::string out = OutputPathFor(options.output_folder, input, options.naming, options.suffix);
    // Folder "/" gives "//name"; keep paths as people write them.
    if (out.size() > 1 && out[0] == '/' && out[1] == '/') {
      out.erase(0, 1);
    }
    task.output = std::move(out);
    std::error_code error;
    const auto size = fs::file_size(input, error);
    task.size = error ? 0 : static_cast<std::int64_t>(size);
    if (!refusing) {
      tasks.push_back(std::move(task));
      continue;
    }

    const bool exists = fs::exists(fs::symlink_status(task.output, error));
    const std::string key = options.refuse_conflicts ? keys.Of(task.output) : std::string();
    if (options.refuse_conflicts && !taken.insert(key).second) {
      task.refusal = Reason(TReasonKind::kOutputTaken);
    } else if (exists && SameFile(input, task.output)) {
      if (!options.overwrite) {
        task.refusal = Reason(TReasonKind::kOutputIsInput);
      }
    } else if (options.refuse_conflicts && input_keys.count(key) != 0 && key != keys.Of(input)) {
      task.refusal = Reason(TReasonKind::kOutputIsAnotherInput);
    } else if (exists && !options.overwrite) {
      task.refusal = Reason(TReasonKind::kOutputExists);
    }
    tasks.push_back(std::move(task));
  }
  return tasks;
}

}  // namespace

TBatchJob::TBatchJob(const std::vector<std::string>& inputs, TBatchOptions options)
    : options_(std::move(options)), tasks_(PlanTasks(inputs, options_)) {}

std::int64_t TBatchJob::TotalBytes() const {
  std::int64_t total = 0;
  for (const TFileTask& task : tasks_) {
    total += task.size;
  }
  return total;
}

std::vector<TFileResult> TBatchJob::Run(const TCallbacks& callbacks) const {
  TBatchRunner::TControl control;
  control.cancelled = callbacks.cancelled;
  control.started = callbacks.started;
  if (!options_.dry_run) {
    control.commit = [this](std::span<const std::size_t> indices,
                            std::vector<TFileResult>& results) { Commit(indices, results); };
  }
  control.group_files = options_.group_files;
  control.group_bytes = options_.group_bytes;
  control.bytes_of = [this](std::size_t index) { return tasks_[index].size; };
  // Files in work at once may need the budget together, each by the engine's bound for its
  // size.
  control.memory_cost = [this](std::size_t index) {
    return TDecodeBudget::PeakMemoryFor(
        static_cast<std::uint64_t>(std::max<std::int64_t>(tasks_[index].size, 0)));
  };
  control.memory_total =
      options_.memory_total != 0 ? options_.memory_total : PhysicalMemoryBytes() / 2;
  return TBatchRunner::Run(
      tasks_.size(), std::max(options_.jobs, 1u),
      [this](std::size_t index) { return options_.dry_run ? Check(index) : Protect(index); },
      callbacks.finished, callbacks.result, control);
}

TFileResult TBatchJob::Protect(std::size_t index) const {
  const TFileTask& task = tasks_[index];
  TFileResult result;
  if (!task.refusal.empty()) {
    result.reason = task.refusal;
    return result;
  }
  TOutputPolicy policy;
  policy.replace = options_.overwrite;
  policy.verify = options_.verify;
  if (options_.before_verify) {
    policy.before_verify = [&](const std::string& temporary) {
      options_.before_verify(task, temporary);
    };
  }
  auto staged = std::make_shared<TTarvelSafeFile>();
  const TProtectOutcome outcome =
      StageProtectedFile(task.input, task.output, options_.protection, policy, *staged);
  result.pages = outcome.page_count;
  if (!outcome.succeeded) {
    result.reason = outcome.error == EEXIST ? Reason(TReasonKind::kOutputExists) : outcome.reason;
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

TFileResult TBatchJob::Check(std::size_t index) const {
  const TFileTask& task = tasks_[index];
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
    result.reason = Reason(TReasonKind::kOutputNotWritten,
                           std::generic_category().message(ENAMETOOLONG), task.output);
    return result;
  }
  const TAdmission admission = AdmitFile(task.input);
  result.pages = admission.page_count;
  result.succeeded = admission.admitted;
  result.reason = admission.reason;
  return result;
}

void TBatchJob::Commit(std::span<const std::size_t> indices,
                       std::vector<TFileResult>& results) const {
  const TTarvelSafeFile::TFolderSync folder_sync = options_.folder_sync;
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
                          ? Reason(TReasonKind::kOutputExists)
                          : Reason(TReasonKind::kOutputNotWritten, result.staged->ErrorText(),
                                   result.staged->FinalPath());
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

}  // namespace kelvorn
