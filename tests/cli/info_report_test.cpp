// --info's text: the blocks and lines people read, from a description of the engine's.
#include "cli/info_report.h"

#include <gtest/gtest.h>

namespace kelvorn {
namespace {

TEST(InfoReport, TextShowsTheProtectionAndTheInformation) {
  TDocumentInfo info;
  info.path = "in/a.pdf";
  info.read = true;
  info.version = "1.6";
  info.pages = 3;
  // Status 2 is shown as a protection this program does not support, followed by the filter, V and
  // R, key length and method lines.
  info.protection.status = 2;
  info.protection.filter = "Standard";
  info.protection.v = 5;
  info.protection.r = 6;
  info.protection.key_bits = 256;
  info.protection.method = "AES-256";
  info.protection.permissions = {"print", "copy"};
  // Information entries are printed in the order given here, Title before Author, not sorted.
  info.information = {{"Title", "TTTT [cut]"}, {"Author", "Someone"}};
  EXPECT_EQ(InfoText(info),
            "in/a.pdf\n"
            "  PDF version: 1.6\n"
            "  Pages: 3\n"
            "  Protected: yes, in a form this program does not support\n"
            "    Filter: Standard\n"
            "    V: 5, R: 6\n"
            "    Key length: 256 bits\n"
            "    Method: AES-256\n"
            "  Permissions: print, copy\n"
            "  Document information:\n"
            "    Title: TTTT [cut]\n"
            "    Author: Someone\n");
  // Once the information is marked unreadable and emptied, the block becomes one line saying the
  // open password is needed.
  info.protection.readable = false;
  info.information.clear();
  EXPECT_NE(InfoText(info).find("  Document information: encrypted (the open password is "
                                "needed)\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kelvorn
