// TBatchJob: one run over a list of files, the same for the window and the command-line
// tool. It owns the plan (each input's output by the naming rule, and the refusals of
// outputs that exist or collide), protecting each file, verifying its output, putting the
// outputs in place, and running several files at once with the results in input order.
//
// Outputs are written under a temporary name beside their real name, verified there and
// only then renamed, so a file that fails verification never replaces anything, and without
// overwrite the rename itself refuses a name that appeared meanwhile. Renames happen in
// groups after one sync of the group's data (Commit).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/batch_options.h"
#include "engine/file_result.h"
#include "engine/file_task.h"

namespace kelvorn {

class TBatchJob {
 public:
  // What a front end hears of a run, always on the thread that called Run.
  struct TCallbacks {
    std::function<void(std::size_t index)> started;   // a file is taken up
    std::function<void(std::size_t index)> finished;  // in any order, before its commit
    // Once committed, in input order; files a cancellation left unstarted never come.
    std::function<void(std::size_t index, const TFileResult& result)> result;
    // Asked before each file starts, from any thread of the run: true starts no new file.
    std::function<bool()> cancelled;
  };

  // Plans the run: names every output and refuses, in input order, what the options refuse.
  TBatchJob(const std::vector<std::string>& inputs, TBatchOptions options);

  const std::vector<TFileTask>& Tasks() const { return tasks_; }
  const TBatchOptions& Options() const { return options_; }
  std::int64_t TotalBytes() const;

  // Every file of the plan (checked only, for a dry run), with options.jobs files at once.
  std::vector<TFileResult> Run(const TCallbacks& callbacks) const;

  // The steps of one file, as Run takes them.
  // Protects it up to its commit: on success the output waits in result.staged.
  TFileResult Protect(std::size_t index) const;
  // What a run would do with it, writing nothing: refused by the plan or by admission (the
  // window's list check), by an output name too long for the file system, else it would be
  // written.
  TFileResult Check(std::size_t index) const;
  // Puts the staged outputs of a group in place: one sync of their file system, the renames,
  // one sync of each folder. Outputs that replace a file are synced on their own before
  // their rename. A file whose commit fails gets its reason; no temporary stays behind. A
  // folder sync that fails after the renames leaves the files succeeded, with a warning.
  void Commit(std::span<const std::size_t> indices, std::vector<TFileResult>& results) const;

 private:
  TBatchOptions options_;
  std::vector<TFileTask> tasks_;
};

// Why the output folder cannot take outputs, in the system's words, or empty when it can.
// With create the folder is made first (with its parents); without, only what creating it
// would meet is checked: the nearest existing folder must be a folder the process may
// write to.
std::string OutputFolderProblem(const std::string& folder, bool create);

}  // namespace kelvorn
