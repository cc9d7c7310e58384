// One file of a run: where its output goes, whether the plan already refuses it, and the
// steps that protect it (the shared per-file job), check the result and put it in place.
//
// Outputs are written under a temporary name beside their real name, verified there and
// only then renamed, so a file that fails verification never replaces anything, and without
// overwrite the rename itself refuses a name that appeared meanwhile. Renames happen in
// groups after one sync of the group's data (CommitTasks).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/tarvel_safe_file.h"
#include "engine/protect_job.h"

namespace kelvorn {

struct TFileTask {
  std::string input;
  std::string output;
  std::int64_t size = 0;  // input bytes, for progress (0 when unknown)
  std::string refusal;    // why the plan refuses the file; empty when it may go on
};

struct TFileResult {
  bool succeeded = false;
  int pages = 0;
  std::string reason;                 // why it failed
  std::vector<std::string> warnings;  // of a protected file (repaired, signatures broken)
  bool ran = false;  // the run started this file (a stop leaves later files unstarted)
  // A written and verified output waiting for its commit (CommitTasks).
  std::shared_ptr<TTarvelSafeFile> staged;
};

struct TNamingPlan {
  std::string output_dir;  // as given; trailing slashes are dropped
  TOutputNaming naming = TOutputNaming::kAddSuffix;
  std::string suffix;  // UTF-8
  bool overwrite = false;
};

// The output folder text without trailing slashes ("/" stays "/").
std::string OutputFolderText(std::string_view folder);

// Names every output by the shared naming rule and refuses, in input order: an output that
// exists (or is the input itself) without overwrite, an output that an earlier file of the
// run already takes, and an output that is another input of the run.
std::vector<TFileTask> PlanTasks(const std::vector<std::string>& inputs, const TNamingPlan& plan);

struct TRunSettings {
  TProtectOptions protection;
  bool overwrite = false;
  bool verify = true;
  // Testing seam: called with the task and the path its output was just written to (its
  // temporary), before the output is verified.
  std::function<void(const TFileTask& task, const std::string& path)> before_verify;
};

// Protects one planned file up to its commit: on success the output waits in
// result.staged. The index is no longer needed for unique names and is kept for callers.
TFileResult ProtectTask(const TFileTask& task, const TRunSettings& settings, std::size_t index);

// Puts the staged outputs of a group in place: one sync of their file system, the renames,
// one sync of each folder. Outputs that replace a file are synced on their own before
// their rename. A file whose commit fails gets its reason; no temporary stays behind. A
// folder sync that fails after the renames leaves the files succeeded, with a warning.
// folder_sync is a testing seam for the folder syncs (null: SyncFolder).
void CommitTasks(std::span<const std::size_t> indices, std::vector<TFileResult>& results,
                 TTarvelSafeFile::TFolderSync folder_sync = nullptr);

// Why the output folder cannot take outputs, in the system's words, or empty when it can.
// With create the folder is made first (with its parents); without, only what creating it
// would meet is checked: the nearest existing folder must be a folder the process may
// write to.
std::string OutputFolderProblem(const std::string& folder, bool create);

// What a run would do with the file, writing nothing: refused by the plan or by admission
// (the window's list check), by an output name too long for the file system, else it
// would be written.
TFileResult CheckTask(const TFileTask& task);

}  // namespace kelvorn
