// The scan that rebuilds damaged files: which "obj" keywords are object headers.
#include "pdf/pdf_repair_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvorn {
namespace {

TEST(RepairScan, FindsHeadersAndOnlyHeaders) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::pair<int, int>> headers;  // (number, generation) in file order
  } cases[] = {
      {"plain", "1 0 obj\n<<>>\nendobj\n", {{1, 0}}},
      {"sloppy spacing", "\r\n12  3\r\nobj[1]endobj", {{12, 3}}},
      {"keyword touching a dictionary", "7 0 obj<</A 1>>endobj", {{7, 0}}},
      {"endobj is no header", "endobj endobj", {}},
      {"digits that end other text", "x1 0 obj", {}},
      {"one number only", "\n5 obj", {}},
      {"keyword running on", "1 0 objects", {}},
      {"number 0 is no object", "0 0 obj", {}},
      {"number beyond 2^31 - 1", "2147483648 0 obj 2147483647 0 obj", {{2147483647, 0}}},
      {"generation beyond 65535", "3 65536 obj 3 65535 obj", {{3, 65535}}},
      {"after a delimiter", ">>1 0 obj", {{1, 0}}},
      {"two definitions, both kept in order",
       "4 0 obj (a) endobj 4 0 obj (b) endobj",
       {{4, 0}, {4, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPDFRepairScan scan(c.text);
    std::vector<std::pair<int, int>> found;
    for (const auto& h : scan.Headers()) {
      found.emplace_back(h.number, h.generation);
      EXPECT_TRUE(
          c.text.substr(static_cast<std::size_t>(h.offset)).starts_with(std::to_string(h.number)));
    }
    EXPECT_EQ(found, c.headers);
  }
}

TEST(RepairScan, FindPrefersTheGenerationThenTheNearestDefinition) {
  const std::string text = "4 0 obj (a) endobj 4 1 obj (b) endobj 4 0 obj (c) endobj trailer <<>>";
  const TPDFRepairScan scan(text);
  ASSERT_EQ(scan.Headers().size(), 3u);
  ASSERT_EQ(scan.Trailers().size(), 1u);
  EXPECT_EQ(scan.Find(4, 0, 0)->offset, 0);
  EXPECT_EQ(scan.Find(4, 0, 60)->offset, scan.Headers()[2].offset);
  EXPECT_EQ(scan.Find(4, 1, 0)->offset, scan.Headers()[1].offset);
  EXPECT_EQ(scan.Find(4, 7, 60)->offset, scan.Headers()[2].offset);  // no such generation: nearest
  EXPECT_EQ(scan.Find(5, 0, 0), nullptr);
  EXPECT_EQ(scan.NextHeaderAfter(0), scan.Headers()[1].offset);
  EXPECT_EQ(scan.NextHeaderAfter(scan.Headers()[2].offset), static_cast<std::int64_t>(text.size()));
}

}  // namespace
}  // namespace kelvorn
