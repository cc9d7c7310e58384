/*
 * Tests two random sources through one Fill interface. The system source must give distinct
 * 16-byte draws, fill a megabyte buffer all the way to its tail, and stay distinct when several
 * threads draw at once. The fixed source must replay its bytes cyclically, and an empty one must
 * yield zeros.
 */
#include "security/tarvel_random_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <thread>
#include <vector>

namespace kelvorn {
namespace {

using TBlock = std::array<std::uint8_t, 16>;

// Two successive 128-bit draws from one instance; equal blocks would mean the source did not
// advance between calls.
TEST(TarvelRandomSource, SystemDrawsDiffer) {
  TTarvelSystemRandomSource source;
  TBlock a{};
  TBlock b{};
  source.Fill(a);
  source.Fill(b);
  EXPECT_NE(a, b);
}

TEST(TarvelRandomSource, SystemFillsLargeBuffersToTheEnd) {
  // Large requests may come back in several pieces; the tail must be filled too.
  std::vector<std::uint8_t> buffer(1 << 20, 0);
  // The buffer starts zeroed, so a nonzero byte among the last 64 shows the fill reached the end;
  // 64 zero bytes by chance is negligible.
  SystemRandomSource().Fill(buffer);
  const auto tail = std::span<const std::uint8_t>(buffer).last(64);
  EXPECT_TRUE(std::any_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b != 0; }));
}

TEST(TarvelRandomSource, SystemSourceFromSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kDraws = 500;
  std::vector<std::vector<TBlock>> drawn(kThreads, std::vector<TBlock>(kDraws));
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes only its own row of drawn, so the threads share no output storage; t is
    // captured by value because the loop variable changes.
    threads.emplace_back([&drawn, t] {
      for (TBlock& block : drawn[static_cast<std::size_t>(t)]) {
        SystemRandomSource().Fill(block);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // 128-bit draws never repeat by chance; a repeat means shared or reused state.
  std::set<TBlock> seen;
  for (const auto& per_thread : drawn) {
    seen.insert(per_thread.begin(), per_thread.end());
  }
  // 4 threads times 500 draws means 2000 distinct blocks are expected.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kDraws));
}

TEST(TarvelRandomSource, FixedSourceReplaysItsBytesInOrder) {
  // Three bytes feed four-byte fills: first takes 1, 2, 3 and wraps to 1, then second resumes at
  // 2, so the replay position carries across Fill calls.
  TTarvelFixedRandomSource source("\x01\x02\x03");
  std::array<std::uint8_t, 4> first{};
  std::array<std::uint8_t, 4> second{};
  source.Fill(first);
  source.Fill(second);
  EXPECT_EQ(first, (std::array<std::uint8_t, 4>{1, 2, 3, 1}));
  EXPECT_EQ(second, (std::array<std::uint8_t, 4>{2, 3, 1, 2}));

  // An empty source has nothing to replay; the preset 9s show that Fill overwrites the buffer with
  // zeros rather than leaving it untouched.
  TTarvelFixedRandomSource empty("");
  std::array<std::uint8_t, 3> zeros{9, 9, 9};
  empty.Fill(zeros);
  EXPECT_EQ(zeros, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace kelvorn
