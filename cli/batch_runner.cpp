#include "cli/batch_runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace kelvorn {

std::vector<TFileResult> TBatchRunner::Run(std::size_t count, unsigned jobs, const TWork& work,
                                           const TFinished& finished,
                                           const TInOrder& in_order) {
  std::vector<TFileResult> results(count);
  if (count == 0) {
    return results;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::size_t> newly_done;  // finished, not yet seen by the calling thread
  std::vector<bool> done(count, false);
  std::atomic<std::size_t> next{0};

  const auto worker = [&] {
    for (;;) {
      const std::size_t index = next.fetch_add(1);
      if (index >= count) {
        return;
      }
      TFileResult result;
      try {
        result = work(index);
      } catch (const std::exception& error) {
        result = {};
        result.reason = error.what();
      }
      {
        const std::lock_guard<std::mutex> lock(mutex);
        results[index] = std::move(result);
        newly_done.push_back(index);
      }
      changed.notify_one();
    }
  };

  const std::size_t threads = std::clamp<std::size_t>(jobs, 1, count);
  std::vector<std::jthread> pool;
  pool.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    pool.emplace_back(worker);
  }

  std::size_t reported = 0;  // results before this index have been passed on
  std::size_t seen = 0;
  while (seen < count) {
    std::vector<std::size_t> batch;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return !newly_done.empty(); });
      batch.swap(newly_done);
    }
    for (const std::size_t index : batch) {
      done[index] = true;
      ++seen;
      if (finished) {
        finished(index);
      }
    }
    while (reported < count && done[reported]) {
      if (in_order) {
        // The worker wrote this result before announcing it under the lock, and never
        // touches it again.
        in_order(reported, results[reported]);
      }
      ++reported;
    }
  }
  return results;
}

}  // namespace kelvorn
