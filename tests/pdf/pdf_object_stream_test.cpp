// The object-stream header reader: where each member's text lies, and what it refuses.
#include "pdf/pdf_object_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvorn {
namespace {

// Each member as "number:text", or "number:-" when it has no text.
std::vector<std::string> MemberTexts(const TPDFObjectStream& objstm) {
  std::vector<std::string> out;
  for (const TPDFObjectStream::Member& member : objstm.Members()) {
    std::string line = member.number == member.number
                           ? std::to_string(static_cast<long long>(member.number))
                           : std::string("nan");
    line += ":";
    line += member.begin < 0
                ? std::string("-")
                : objstm.Data().substr(static_cast<std::size_t>(member.begin),
                                       static_cast<std::size_t>(member.end - member.begin));
    out.push_back(line);
  }
  return out;
}

TEST(ObjectStream, HeaderPlacesMembersInOrderWithoutOverlap) {
  struct Case {
    const char* name;
    std::string header;  // padded to First = 20
    const char* body;
    std::int32_t count;
    std::size_t bound;
    std::vector<std::string> members;
    bool usable;
  };
  const Case cases[] = {
      {"two members", "4 0 5 3", "(a)<<>>", 2, 10, {"4:(a)", "5:<<>>"}, true},
      {"a member out of order has no text",
       "4 3 5 0 6 5",
       "(a)<<>>",
       3,
       10,
       {"4:<<", "5:-", "6:>>"},
       true},
      {"a repeated offset has no text", "4 0 5 0", "(a)", 2, 10, {"4:(a)", "5:-"}, true},
      {"an offset past the data has no text", "4 0 5 99", "(a)", 2, 10, {"4:(a)", "5:-"}, true},
      {"a token that is no number names no object",
       "/x 0 5 1",
       "12",
       2,
       10,
       {"nan:1", "5:2"},
       true},
      {"pairs beyond the bound are counted, not kept",
       "4 0 5 1 6 2",
       "abc",
       3,
       1,
       {"4:a", "5:bc"},
       true},
      {"fewer numbers than N promises", "4 0", "(a)", 2, 10, {"4:(a)"}, false},
  };
  for (const Case& c : cases) {
    std::string data = c.header;
    data.resize(20, ' ');
    data += c.body;
    TPDFObjectStream objstm(data, 20, c.count, c.bound);
    EXPECT_EQ(MemberTexts(objstm), c.members) << c.name;
    EXPECT_EQ(objstm.HeaderUsable(), c.usable) << c.name;
  }
  // No First, no N: nothing can be placed.
  EXPECT_FALSE(TPDFObjectStream("4 0 (a)", 0, 1, 10).HeaderUsable());
  EXPECT_FALSE(TPDFObjectStream("4 0 (a)", 4, 0, 10).HeaderUsable());
}

TEST(ObjectStream, MemberByIndexOrElseByTheHeadersNumber) {
  TPDFObjectStream objstm("7 0 8 1 7 2 ab c", 12, 3, 10);
  EXPECT_EQ(objstm.MemberOf(8, 1), 1);  // the index names the object
  EXPECT_EQ(objstm.MemberOf(8, 5), 1);  // an index out of range: found by number
  EXPECT_EQ(objstm.MemberOf(7, 1), 0);  // a wrong index: the first listing of the number
  EXPECT_EQ(objstm.MemberOf(9, 0), -1);
  objstm.ReleaseData();
  EXPECT_TRUE(objstm.Released());
  EXPECT_TRUE(objstm.Data().empty());
}

}  // namespace
}  // namespace kelvorn
