// One file of a run: where its output goes, whether the plan already refuses it, and the
// steps that protect it (the shared per-file job), check the result and put it in place.
//
// Outputs are written under a temporary name in the output folder, verified there and only
// then renamed to their real name, so a file that fails verification never replaces
// anything, and without overwrite the rename itself refuses a name that appeared meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
  std::string reason;  // why it failed
};

struct TNamingPlan {
  std::string output_dir;  // as given; trailing slashes are dropped
  TOutputNaming naming = TOutputNaming::kAddSuffix;
  std::string suffix;      // UTF-8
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
  // Testing seam: called with the task and the path its output was just written to, before
  // the output is verified.
  std::function<void(const TFileTask& task, const std::string& path)> before_verify;
};

// Protects one planned file; index makes its temporary name unique within the run.
TFileResult ProtectTask(const TFileTask& task, const TRunSettings& settings, std::size_t index);

// What a run would do with the file, writing nothing: refused by the plan or by admission
// (the window's list check), else it would be written.
TFileResult CheckTask(const TFileTask& task);

}  // namespace kelvorn
