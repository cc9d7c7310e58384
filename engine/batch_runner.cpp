#include "engine/batch_runner.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace kelvorn {
namespace {

// The work for one file; an exception fails that file alone.
TFileResult RunOne(const TBatchRunner::TWork& work, std::size_t index) {
  TFileResult result;
  try {
    result = work(index);
  } catch (const std::exception& error) {
    result = {};
    result.reason = Reason(TReasonKind::kError, error.what());
  }
  result.ran = true;
  return result;
}

// The calling thread's side of a run: finished files join a group, groups are committed,
// and results are passed on in input order once they and all before them are committed.
class TInOrderResults {
 public:
  TInOrderResults(std::vector<TFileResult>& results, const TBatchRunner::TFinished& finished,
                  const TBatchRunner::TInOrder& in_order, const TBatchRunner::TControl& control)
      : results_(results),
        finished_(finished),
        in_order_(in_order),
        control_(control),
        done_(results.size(), false),
        committed_(results.size(), false) {}

  // A file's result is in results_: it joins the group, which is committed when full.
  void Finished(std::size_t index) {
    done_[index] = true;
    if (finished_) {
      finished_(index);
    }
    group_.push_back(index);
    group_bytes_ += control_.bytes_of ? control_.bytes_of(index) : 0;
    if (group_.size() >= control_.group_files || group_bytes_ >= control_.group_bytes) {
      CommitGroup();
    }
  }

  void CommitGroup() {
    if (group_.empty()) {
      return;
    }
    if (control_.commit) {
      control_.commit(group_, results_);
    }
    for (const std::size_t index : group_) {
      committed_[index] = true;
    }
    group_.clear();
    group_bytes_ = 0;
  }

  void PassOn() {
    while (reported_ < results_.size() && done_[reported_] && committed_[reported_]) {
      if (in_order_) {
        in_order_(reported_, results_[reported_]);
      }
      ++reported_;
    }
  }

  bool GroupWaiting() const { return !group_.empty(); }

 private:
  std::vector<TFileResult>& results_;
  const TBatchRunner::TFinished& finished_;
  const TBatchRunner::TInOrder& in_order_;
  const TBatchRunner::TControl& control_;
  std::vector<bool> done_;
  std::vector<bool> committed_;
  std::vector<std::size_t> group_;  // finished, waiting for their commit
  std::int64_t group_bytes_ = 0;
  std::size_t reported_ = 0;  // results before this index have been passed on
};

}  // namespace

std::vector<TFileResult> TBatchRunner::Run(std::size_t count, unsigned jobs, const TWork& work,
                                           const TFinished& finished, const TInOrder& in_order,
                                           const TControl& control) {
  std::vector<TFileResult> results(count);
  if (count == 0) {
    return results;
  }
  const auto cancelled = [&] { return control.cancelled && control.cancelled(); };
  TInOrderResults order(results, finished, in_order, control);

  if (jobs <= 1) {
    // One file at a time on this thread: no memory to share, nothing to wait for.
    for (std::size_t index = 0; index < count && !cancelled(); ++index) {
      if (control.started) {
        control.started(index);
      }
      results[index] = RunOne(work, index);
      order.Finished(index);
      order.PassOn();
    }
    order.CommitGroup();
    order.PassOn();
    return results;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::size_t> newly_started;  // taken up, not yet seen by the calling thread
  std::vector<std::size_t> newly_done;     // finished, not yet seen by the calling thread
  std::size_t next = 0;                    // the next index to start; guarded by mutex
  std::size_t running = 0;                 // workers still taking files; guarded by mutex
  // Memory claimed by the files in work, under its own lock.
  std::mutex memory_mutex;
  std::condition_variable memory_freed;
  std::uint64_t memory_in_use = 0;
  const auto claim = [&](std::uint64_t bytes) {
    std::unique_lock<std::mutex> lock(memory_mutex);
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
    memory_freed.notify_all();
  };

  const auto worker = [&] {
    for (;;) {
      std::size_t index;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        if (next >= count || cancelled()) {
          --running;
          changed.notify_one();
          return;
        }
        index = next++;
        if (control.started) {
          newly_started.push_back(index);
        }
      }
      changed.notify_one();
      const std::uint64_t cost = control.memory_cost ? control.memory_cost(index) : 0;
      if (cost > 0) {
        claim(cost);
      }
      TFileResult result = RunOne(work, index);
      if (cost > 0) {
        give_back(cost);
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
  running = threads;
  std::vector<std::jthread> pool;
  pool.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    pool.emplace_back(worker);
  }

  for (;;) {
    std::vector<std::size_t> started;
    std::vector<std::size_t> batch;
    bool workers_left;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock,
                   [&] { return !newly_started.empty() || !newly_done.empty() || running == 0; });
      started.swap(newly_started);
      batch.swap(newly_done);
      workers_left = running > 0;
    }
    for (const std::size_t index : started) {
      control.started(index);
    }
    // Results are only touched here after their worker announced them under the lock.
    for (const std::size_t index : batch) {
      order.Finished(index);
    }
    if (!workers_left || cancelled()) {
      order.CommitGroup();
    }
    order.PassOn();
    if (!workers_left && !order.GroupWaiting()) {
      break;
    }
  }
  return results;
}

}  // namespace kelvorn
