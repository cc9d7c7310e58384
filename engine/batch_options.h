// How a run protects its files and where it puts them: the window and the command-line
// tool each fill one, and TBatchJob does the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/tarvel_safe_file.h"
#include "engine/file_task.h"
#include "engine/output_naming.h"
#include "engine/protect_options.h"

namespace kelvorn {

// A testing seam: called with a file's task and the path its output was just written to
// (its temporary), before the output is verified.
using TOutputHook = std::function<void(const TFileTask& task, const std::string& path)>;

struct TBatchOptions {
  TProtectOptions protection;

  // Outputs are named by the naming rule in this folder (file-system bytes, used as given).
  std::string output_folder;
  TOutputNaming naming = TOutputNaming::kAddSuffix;
  std::string suffix;  // trimmed by the naming rule
  // Existing outputs are replaced, an input that is its own output included. Without,
  // the plan refuses them and the rename refuses a name that appeared meanwhile.
  bool overwrite = false;
  // The plan refuses an output that an earlier file of the run is written to, and an output
  // that is another input of the run. Without, later files replace the outputs of earlier
  // ones in list order (the window's run, whose saves overwrite without asking).
  bool refuse_conflicts = true;
  // Each output is opened again and compared with its input before it is kept.
  bool verify = true;
  // Nothing is written: each file is checked as the window's list admits it.
  bool dry_run = false;

  // Files in work at once (at least one; one runs them on the calling thread).
  unsigned jobs = 1;
  // Outputs are put in place in groups of this many files or input bytes (one sync each).
  std::size_t group_files = 64;
  std::int64_t group_bytes = std::int64_t{64} << 20;
  // The memory the files in work may need together; 0 is half of the machine's memory.
  std::uint64_t memory_total = 0;

  TOutputHook before_verify;
  // A testing seam for the folder syncs after the renames (null: SyncFolder).
  TTarvelSafeFile::TFolderSync folder_sync = nullptr;
};

}  // namespace kelvorn
