/*
 * Checks how permission names become a P word. PermissionWordFromNames takes a list of names and a
 * strength and must give the same word that TTarvel::EncodePermissions builds from eight flags. It
 * must refuse unknown, empty or contradictory names, and names the strength cannot carry, with an
 * error that names the problem. A word written into a file by Encrypt must read back through
 * PermissionNamesOfP as the expected names.
 */
#include "cli/permission_names.h"

#include <gtest/gtest.h>

#include "engine/tarvel.h"
#include "pdf/pdf_document.h"
#include "security/permission_table.h"
#include "support/sample_pdfs.h"

namespace kelvorn {
namespace {

// The eight window flags, in EncodePermissions order: print, copy, change, annotate, fill
// forms, accessibility, assemble, print in high resolution.
struct NamesCase {
  const char* name;
  std::vector<std::string> names;
  // The strength value passed on to PermissionWordFromNames; the cases call 0 the RC4 40-bit
  // level, where only print, copy, change and annotate can be carried.
  int strength;
  // One 0 or 1 per window flag, in the order given above, passed straight to EncodePermissions as
  // the expected word.
  std::array<int, 8> flags;
};

TEST(PermissionWordFromNames, GivesTheWindowsWord) {
  // Some rows are not one-to-one. "print-high" also sets print, and "all" at strength 0 drops the
  // last four flags instead of being refused. An empty list, "none" and repeated names are all
  // accepted.
  const NamesCase cases[] = {
      {"nothing named", {}, 2, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"none", {"none"}, 2, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"print is low resolution", {"print"}, 2, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"print-high implies print", {"print-high"}, 1, {1, 0, 0, 0, 0, 0, 0, 1}},
      {"each name once", {"copy", "change", "annotate", "fill-forms"}, 2, {0, 1, 1, 1, 1, 0, 0, 0}},
      {"blanks around names", {" accessibility", "assemble "}, 2, {0, 0, 0, 0, 0, 1, 1, 0}},
      {"all at AES", {"all"}, 2, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"all at RC4 40 is the four it carries", {"all"}, 0, {1, 1, 1, 1, 0, 0, 0, 0}},
      {"RC4 40 takes its four",
       {"print", "copy", "change", "annotate"},
       0,
       {1, 1, 1, 1, 0, 0, 0, 0}},
      {"repeated names", {"copy", "copy", "print"}, 1, {1, 1, 0, 0, 0, 0, 0, 0}},
  };
  for (const NamesCase& c : cases) {
    std::int32_t word = 0;
    std::string error;
    // ASSERT stops the whole test at the first refused case, and the error text is appended to
    // show why it was refused.
    ASSERT_TRUE(PermissionWordFromNames(c.names, c.strength, word, error)) << c.name << error;
    const auto& f = c.flags;
    // The whole 32-bit word is compared, not flag by flag, so the names must yield exactly the
    // encoder's word, including any bits it sets beyond the eight flags.
    EXPECT_EQ(word, TTarvel::EncodePermissions(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]))
        << c.name;
  }
}

TEST(PermissionWordFromNames, RefusesWhatCannotBeMeant) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    int strength;
    const char* message_part;
  };
  // Names match exactly: a capital letter or an empty item counts as unknown. At strength 0,
  // print-high and the last three flags are refused even alongside allowed names.
  const Case cases[] = {
      {"unknown name", {"printing"}, 2, "unknown permission 'printing'"},
      {"letter case matters", {"Print"}, 2, "unknown permission 'Print'"},
      {"empty item", {""}, 2, "unknown permission ''"},
      {"none with another", {"none", "copy"}, 2, "'none' cannot be combined"},
      {"rc4-40 print-high", {"print-high"}, 0, "rc4-40 cannot carry the permission 'print-high'"},
      {"rc4-40 fill-forms", {"print", "fill-forms"}, 0, "'fill-forms'"},
      {"rc4-40 accessibility", {"accessibility"}, 0, "'accessibility'"},
      {"rc4-40 assemble", {"assemble"}, 0, "'assemble'"},
  };
  for (const Case& c : cases) {
    std::int32_t word = 0;
    std::string error;
    EXPECT_FALSE(PermissionWordFromNames(c.names, c.strength, word, error)) << c.name;
    // Only a part of the message is matched, so the wording around it may change. EXPECT rather
    // than ASSERT lets every case run.
    EXPECT_NE(error.find(c.message_part), std::string::npos) << c.name << ": " << error;
  }
}

// Each list is granted at strength 2, encrypted into a one-page file, saved and loaded again, then
// read back from the reread document's P value.
TEST(PermissionNames, RoundTripThroughTheProtectedFile) {
  // What -a grants is what --info reads back from the P value the engine writes.
  for (const std::vector<std::string>& names : {std::vector<std::string>{"print-high", "copy"},
                                                {"print", "annotate", "assemble"},
                                                {"all"}}) {
    std::int32_t word = 0;
    std::string error;
    ASSERT_TRUE(PermissionWordFromNames(names, 2, word, error));
    TTarvel facade;
    ASSERT_EQ(facade.LoadFromBytes(testing::GoodPdf(1)), 1);
    ASSERT_EQ(facade.Encrypt("o", "u", 2, word), 1);
    TTarvel reread;
    ASSERT_EQ(reread.LoadFromBytes(facade.SaveToBytes()), 1);
    // Read-back names follow the fixed flag order. "all" expands to all eight names, "print-high"
    // brings "print" in ahead of it, and the third list is already in that order, so it comes back
    // unchanged.
    const std::vector<std::string> expected =
        names[0] == "all"
            ? std::vector<std::string>{"print",    "print-high", "copy",          "change",
                                       "annotate", "fill-forms", "accessibility", "assemble"}
        : names[0] == "print-high" ? std::vector<std::string>{"print", "print-high", "copy"}
                                   : names;
    EXPECT_EQ(PermissionNamesOfP(reread.Document().Encryption().p_value, 4), expected);
  }
}

}  // namespace
}  // namespace kelvorn
