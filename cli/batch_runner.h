// Runs the files of a batch on worker threads and hands the results back in input order.
//
// Each worker takes the next file index, runs the work for it and records the result; the
// work creates its own engine objects, so nothing of the engine is shared between threads.
// The calling thread alone reports: after each finished file it is told so (for progress),
// and every result is passed on as soon as all files before it are done.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "cli/file_task.h"

namespace kelvorn {

class TBatchRunner {
 public:
  using TWork = std::function<TFileResult(std::size_t index)>;
  using TFinished = std::function<void(std::size_t index)>;
  using TInOrder = std::function<void(std::size_t index, const TFileResult& result)>;

  // Runs work for 0 .. count-1 with at most jobs threads (at least one). An exception
  // from the work makes that file fail with the exception's text.
  static std::vector<TFileResult> Run(std::size_t count, unsigned jobs, const TWork& work,
                                      const TFinished& finished, const TInOrder& in_order);
};

}  // namespace kelvorn
