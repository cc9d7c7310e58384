/*
 * Checks PermissionNamesOfP against a table of P values and revisions; each row's expected vector
 * fixes both which permission names appear and the order they come in.
 */
#include "security/permission_table.h"

#include <gtest/gtest.h>

namespace kelvorn {
namespace {

TEST(PermissionNamesOfP, NamesTheGrantedBits) {
  struct Case {
    const char* name;
    std::int32_t p;
    int revision;
    std::vector<std::string> names;
  };
  const std::int32_t nothing = static_cast<std::int32_t>(0xFFFFF0C0u);  // bits 1-6, 9-12 clear
  // Bit 12 (1 << 11) alone names nothing, because high-quality print counts only together with the
  // print bit 3 (1 << 2); 1 << 4 and 1 << 10 are bits 5 and 11, copy and assemble.
  const Case cases[] = {
      {"nothing", nothing, 4, {}},
      {"everything",
       -1,
       4,
       {"print", "print-high", "copy", "change", "annotate", "fill-forms", "accessibility",
        "assemble"}},
      {"revision 2 ignores the upper bits", -1, 2, {"print", "copy", "change", "annotate"}},
      {"print-high without print is no print", nothing | (1 << 11), 3, {}},
      {"low resolution print", nothing | (1 << 2), 3, {"print"}},
      {"copy and assemble", nothing | (1 << 4) | (1 << 10), 4, {"copy", "assemble"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PermissionNamesOfP(c.p, c.revision), c.names) << c.name;
  }
}

}  // namespace
}  // namespace kelvorn
