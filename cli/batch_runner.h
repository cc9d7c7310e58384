// Runs the files of a batch on worker threads and hands the results back in input order.
//
// Each worker takes the next file index, runs the work for it and records the result; the
// work creates its own engine objects, so nothing of the engine is shared between threads.
// The calling thread alone reports: after each finished file it is told so (for progress);
// finished files are then committed in groups (so that one sync serves many files) and
// every result is passed on once it is committed and all files before it are.
//
// A stop request (a signal, a closed output) starts no new file: the files in hand finish,
// the finished ones are committed and passed on, and the run returns.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "cli/file_task.h"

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
    const std::atomic<int>* stop = nullptr;  // nonzero: start no new file
    TCommit commit;
    // A group is committed when it holds this many files or this many input bytes, or when
    // no file is left running: a sync per group, and never many outputs waiting long.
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

  // Runs work for 0 .. count-1 with at most jobs threads (at least one). An exception
  // from the work makes that file fail with the exception's text. Files that a stop left
  // unstarted keep ran == false and are not passed on.
  static std::vector<TFileResult> Run(std::size_t count, unsigned jobs, const TWork& work,
                                      const TFinished& finished, const TInOrder& in_order,
                                      const TControl& control);
  static std::vector<TFileResult> Run(std::size_t count, unsigned jobs, const TWork& work,
                                      const TFinished& finished, const TInOrder& in_order) {
    return Run(count, jobs, work, finished, in_order, TControl{});
  }
};

}  // namespace kelvorn
