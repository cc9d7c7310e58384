/*
 * Tests CompareLocaleBytes, which compares two byte strings under a given locale_t, can ignore
 * case, and returns -1, 0 or 1. The fixture builds a list of locales before each test and frees
 * the ones it loaded afterwards. Each test runs its checks once per locale, and most also run once
 * per case mode. The tests cover the ordering laws a sort relies on, ASCII case folding, NUL bytes
 * acting as segment separators, and the plain byte order of the "C" locale.
 */
#include "base/locale_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvorn {
namespace {

using namespace std::string_literals;

// Strings that stress the comparison: case variants, NUL bytes in several places, bytes that
// are not valid UTF-8, the empty string and prefixes of one another.
const std::vector<std::string>& TrickyStrings() {
  // Built on the first call and kept for the whole run; the s suffix makes std::string literals
  // that keep embedded NUL bytes, since a plain "a\0b" would stop at the NUL and become "a".
  static const std::vector<std::string> strings = {
      ""s,
      "a"s,
      "A"s,
      "ab"s,
      "aB"s,
      "a\0"s,
      "a\0b"s,
      "a\0B"s,
      "\0"s,
      "\0\0"s,
      "b"s,
      "FlateDecode"s,
      "flatedecode"s,
      "\x80"s,
      "\xC3\xA9"s,
      "\xC3"s,
      "\xFF\xFE"s,
      "z\xED\xA0\x80"s,
      "Z"s,
      "1"s,
      " "s,
      "a b"s,
      "ab\0\x80"s,
      "\xE9t\xE9"s,
  };
  return strings;
}

// The locales to check: the user's, and "C" and "C.UTF-8" when they can be loaded.
class LocaleCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user's locale comes from UserCollationLocale and is marked not owned, so TearDown never
    // frees it.
    locales_.push_back({"user", UserCollationLocale(), false});
    for (const char* name : {"C", "C.UTF-8"}) {
      // newlocale returns (locale_t)0 when the name cannot be loaded; that locale is then left out
      // of the list and the tests run without it.
      const locale_t loaded =
          newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, name, static_cast<locale_t>(0));
      if (loaded != static_cast<locale_t>(0)) {
        locales_.push_back({name, loaded, true});
      }
    }
  }
  void TearDown() override {
    for (const auto& entry : locales_) {
      if (entry.owned) {
        // Only locales made by newlocale are freed, each once.
        freelocale(entry.locale);
      }
    }
  }

  struct Entry {
    std::string name;
    locale_t locale;
    bool owned;
  };
  std::vector<Entry> locales_;
};

TEST_F(LocaleCompare, IsAStrictWeakOrderingOverAwkwardBytes) {
  const auto& strings = TrickyStrings();
  for (const auto& entry : locales_) {
    for (const bool case_sensitive : {false, true}) {
      SCOPED_TRACE(entry.name + (case_sensitive ? " case-sensitive" : " ignoring case"));
      const auto cmp = [&](const std::string& a, const std::string& b) {
        return CompareLocaleBytes(a, b, case_sensitive, entry.locale);
      };
      // With 24 strings this checks 24 × 24 × 24 = 13,824 triples per locale and case mode, and
      // each ASSERT stops the test at the first broken law.
      for (const auto& a : strings) {
        EXPECT_EQ(cmp(a, a), 0);
        for (const auto& b : strings) {
          const int ab = cmp(a, b);
          ASSERT_TRUE(ab == -1 || ab == 0 || ab == 1);
          // Swapping the arguments must flip the sign, e.g. cmp("a", "b") == -1 requires cmp("b",
          // "a") == 1.
          ASSERT_EQ(ab, -cmp(b, a))
              << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
          for (const auto& c : strings) {
            const int bc = cmp(b, c);
            // Both "less" and "equal" must be transitive.
            if (ab < 0 && bc < 0) {
              ASSERT_LT(cmp(a, c), 0);
            }
            if (ab == 0 && bc == 0) {
              ASSERT_EQ(cmp(a, c), 0);
            }
            // An equal string must sort exactly where its partner does: if a equals b and b is
            // below c, a must be below c too.
            if (ab == 0 && bc < 0) {
              ASSERT_LT(cmp(a, c), 0);
            }
          }
        }
      }
    }
  }
}

TEST_F(LocaleCompare, IgnoringCaseMakesAsciiCaseVariantsEqual) {
  for (const auto& entry : locales_) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(CompareLocaleBytes("FlateDecode", "flatedecode", false, entry.locale), 0);
    EXPECT_NE(CompareLocaleBytes("FlateDecode", "flatedecode", true, entry.locale), 0);
    // Case folding has to reach past the NUL, so the second segments "B" and "b" must match as
    // well.
    EXPECT_EQ(CompareLocaleBytes("a\0B"s, "A\0b"s, false, entry.locale), 0);
    EXPECT_NE(CompareLocaleBytes("a\0B"s, "A\0b"s, true, entry.locale), 0);
  }
}

TEST_F(LocaleCompare, NulBytesSeparateSegmentsInsteadOfEndingTheString) {
  for (const auto& entry : locales_) {
    for (const bool case_sensitive : {false, true}) {
      SCOPED_TRACE(entry.name + (case_sensitive ? " case-sensitive" : " ignoring case"));
      const auto cmp = [&](const std::string& a, const std::string& b) {
        return CompareLocaleBytes(a, b, case_sensitive, entry.locale);
      };
      // Text after a NUL still counts...
      EXPECT_EQ(cmp("a\0b"s, "a\0c"s), -1);
      // The first segments "x" tie, so the second segments decide, and "z" above "a" gives 1.
      EXPECT_EQ(cmp("x\0z"s, "x\0a"s), 1);
      // ... a string is less than itself followed by more segments ...
      EXPECT_EQ(cmp("a"s, "a\0"s), -1);
      EXPECT_EQ(cmp("a\0"s, "a\0\0"s), -1);
      // ... and a NUL is not simply dropped.
      EXPECT_NE(cmp("ab"s, "a\0b"s), 0);
    }
  }
}

TEST(LocaleCompareCLocale, OrdersBytesAsUnsignedValues) {
  const locale_t c = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  ASSERT_NE(c, static_cast<locale_t>(0));
  struct Case {
    const char* name;
    std::string a;
    std::string b;
    int expected;
  };
  // "\x80" is 128 as an unsigned byte, above 'z' at 122, and "B" at 66 is below "a" at 97; "a\0z"
  // compares its first segment "a" with "ab", and a prefix sorts first.
  const Case cases[] = {
      {"high byte after ASCII", "\x80"s, "z"s, 1},
      {"upper before lower", "B"s, "a"s, -1},
      {"prefix first", "ab"s, "abc"s, -1},
      {"NUL segment before text", "a\0z"s, "ab"s, -1},
      {"equal", "same"s, "same"s, 0},
  };
  for (const Case& c_case : cases) {
    EXPECT_EQ(CompareLocaleBytes(c_case.a, c_case.b, true, c), c_case.expected) << c_case.name;
  }
  // Ignoring case, "B" and "b" meet, so "B" now follows "a".
  EXPECT_EQ(CompareLocaleBytes("B", "a", false, c), 1);
  // This line is reached even when an EXPECT fails, because EXPECT does not return; the ASSERT
  // above returns only when there is nothing to free.
  freelocale(c);
}

}  // namespace
}  // namespace kelvorn
