/*
 * Tests TBatchRunner::Run. It calls the work function for each index on up to the given number of
 * threads, and calls the finished callback as each file completes. It hands finished results to
 * control.commit in groups and passes them to the result callback strictly in index order.
 * TControl also supplies started and cancelled callbacks, a group size, and a memory cost per file
 * with a total budget. An exception thrown by work becomes that file's failed result, whose reason
 * text is the exception message.
 */
#include "engine/batch_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace kelvorn {
namespace {

// This needs three jobs. With fewer, file 0 would wait for file 2, which could not start while
// file 0 holds a thread.
TEST(BatchRunner, ReportsInInputOrderWhateverOrderFilesFinish) {
  // File 0 finishes only after the runner has seen file 2 finish, so files 1 and 2 wait
  // for it to be reported.
  std::mutex mutex;
  std::condition_variable changed;
  bool two_seen = false;
  const auto work = [&](std::size_t index) {
    if (index == 0) {
      std::unique_lock<std::mutex> lock(mutex);
      // Blocks file 0 until the finished callback has seen file 2, which forces the finishing
      // order 2 before 0.
      changed.wait(lock, [&] { return two_seen; });
    }
    TFileResult result;
    // File 1 fails but is still reported in its place.
    result.succeeded = index != 1;
    // Pages encode the index, so the result callback can check that each result belongs to the
    // index it comes with.
    result.pages = static_cast<int>(index) * 10;
    return result;
  };
  std::vector<std::size_t> finished;
  std::vector<std::size_t> reported;
  const std::vector<TFileResult> results = TBatchRunner::Run(
      3, 3, work,
      [&](std::size_t index) {
        finished.push_back(index);
        if (index == 2) {
          {
            // two_seen is set under the same mutex the waiting work holds, so the wakeup cannot be
            // missed.
            const std::lock_guard<std::mutex> lock(mutex);
            two_seen = true;
          }
          changed.notify_all();
        }
      },
      [&](std::size_t index, const TFileResult& result) {
        EXPECT_EQ(result.pages, static_cast<int>(index) * 10);
        reported.push_back(index);
      });
  EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2}));
  ASSERT_EQ(finished.size(), 3u);
  const auto position = [&](std::size_t index) {
    return std::find(finished.begin(), finished.end(), index) - finished.begin();
  };
  EXPECT_GT(position(0), position(2)) << "file 0 finished after file 2";
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results[1].succeeded);
  EXPECT_TRUE(results[2].succeeded);
}

TEST(BatchRunner, AnExceptionFailsOnlyItsFile) {
  // Eight jobs is more than there are files; the runner must still report all five files once
  // each.
  for (unsigned jobs : {1u, 2u, 8u}) {
    std::vector<std::size_t> reported;
    const std::vector<TFileResult> results = TBatchRunner::Run(
        5, jobs,
        [](std::size_t index) -> TFileResult {
          if (index == 3) {
            throw std::runtime_error("broken file");
          }
          TFileResult result;
          result.succeeded = true;
          return result;
        },
        {}, [&](std::size_t index, const TFileResult&) { reported.push_back(index); });
    EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << jobs;
    EXPECT_FALSE(results[3].succeeded) << jobs;
    // The exception's what() text becomes the failed file's reason.
    EXPECT_EQ(results[3].reason.text, "broken file") << jobs;
    EXPECT_TRUE(results[4].succeeded) << jobs;
  }
  // Zero files gives an empty result vector, even with every callback empty.
  EXPECT_TRUE(TBatchRunner::Run(0, 4, [](std::size_t) { return TFileResult{}; }, {}, {}).empty());
}

TEST(BatchRunner, CommitsInGroupsBeforeReporting) {
  struct Case {
    const char* name;
    std::size_t files;
    unsigned jobs;
    std::size_t group_files;
  };
  // Only the upper bound on group size is checked, so the runner may commit smaller groups. For
  // example, 7 files in groups of two need at least four commits.
  const Case cases[] = {
      {"one group", 5, 1, 64},
      {"groups of two", 7, 1, 2},
      {"groups of two, parallel", 9, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> committed(c.files, false);
    std::vector<std::size_t> group_sizes;
    std::vector<std::size_t> reported;
    TBatchRunner::TControl control;
    control.group_files = c.group_files;
    control.commit = [&](std::span<const std::size_t> indices, std::vector<TFileResult>& results) {
      group_sizes.push_back(indices.size());
      for (const std::size_t index : indices) {
        EXPECT_FALSE(committed[index]) << "committed once";
        committed[index] = true;
        // A change the commit makes to a result must be what the result callback receives.
        results[index].pages = 7;
      }
    };
    TBatchRunner::Run(
        c.files, c.jobs, [](std::size_t) { return TFileResult{}; }, {},
        [&](std::size_t index, const TFileResult& result) {
          EXPECT_TRUE(committed[index]) << "reported only after its commit";
          EXPECT_EQ(result.pages, 7) << "the commit's changes are reported";
          reported.push_back(index);
        },
        control);
    EXPECT_EQ(reported.size(), c.files);
    for (const std::size_t size : group_sizes) {
      EXPECT_LE(size, c.group_files);
    }
  }
}

TEST(BatchRunner, ACancellationStartsNoNewFileAndReportsTheFinishedOnes) {
  std::atomic<int> stop{0};
  std::vector<std::size_t> reported;
  std::vector<std::size_t> committed;
  TBatchRunner::TControl control;
  // Cancellation is read from the control, so a file already in work finishes while no later file
  // starts.
  control.cancelled = [&] { return stop.load() != 0; };
  control.commit = [&](std::span<const std::size_t> indices, std::vector<TFileResult>&) {
    committed.insert(committed.end(), indices.begin(), indices.end());
  };
  const std::vector<TFileResult> results = TBatchRunner::Run(
      10, 1,
      [&](std::size_t index) {
        if (index == 2) {
          stop = 2;  // as SIGINT's handler does, while file 2 is in hand
        }
        TFileResult result;
        result.succeeded = true;
        return result;
      },
      {}, [&](std::size_t index, const TFileResult&) { reported.push_back(index); }, control);
  // With one job, files 0 to 2 have finished by the time the stop is seen.
  EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2})) << "the file in hand finishes";
  std::sort(committed.begin(), committed.end());
  // Sorted first because the order of indices across commit groups is not fixed; only which files
  // were committed is checked.
  EXPECT_EQ(committed, reported);
  ASSERT_EQ(results.size(), 10u);
  EXPECT_TRUE(results[2].ran);
  EXPECT_FALSE(results[3].ran);
  // A file that never ran keeps a default result, which is not succeeded.
  EXPECT_FALSE(results[9].succeeded);
}

