/*
 * Tests TTarvelMemoryStream, an in-memory byte stream with a position. Write stores at the
 * position and advances it, and Seek moves it from the start, the current spot or the end and
 * returns the new position or -1. Data and TakeData hand out the bytes. The tests cover
 * overwriting, the zero fill when writing past the end, refused seeks, and a write that cannot
 * grow the stream.
 */
#include "base/tarvel_memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/bytes.h"

namespace kelvorn {
namespace {

using namespace std::string_literals;

using testing::ReadString;

TEST(TarvelMemoryStream, WriteSeekRead) {
  TTarvelMemoryStream stream;
  EXPECT_EQ(stream.Write("hello world", 11), 11u);
  EXPECT_EQ(stream.Position(), 11);
  EXPECT_EQ(stream.Size(), 11);
  // With size 11, -5 from the end lands on 6, the start of "world".
  EXPECT_EQ(stream.Seek(-5, TSeekOrigin::kEnd), 6);
  EXPECT_EQ(ReadString(stream, 100), "world");
  EXPECT_EQ(ReadString(stream, 1), "");  // at the end
  EXPECT_EQ(stream.Seek(0, TSeekOrigin::kBeginning), 0);
  // Writing at 0 overwrites "h" in place rather than inserting, so the size stays 11.
  EXPECT_EQ(stream.Write("J", 1), 1u);
  EXPECT_EQ(stream.Seek(3, TSeekOrigin::kCurrent), 4);
  // The write left the position at 1, so +3 gives 4 and the read covers "o w".
  EXPECT_EQ(ReadString(stream, 3), "o w");
  EXPECT_EQ(stream.Data(), "Jello world");
}

TEST(TarvelMemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
  TTarvelMemoryStream stream("ab"s);
  EXPECT_EQ(stream.Seek(5, TSeekOrigin::kBeginning), 5);
  EXPECT_EQ(stream.Size(), 2);  // seeking alone does not grow the stream
  EXPECT_EQ(ReadString(stream, 4), "");
  // Bytes 2 to 4 were never written and come back as zeros.
  EXPECT_EQ(stream.Write("z", 1), 1u);
  EXPECT_EQ(stream.Data(), "ab\0\0\0z"s);
  EXPECT_EQ(stream.TakeData(), "ab\0\0\0z"s);
  // TakeData moves the bytes out and leaves an empty stream at position 0.
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(TarvelMemoryStream, RefusedSeeksLeaveThePositionAlone) {
  TTarvelMemoryStream stream("abcdef"s);
  ASSERT_EQ(stream.Seek(2, TSeekOrigin::kBeginning), 2);
  const struct {
    const char* name;
    std::int64_t offset;
    TSeekOrigin origin;
  } cases[] = {
      {"before the start", -1, TSeekOrigin::kBeginning},
      {"before the start from here", -3, TSeekOrigin::kCurrent},
      {"before the start from the end", -7, TSeekOrigin::kEnd},
      {"past the largest offset", std::numeric_limits<std::int64_t>::max(), TSeekOrigin::kEnd},
  };
  for (const auto& c : cases) {
    // With size 6 and position 2, -3 from here and -7 from the end both land below zero, and
    // INT64_MAX past the end would overflow.
    EXPECT_EQ(stream.Seek(c.offset, c.origin), -1) << c.name;
    EXPECT_EQ(stream.Position(), 2) << c.name;
  }
}

TEST(TarvelMemoryStream, WriteAtAHugePositionFailsWithoutGrowing) {
  TTarvelMemoryStream stream;
  ASSERT_EQ(stream.Seek(std::numeric_limits<std::int64_t>::max(), TSeekOrigin::kBeginning),
            std::numeric_limits<std::int64_t>::max());
  // One more byte would need a size past INT64_MAX, so the write stores nothing and returns 0.
  EXPECT_EQ(stream.Write("x", 1), 0u);
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
}  // namespace kelvorn
