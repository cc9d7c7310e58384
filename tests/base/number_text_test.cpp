/*
 * Tests the number text helpers. FormatFixed and FormatExactNumber turn doubles into text,
 * TextToReal and IsNumberText read and vet PDF number text, TextToIntDef and TextToInt64Def parse
 * integers with a fallback, and IntToText and IntToHexText format integers. The file also covers
 * byte string helpers for position, copy, trim, upper case and widening, plus PDF date text with
 * its time zone suffix. Most tests walk a table of cases and tag each failure with the case's name
 * or input.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "base/byte_string.h"
#include "base/pdf_date.h"

namespace kelvorn {
namespace {

struct FixedCase {
  const char* name;
  double value;
  int width;
  int decimals;
  const char* expected;
};

TEST(FormatFixed, TruncatesPadsAndZeroesScientificValues) {
  // In these cases, digits beyond decimals are cut rather than rounded (2.99999 gives 2.9999).
  // Width pads with leading zeros, at most 10 decimals are written, and values of 1e15 or more, or
  // below 1e-5 in size, come out as zero.
  const FixedCase cases[] = {
      {"four decimals appended", 12.5, 0, 4, "12.5000"},
      {"truncated not rounded", 2.99999, 0, 4, "2.9999"},
      {"truncated below one", 0.99999, 0, 4, "0.9999"},
      {"width pads integers", 1234, 10, 0, "0000001234"},
      {"tiny value is scientific so zero", 0.000001, 0, 4, "0.0000"},
      {"huge value is scientific so zero", 1e20, 10, 0, "0000000000"},
      {"1e15 is scientific", 1e15, 0, 0, "0"},
      {"just below 1e15 stays fixed", 999999999999999.0, 0, 0, "999999999999999"},
      {"negative truncates toward zero", -1.5, 0, 0, "-1"},
      {"zero", 0.0, 0, 4, "0.0000"},
      {"fixed down to 1e-5", -0.00002, 0, 4, "-0.0000"},
      {"fixed at 1e-5 with more decimals", 0.00001, 0, 6, "0.000010"},
      {"ten decimals at most", 1.0 / 3.0, 0, 12, "0.3333333333"},
      {"width pads in front of minus", -5, 4, 0, "00-5"},
      {"generation number", 65535, 5, 0, "65535"},
      {"offset width", 0, 10, 0, "0000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), c.expected) << c.name;
  }
}

// Numbers read from a file or computed write as the shortest plain text that reads back as
// the same double: no exponent, no truncation.
TEST(FormatExactNumber, WritesTextThatReadsBackTheSameValue) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {612, "612"},
      {0.5, "0.5"},
      {-2.125, "-2.125"},
      {0.000008, "0.000008"},
      {100.99999, "100.99999"},
      {1.00001, "1.00001"},
      {-0.99628, "-0.99628"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e20, "100000000000000000000"},
      {1e-12, "0.000000000001"},
      {-0.0, "0"},
      {std::nan(""), "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string text = FormatExactNumber(c.value);
    EXPECT_EQ(text, c.expected);
    EXPECT_TRUE(IsNumberText(text));
    if (std::isfinite(c.value)) {
      // The read-back must give the same double exactly, not just a close one; NaN is skipped
      // because it never equals itself.
      EXPECT_EQ(TextToReal(text), c.value == 0 ? 0.0 : c.value);
    }
  }
}

TEST(FormatFixed, IgnoresTheLocale) {
  // A locale with a decimal comma must not leak into PDF text.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // setlocale's returned text may be overwritten by the next call, so the name is copied before
  // switching.
  const std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    // When the locale cannot be set, setlocale leaves the current one in place, so skipping needs
    // no restore.
    GTEST_SKIP() << "de_DE.UTF-8 not installed";
  }
  EXPECT_EQ(FormatFixed(12.5, 0, 2), "12.50");
  EXPECT_DOUBLE_EQ(TextToReal("3.25"), 3.25);
  // Restores the saved locale so later tests run under it; a failed EXPECT above does not return
  // early, so this line is still reached.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(TextToReal, FollowsThePdfNumberRules) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"3.25", 3.25},
      {"-0.5", -0.5},
      {"-.5", -0.5},
      {".5", 0.5},
      {"1.1234567891", 1.1234567891},  // every fraction digit counts
      {"0.000008", 0.000008},
      {"0.00000000001", 1e-11},
      {"1..2", 0},
      {"1e5", 0},
      {"", 0},
      {"-", 0},
      {"12345678901", 12345678901.0},  // exact through the 64-bit path
      {"  7.5  ", 7.5},
      {"5-", 0},   // minus not first
      {"--5", 0},  // a further minus is not looked at, but 64-bit parse fails
      {"+5", 0},
  };
  for (const auto& c : cases) {
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so a value such as 1.1234567891 need
    // not parse bit for bit.
    EXPECT_DOUBLE_EQ(TextToReal(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(IsNumberText, AcceptsOnlyDigitsPointAndLeadingMinus) {
  // The empty string counts as number text, and spaces are let through, matching TextToReal's
  // trimming of "  7.5  ".
  EXPECT_TRUE(IsNumberText(""));
  EXPECT_TRUE(IsNumberText("-12.5"));
  EXPECT_TRUE(IsNumberText(" 12 "));
  EXPECT_FALSE(IsNumberText("1-2"));
  EXPECT_FALSE(IsNumberText("1.2.3"));
  EXPECT_FALSE(IsNumberText("12a"));
  EXPECT_FALSE(IsNumberText("1,5"));
}

TEST(TextToIntDef, DecimalHexAndOverflow) {
  // INT32_MIN is written as -2147483647 - 1 because the literal 2147483648 on its own does not fit
  // in int.
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"42", 42},
      {"-42", -42},
      {"+7", 7},
      {"$1F", 31},
      {"$ff", 255},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 99},
      {"", 99},
      {"-", 99},
      {"12x", 99},
      {"$", 99},
      {" 5", 99},
      {"$FFFFFFFF", -1},
      {"$100000000", 99},
  };
  for (const auto& c : cases) {
    // Every input that fails to parse yields the fallback 99: overflow just past INT32_MAX, empty
    // text, a lone sign or "$", trailing junk, and a leading space. "$" marks hex, so "$1F" is 31;
    // "$FFFFFFFF" fills 32 bits and reads as -1, while nine hex digits overflow.
    EXPECT_EQ(TextToIntDef(c.text, 99), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(TextToInt64Def("9223372036854775807", 0), INT64_MAX);
  EXPECT_EQ(TextToInt64Def("9223372036854775808", 3), 3);
  // The 64-bit parser accepts both ends of its range, and one past INT64_MAX gives the fallback 3.
  EXPECT_EQ(TextToInt64Def("-9223372036854775808", 0), INT64_MIN);
}

TEST(IntText, DecimalAndHex) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-17), "-17");
  EXPECT_EQ(IntToText(2147483647), "2147483647");
  EXPECT_EQ(IntToHexText(255, 4), "00FF");
  // The second argument is a minimum digit count, not a cap: 0xABCDEF with 2 still gives all six
  // digits.
  EXPECT_EQ(IntToHexText(0xABCDEF, 2), "ABCDEF");
}

TEST(ByteString, PositionsCopyTrimUpperWiden) {
  // Positions are 1-based and 0 means not found. The first match wins, so "b" in "abcb" is 2, and
  // an empty needle or haystack gives 0.
  EXPECT_EQ(PosBytes("b", "abcb"), 2u);
  EXPECT_EQ(PosBytes("", "abc"), 0u);
  EXPECT_EQ(PosBytes("x", ""), 0u);
  EXPECT_EQ(PosBytes("z", "abc"), 0u);
  // std::string(ptr, n) keeps the NUL bytes, so the needle "\0b" is found at position 2 of "a\0b".
  EXPECT_EQ(PosBytes(std::string("\0b", 2), std::string("a\0b", 3)), 2u);
  // CopyBytes takes a 1-based start and a count clipped to the end: start 4, count 100 of "hello"
  // gives "lo", and start 0 or a start past the end gives "".
  EXPECT_EQ(CopyBytes("hello", 2, 3), "ell");
  EXPECT_EQ(CopyBytes("hello", 4, 100), "lo");
  EXPECT_EQ(CopyBytes("hello", 6, 1), "");
  EXPECT_EQ(CopyBytes("hello", 0, 2), "");
  // Control bytes such as \x01 are trimmed along with tab, CR, LF and space.
  EXPECT_EQ(TrimBytes("\t\r\n x y \x01"), "x y");
  EXPECT_EQ(TrimBytes(" \n "), "");
  // Only ASCII letters change; 0xE9 and the trailing NUL pass through untouched.
  EXPECT_EQ(UpperBytes(std::string("ab\xe9z\0", 5)), std::string("AB\xe9Z\0", 5));
  // Each byte becomes the UTF-16 unit of the same value, so 0xFF becomes U+00FF.
  EXPECT_EQ(WidenBytes("A\xff"), std::u16string(u"A\u00ff"));
}

TEST(PdfDate, ZoneText) {
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from zero, so these fields print as the expected text
  // shows.
  local.tm_year = 2011 - 1900;
  local.tm_mon = 7;
  local.tm_mday = 17;
  local.tm_hour = 14;
  local.tm_min = 58;
  local.tm_sec = 46;
  const struct {
    long offset;
    const char* expected;
  } cases[] = {
      {120, "D:20110817145846+02'00'"},  {60, "D:20110817145846+01'00'"},
      {-300, "D:20110817145846-05'00'"}, {330, "D:20110817145846+05'30'"},
      {0, "D:20110817145846Z"},
  };
  for (const auto& c : cases) {
    // The offset is in minutes: 330 is 5 hours 30 minutes, written +05'30', -300 is -05'00', and 0
    // is written as Z.
    EXPECT_EQ(FormatPdfDate(local, c.offset), c.expected) << c.offset;
  }
}

TEST(PdfDate, NowHasTheDateShape) {
  const std::string now = PdfDateNow();
  ASSERT_GE(now.size(), 17u);
  EXPECT_EQ(now.substr(0, 2), "D:");
  // Positions 2 to 15 hold the 14 date and time digits, and position 16 starts the zone.
  for (std::size_t i = 2; i < 16; ++i) {
    EXPECT_TRUE(now[i] >= '0' && now[i] <= '9') << now;
  }
  const char zone = now[16];
  EXPECT_TRUE(zone == 'Z' || zone == '+' || zone == '-') << now;
  // A Z zone ends the text at 17 bytes; +HH'mm' or -HH'mm' adds six more bytes, making 23.
  EXPECT_EQ(now.size(), zone == 'Z' ? 17u : 23u) << now;
}

}  // namespace
}  // namespace kelvorn
