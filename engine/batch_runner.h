// Runs the files of a batch, several at once, and hands the results back in input order.
//
// With one job the calling thread does the work itself, file after file, so a window's run
// stays on the window's thread. With more, worker threads each take the next file index,
// run the work for it and record the result; the work creates its own engine objects, so
// nothing of the engine is shared between threads. Either way the calling thread alone
// reports: it is told when a file is taken up and when it finished (for progress);
// finished files are then committed in groups (so that one sync serves many files) and
// every result is passed on once it is committed and all files before it are.
//
// A cancellation (a signal, a closed output, a closed window) starts no new file: the
// files in hand finish, the finished ones are committed and passed on, and the run returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/file_result.h"

namespace kelvorn {

class TBatchRunner {
 public:
  using TWork = std::function<TFileResult(std::size_t index)>;
  using TFinished = std::function<void(std::size_t index)>;
  using TInOrder = std::function<void(std::size_t index, const TFileResult& result)>;
  // Puts a group of finished files in place; may change their results.
  using TCommit =
      std::function<void(std::span<const std::size_t> indices, std::vector<TFileResult>& results)>;

  struct TControl {
    // Asked before each file starts, from any thread of the run: true starts no new file.
    std::function<bool()> cancelled;
    // A file is taken up: with one job just before its work, with more as soon as the
    // calling thread learns of it.
    std::function<void(std::size_t index)> started;
    TCommit commit;
    // A group is committed when it holds this many files or this many input bytes, or when
    // the run ends: a sync per group, and never many outputs waiting long.
    std::size_t group_files = 64;
    std::int64_t group_bytes = std::int64_t{64} << 20;
    std::function<std::int64_t(std::size_t index)> bytes_of;
    // The memory work on one file may need at most, and what the workers may need
    // together: a worker waits before a file until the files in work leave room for it (a
    // file larger than the whole budget runs alone), so -j never multiplies the peak of
    // big files. No memory_cost: no limit.
    std::function<std::uint64_t(std::size_t index)> memory_cost;
    std::uint64_t memory_total = 0;
  };

  // Runs work for 0 .. count-1 with at most jobs threads (one job: on the calling thread).
  // An exception from the work makes that file fail with the exception's text. Files that
  // a cancellation left unstarted keep ran == false and are not passed on.
  static std::vector<TFileResult> Run(std::size_t count, unsigned jobs, const TWork& work,
                                      const TFinished& finished, const TInOrder& in_order,
                                      const TControl& control);
  static std::vector<TFileResult> Run(std::size_t count, unsigned jobs, const TWork& work,
                                      const TFinished& finished, const TInOrder& in_order) {
    return Run(count, jobs, work, finished, in_order, TControl{});
  }
};

}  // namespace kelvorn