TEST(BatchRunner, FilesInWorkStayWithinTheMemoryBudget) {
  // Costs against a budget of 100: two 60s never run together, a 150 runs alone, small
  // files share the room. Each file lingers in its work so that others could join it.
  const struct {
    const char* name;
    std::vector<std::uint64_t> costs;
  } cases[] = {
      {"big files one at a time", {60, 60, 60, 60}},
      {"a file larger than the budget runs alone", {150, 10, 10, 150, 10}},
      {"small files together", {10, 20, 30, 40, 10, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex mutex;
    std::uint64_t in_work = 0;
    bool over = false;
    const auto work = [&](std::size_t index) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        in_work += c.costs[index];
        // A total over 100 counts as a breach only when this file shares the budget. A file that
        // costs more than the budget by itself may run, but alone.
        if (in_work > 100 && in_work != c.costs[index]) {
          over = true;
        }
      }
      // Yielding keeps the file in work long enough that the runner could start others next to it
      // if it ignored the budget.
      for (int i = 0; i < 1000; ++i) {
        std::this_thread::yield();
      }
      {
        const std::lock_guard<std::mutex> lock(mutex);
        in_work -= c.costs[index];
      }
      TFileResult result;
      result.succeeded = true;
      return result;
    };
    TBatchRunner::TControl control;
    control.memory_cost = [&](std::size_t index) { return c.costs[index]; };
    control.memory_total = 100;
    const std::vector<TFileResult> results =
        TBatchRunner::Run(c.costs.size(), 4, work, nullptr, nullptr, control);
    EXPECT_FALSE(over);
    ASSERT_EQ(results.size(), c.costs.size());
    for (const TFileResult& result : results) {
      EXPECT_TRUE(result.succeeded);
      EXPECT_TRUE(result.ran);
    }
  }
}

TEST(BatchRunner, OneJobWorksOnTheCallingThreadBetweenItsCallbacks) {
  // A window's run: every step of every file on its own thread, each file taken up just
  // before its work and passed on (after its commit) before the next one starts.
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::string> events;
  TBatchRunner::TControl control;
  // Groups of one make each file commit and report before the next file starts, which the exact
  // event order below relies on.
  control.group_files = 1;
  control.started = [&](std::size_t index) { events.push_back("start " + std::to_string(index)); };
  control.commit = [&](std::span<const std::size_t> indices, std::vector<TFileResult>&) {
    for (const std::size_t index : indices) {
      events.push_back("commit " + std::to_string(index));
    }
  };
  TBatchRunner::Run(
      2, 1,
      [&](std::size_t index) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        events.push_back("work " + std::to_string(index));
        return TFileResult{};
      },
      [&](std::size_t index) { events.push_back("finished " + std::to_string(index)); },
      [&](std::size_t index, const TFileResult&) {
        events.push_back("result " + std::to_string(index));
      },
      control);
  // With one job, every step runs on the calling thread, so the events are fully ordered: start,
  // work, finished, commit, then result for each file in turn.
  EXPECT_EQ(events,
            (std::vector<std::string>{"start 0", "work 0", "finished 0", "commit 0", "result 0",
                                      "start 1", "work 1", "finished 1", "commit 1", "result 1"}));
}

TEST(BatchRunner, EveryFileIsTakenUpOnceBeforeItIsPassedOn) {
  for (unsigned jobs : {1u, 3u}) {
    std::vector<int> started(6, 0);
    std::vector<std::size_t> reported;
    TBatchRunner::TControl control;
    control.started = [&](std::size_t index) { ++started[index]; };
    TBatchRunner::Run(
        6, jobs, [](std::size_t) { return TFileResult{}; }, {},
        [&](std::size_t index, const TFileResult&) {
          // started must have been called exactly once before a file is reported, including when
          // three jobs run at once.
          EXPECT_EQ(started[index], 1) << jobs << " #" << index;
          reported.push_back(index);
        },
        control);
    EXPECT_EQ(started, std::vector<int>(6, 1)) << jobs;
    EXPECT_EQ(reported.size(), 6u) << jobs;
  }
}

}  // namespace
}  // namespace kelvorn
