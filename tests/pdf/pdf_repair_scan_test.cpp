// The scan that rebuilds damaged files: which "obj" keywords are object headers.
#include "pdf/pdf_repair_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kelvorn {
namespace {

// A header needs two integers that start at the text's start or after a blank or delimiter, then
// "obj" not followed by a regular character. The number must be 1 to 2^31-1 and the generation 0
// to 65535. Repeated definitions are all listed.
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
      // Each offset points at the first digit of the object number, not at the keyword.
      EXPECT_TRUE(
          c.text.substr(static_cast<std::size_t>(h.offset)).starts_with(std::to_string(h.number)));
    }
    EXPECT_EQ(found, c.headers);
  }
}

TEST(RepairScan, FindPrefersTheGenerationThenTheNearestDefinition) {
  // Headers start at offsets 0, 19 and 38, and the trailer lies past them.
  const std::string text = "4 0 obj (a) endobj 4 1 obj (b) endobj 4 0 obj (c) endobj trailer <<>>";
  const TPDFRepairScan scan(text);
  ASSERT_EQ(scan.Headers().size(), 3u);
  ASSERT_EQ(scan.Trailers().size(), 1u);
  // Near 0, the first of the two generation-0 headers, at distance 0, wins. Near 60, the one at 38
  // wins.
  EXPECT_EQ(scan.Find(4, 0, 0)->offset, 0);
  EXPECT_EQ(scan.Find(4, 0, 60)->offset, scan.Headers()[2].offset);
  // A matching generation beats a closer header of another generation.
  EXPECT_EQ(scan.Find(4, 1, 0)->offset, scan.Headers()[1].offset);
  EXPECT_EQ(scan.Find(4, 7, 60)->offset, scan.Headers()[2].offset);  // no such generation: nearest
  EXPECT_EQ(scan.Find(5, 0, 0), nullptr);
  EXPECT_EQ(scan.NextHeaderAfter(0), scan.Headers()[1].offset);
  // After the last header, the next header offset is the text's size.
  EXPECT_EQ(scan.NextHeaderAfter(scan.Headers()[2].offset), static_cast<std::int64_t>(text.size()));
}

// Find by binary search gives what a walk over every header would: the generation asked
// for when the file has it, else any; the nearest to near; the earlier of two as near.
// Files that define a few numbers many times, in several generations, are where the two
// could part.
TEST(RepairScan, FindAgreesWithAWalkOverEveryHeader) {
  // The reference answer: a matching generation first, then a strictly smaller distance. Ties
  // therefore keep the header met first in file order.
  auto walk = [](const TPDFRepairScan& scan, std::int32_t number, std::int32_t generation,
                 std::int64_t near) -> const TPDFRepairScan::Header* {
    const TPDFRepairScan::Header* best = nullptr;
    auto distance = [near](const TPDFRepairScan::Header& h) {
      // Both branches keep the difference non-negative, so no unsigned wrap or abs call is needed.
      return h.offset > near ? h.offset - near : near - h.offset;
    };
    for (const auto& h : scan.Headers()) {
      if (h.number != number) {
        continue;
      }
      const bool matches = h.generation == generation;
      const bool best_matches = best != nullptr && best->generation == generation;
      if (best == nullptr || (matches && !best_matches) ||
          (matches == best_matches && distance(h) < distance(*best))) {
        best = &h;
      }
    }
    return best;
  };
  std::mt19937 random(20240611);
  for (int round = 0; round < 50; ++round) {
    std::string text;
    // Numbers 1 to 4 and generations 0 to 2 force many duplicate definitions. The queries below
    // also ask for number 0, number 5 and generation 3, none of which is present.
    const int definitions = 1 + static_cast<int>(random() % 200);
    for (int k = 0; k < definitions; ++k) {
      text += std::to_string(1 + random() % 4) + " " + std::to_string(random() % 3) + " obj (" +
              std::string(random() % 7, 'x') + ") endobj\n";
    }
    const TPDFRepairScan scan(text);
    ASSERT_EQ(scan.Headers().size(), static_cast<std::size_t>(definitions));
    for (int query = 0; query < 200; ++query) {
      const auto number = static_cast<std::int32_t>(random() % 6);
      const auto generation = static_cast<std::int32_t>(random() % 4);
      // Offsets in front of, inside and past the text, and exactly between two headers.
      std::int64_t near = static_cast<std::int64_t>(random() % (text.size() + 40)) - 20;
      if (query % 4 == 0 && scan.Headers().size() > 1) {
        const std::size_t k = random() % (scan.Headers().size() - 1);
        // The floor of the midpoint of two neighbouring headers, where a binary search is most
        // likely to pick the wrong side.
        near = (scan.Headers()[k].offset + scan.Headers()[k + 1].offset) / 2;
      }
      SCOPED_TRACE(::testing::Message() << "round " << round << ", find " << number << " "
                                        << generation << " near " << near);
      // Pointers are compared, so both must choose the same element, not merely one at an equal
      // offset.
      EXPECT_EQ(scan.Find(number, generation, near), walk(scan, number, generation, near));
    }
  }
}

TEST(RepairScan, FindTakesTheEarlierOfTwoDefinitionsAsNear) {
  // The second header starts at 20, so the middle is 10, equally far from both headers.
  const std::string text = "4 0 obj (aa) endobj 4 0 obj (b) endobj";
  const TPDFRepairScan scan(text);
  ASSERT_EQ(scan.Headers().size(), 2u);
  const std::int64_t middle = scan.Headers()[1].offset / 2;
  ASSERT_EQ(scan.Headers()[1].offset % 2, 0);
  EXPECT_EQ(scan.Find(4, 0, middle), &scan.Headers()[0]);
  // At 11 the distances are 11 and 9, so the later header is closer.
  EXPECT_EQ(scan.Find(4, 0, middle + 1), &scan.Headers()[1]);
}

}  // namespace
}  // namespace kelvorn
