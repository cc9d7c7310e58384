/*
 * Runs work for each index on a thread pool and reports from the calling thread alone. Workers
 * take indices from a shared counter, may wait for room in a memory budget, and publish each
 * result under mutex through newly_done. The calling thread drains that list, calls finished,
 * gathers commit groups, and passes results to in_order in input order.
 */
#include "cli/batch_runner.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace kelvorn {

std::vector<TFileResult> TBatchRunner::Run(std::size_t count, unsigned jobs, const TWork& work,
                                           const TFinished& finished, const TInOrder& in_order,
                                           const TControl& control) {
  std::vector<TFileResult> results(count);
  if (count == 0) {
    return results;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::size_t> newly_done;  // finished, not yet seen by the calling thread
  std::vector<bool> done(count, false);
  std::size_t next = 0;     // the next index to start; guarded by mutex
  std::size_t running = 0;  // workers still taking files; guarded by mutex
  const auto stopping = [&] {
    return control.stop != nullptr && control.stop->load(std::memory_order_relaxed) != 0;
  };
  // Memory claimed by the files in work, under its own lock.
  std::mutex memory_mutex;
  std::condition_variable memory_freed;
  std::uint64_t memory_in_use = 0;
  const auto claim = [&](std::uint64_t bytes) {
    std::unique_lock<std::mutex> lock(memory_mutex);
    // A file waits until it fits in what is left, or until nothing is in use, so a file larger
    // than the budget runs alone. The first test also keeps the subtraction from wrapping once
    // such a file has pushed use past the total. Example: with a total of 100 and 70 in use, 40
    // waits and 30 proceeds.
    memory_freed.wait(lock, [&] {
      return memory_in_use == 0 || (memory_in_use <= control.memory_total &&
                                    bytes <= control.memory_total - memory_in_use);
    });
    memory_in_use += bytes;
  };
  const auto give_back = [&](std::uint64_t bytes) {
    {
      const std::lock_guard<std::mutex> lock(memory_mutex);
      memory_in_use -= bytes;
    }
    // Every waiter is woken, because freeing a large claim may let several smaller files fit.
    memory_freed.notify_all();
  };

  const auto worker = [&] {
    for (;;) {
      std::size_t index;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        // Stop is checked only before a file is taken, so files already taken run to the end.
        if (next >= count || stopping()) {
          --running;
          changed.notify_one();
          return;
        }
        index = next++;
      }
      const std::uint64_t cost = control.memory_cost ? control.memory_cost(index) : 0;
      if (cost > 0) {
        claim(cost);
      }
      TFileResult result;
      try {
        result = work(index);
      } catch (const std::exception& error) {
        // The partial result is dropped. Only std::exception is turned into a failed file.
        result = {};
        result.reason = error.what();
      }
      if (cost > 0) {
        give_back(cost);
      }
      result.ran = true;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        results[index] = std::move(result);
        newly_done.push_back(index);
      }
      changed.notify_one();
    }
  };

  // Example: jobs 8 with 3 files starts 3 threads, and jobs 0 starts 1. count is nonzero here, as
  // clamp requires.
  const std::size_t threads = std::clamp<std::size_t>(jobs, 1, count);
  running = threads;
  std::vector<std::jthread> pool;
  pool.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    pool.emplace_back(worker);
  }

  std::size_t reported = 0;        // results before this index have been passed on
  std::vector<std::size_t> group;  // finished, waiting for their commit
  std::int64_t group_bytes = 0;
  std::vector<bool> committed(count, false);
  for (;;) {
    std::vector<std::size_t> batch;
    bool workers_left;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return !newly_done.empty() || running == 0; });
      batch.swap(newly_done);
      // A worker pushes its last result before it decrements running, so once running is seen as
      // zero this batch holds every remaining file.
      workers_left = running > 0;
    }
    const auto commit_group = [&] {
      if (group.empty()) {
        return;
      }
      // Results are only touched here after their worker announced them under the lock.
      if (control.commit) {
        control.commit(group, results);
      }
      for (const std::size_t index : group) {
        committed[index] = true;
      }
      group.clear();
      group_bytes = 0;
    };
    for (const std::size_t index : batch) {
      done[index] = true;
      if (finished) {
        finished(index);
      }
      group.push_back(index);
      group_bytes += control.bytes_of ? control.bytes_of(index) : 0;
      if (group.size() >= control.group_files || group_bytes >= control.group_bytes) {
        commit_group();
      }
    }
    // On a stop, the partial group is committed at once, so finished outputs are put in place
    // while workers still finish.
    if (!workers_left || stopping()) {
      commit_group();
    }
    // Example: with files 0 and 2 committed and 1 still running, only 0 is passed on. Unstarted
    // files never become done, so reporting halts at the first of them.
    while (reported < count && done[reported] && committed[reported]) {
      if (in_order) {
        in_order(reported, results[reported]);
      }
      ++reported;
    }
    if (!workers_left && group.empty()) {
      break;
    }
  }
  return results;
}

}  // namespace kelvorn
