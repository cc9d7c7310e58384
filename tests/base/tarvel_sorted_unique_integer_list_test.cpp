#include "base/tarvel_sorted_unique_integer_list.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kelvorn {
namespace {

TEST(TarvelSortedUniqueIntegerList, IncludeReportsOnlyTheFirstTime) {
  // Values at page edges and the largest value; each included twice.
  const std::uint32_t values[] = {0, 1, 65535, 65536, 65537, 131071, 4294967295u};
  TTarvelSortedUniqueIntegerList list;
  for (const std::uint32_t value : values) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(list.Contains(value));
    EXPECT_TRUE(list.Include(value));
    EXPECT_FALSE(list.Include(value));
    EXPECT_TRUE(list.Contains(value));
  }
  // Neighbours that were never included stay absent.
  for (const std::uint32_t value : {2u, 65534u, 65538u, 131072u, 4294967294u}) {
    EXPECT_FALSE(list.Contains(value)) << value;
  }
}

TEST(TarvelSortedUniqueIntegerList, AllocatesOnlyThePagesIncluded) {
  TTarvelSortedUniqueIntegerList list;
  EXPECT_TRUE(list.Include(70000));  // page 1
  EXPECT_EQ(list.AllocatedPageCount(), 1u);
  EXPECT_FALSE(list.Contains(70000 - 65536));  // same slot on page 0, never touched
  EXPECT_FALSE(list.Contains(4000000000u));    // far beyond the table
  EXPECT_EQ(list.AllocatedPageCount(), 1u);    // asking allocates nothing
  EXPECT_TRUE(list.Include(5));
  EXPECT_EQ(list.AllocatedPageCount(), 2u);
  EXPECT_TRUE(list.Include(6));
  EXPECT_EQ(list.AllocatedPageCount(), 2u);
}

TEST(TarvelSortedUniqueIntegerList, ClearForgetsEverything) {
  TTarvelSortedUniqueIntegerList list;
  list.Include(3);
  list.Include(200000);
  list.Clear();
  EXPECT_EQ(list.AllocatedPageCount(), 0u);
  EXPECT_FALSE(list.Contains(3));
  EXPECT_FALSE(list.Contains(200000));
  EXPECT_TRUE(list.Include(200000));
  EXPECT_TRUE(list.Contains(200000));
}

}  // namespace
}  // namespace kelvorn
