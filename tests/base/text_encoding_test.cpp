/*
 * Tests the text conversions: PDF text strings, which are single PDFDocEncoding bytes or UTF-16BE
 * after an FE FF mark, UTF-8 with an optional leading mark, and plain ASCII. Each function gets a
 * table of named cases, and the name is printed on failure. Invalid input becomes U+FFFD, written
 * kRep, and noncharacters are replaced the same way. Texts starting with a counted-length marker
 * are cut to that length first. Round-trip tests then check that decoding undoes encoding for
 * shared valid samples, with UTF-8 written by the compiler rather than by the code under test.
 */
#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace kelvorn {
namespace {

using namespace std::string_literals;

using testing::Bytes;

std::u16string Units(std::initializer_list<int> values) {
  std::u16string out;
  for (const int v : values) {
    out.push_back(static_cast<char16_t>(v));
  }
  return out;
}

// Copies the char8_t bytes into a std::string unchanged so compiler-made UTF-8 compares directly
// with the functions' byte strings.
std::string Utf8Of(std::u8string_view text) { return std::string(text.begin(), text.end()); }

constexpr int kRep = 0xFFFD;

TEST(CountedTextContent, StripsTheLengthMarker) {
  const struct {
    const char* name;
    std::u16string text;
    std::u16string content;
  } cases[] = {
      {"plain text", u"abc", u"abc"},
      {"count 3 of 4", Units({0xE703, 0xF800, 'a', 'b', 'c', 'd'}), u"abc"},
      {"count beyond the text", Units({0xE70A, 0xF800, 'a', 'b'}), u"ab"},
      {"count 0", Units({0xE700, 0xF800, 'a'}), u""},
      {"count 256 uses the second unit's low byte", Units({0xE700, 0xF801, 'a', 'b'}), u"ab"},
      {"only one level is stripped", Units({0xE701, 0xF800, 0xE701, 0xF800}), Units({0xE701})},
      {"second high byte not F8", Units({0xE701, 0xF700, 'a'}), Units({0xE701, 0xF700, 'a'})},
      {"first high byte not E7", Units({0xE601, 0xF800, 'a'}), Units({0xE601, 0xF800, 'a'})},
      {"one unit only", Units({0xE701}), Units({0xE701})},
      {"marker alone", Units({0xE701, 0xF800}), u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountedTextContent(c.text), c.content) << c.name;
  }
}

TEST(EncodeTextString, Cases) {
  const struct {
    const char* name;
    std::u16string text;
    bool force;
    std::string bytes;
  } cases[] = {
      {"empty", u"", false, ""},
      {"empty even when forced", u"", true, ""},
      {"ASCII", u"Hello", false, "Hello"},
      {"Latin-1 letter", u"caf\u00E9", false, Bytes({'c', 'a', 'f', 0xE9})},
      {"en dash and euro are single bytes", u"a\u2013\u20AC", false, Bytes({'a', 0x85, 0xA0})},
      {"a Greek letter turns everything into UTF-16", u"a\u2013\u20AC\u03B1", false,
       Bytes({0xFE, 0xFF, 0x00, 'a', 0x20, 0x13, 0x20, 0xAC, 0x03, 0xB1})},
      {"forced", u"A", true, Bytes({0xFE, 0xFF, 0x00, 'A'})},
      {"replacement character is byte 7F", u"\uFFFD", false, Bytes({0x7F})},
      {"U+0016 has no byte", u"\u0016", false, Bytes({0xFE, 0xFF, 0x00, 0x16})},
      {"U+0017", u"\u0017", false, Bytes({0x17})},
      {"surrogate pair kept", u"\U0001F600", false, Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00})},
      {"last plane's last character", Units({0xDBFF, 0xDFFD}), false,
       Bytes({0xFE, 0xFF, 0xDB, 0xFF, 0xDF, 0xFD})},
      {"lone high surrogate", Units({0xD800, 'A'}), false,
       Bytes({0xFE, 0xFF, 0xFF, 0xFD, 0x00, 'A'})},
      {"lone low surrogate", Units({0xDC00}), false, Bytes({0xFE, 0xFF, 0xFF, 0xFD})},
      {"pair in the wrong order", Units({0xDE00, 0xD83D}), false,
       Bytes({0xFE, 0xFF, 0xFF, 0xFD, 0xFF, 0xFD})},
      {"byte-order mark kept after the written one", u"\uFEFFA", false,
       Bytes({0xFE, 0xFF, 0xFE, 0xFF, 0x00, 'A'})},
      {"noncharacter U+FFFE", u"\uFFFEA", false, Bytes({0xFE, 0xFF, 0xFF, 0xFD, 0x00, 'A'})},
      {"noncharacter U+FDD0", u"\uFDD0", false, Bytes({0xFE, 0xFF, 0xFF, 0xFD})},
      {"U+FDF0 is allowed", u"\uFDF0", false, Bytes({0xFE, 0xFF, 0xFD, 0xF0})},
      {"noncharacter pair U+1FFFF gives one replacement", Units({0xD83F, 0xDFFF}), false,
       Bytes({0xFE, 0xFF, 0xFF, 0xFD})},
      {"counted text", Units({0xE703, 0xF800, 'a', 'b', 'c', 'd'}), false, "abc"},
      {"counted text longer than what follows", Units({0xE70A, 0xF800, 'a', 'b'}), false, "ab"},
      {"counted text of length 0", Units({0xE700, 0xF800, 'a'}), false, ""},
      {"counted content needing UTF-16", Units({0xE701, 0xF800, 0xE701, 0xF800, 'x'}), false,
       Bytes({0xFE, 0xFF, 0xE7, 0x01})},
      // Single bytes FE FF would read back as a byte-order mark.
      {"text starting with thorn and y-diaeresis is UTF-16", u"\u00FE\u00FFa", false,
       Bytes({0xFE, 0xFF, 0x00, 0xFE, 0x00, 0xFF, 0x00, 'a'})},
      {"thorn alone stays a single byte", u"\u00FEa", false, Bytes({0xFE, 'a'})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeTextString(c.text, c.force), c.bytes) << c.name;
  }
}

TEST(DecodeTextString, Cases) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"empty", "", u""},
      {"UTF-16 letter", Bytes({0xFE, 0xFF, 0x00, 'A'}), u"A"},
      {"odd count padded", Bytes({0xFE, 0xFF, 0x00}), Units({0x0000})},
      {"odd count after a letter", Bytes({0xFE, 0xFF, 0x00, 'A', 0xD8}), Units({'A', kRep})},
      {"mark only", Bytes({0xFE, 0xFF}), u""},
      {"FE alone is a PDFDocEncoding byte", Bytes({0xFE}), u"\u00FE"},
      {"little-endian mark is not a mark", Bytes({0xFF, 0xFE, 0x00, 'A'}),
       Units({0xFF, 0xFE, 0x00, 'A'})},
      {"byte 16", Bytes({0x16}), u"\u0017"},
      {"byte AD", Bytes({0xAD}), u"\uFFFD"},
      {"bytes 7F and 9F", Bytes({0x7F, 0x9F}), u"\uFFFD\uFFFD"},
      {"bullet, euro, z caron", Bytes({0x80, 0xA0, 0x9E}), u"\u2022\u20AC\u017E"},
      {"Latin-1", Bytes({'A', 0xE9, 0x00}), Units({'A', 0xE9, 0x00})},
      {"surrogate pair", Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), u"\U0001F600"},
      {"high surrogate then letter", Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0x00, 'A'}),
       Units({kRep, 'A'})},
      {"reversed pair", Bytes({0xFE, 0xFF, 0xDE, 0x00, 0xD8, 0x3D}), Units({kRep, kRep})},
      {"second mark kept", Bytes({0xFE, 0xFF, 0xFE, 0xFF, 0x00, 'A'}), u"\uFEFFA"},
      {"noncharacter U+FFFE", Bytes({0xFE, 0xFF, 0xFF, 0xFE}), Units({kRep})},
      {"noncharacter U+FDEF", Bytes({0xFE, 0xFF, 0xFD, 0xEF}), Units({kRep})},
      {"noncharacter pair U+1FFFF", Bytes({0xFE, 0xFF, 0xD8, 0x3F, 0xDF, 0xFF}), Units({kRep})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeTextString(c.bytes), c.text) << c.name;
  }
}

// Trailing letters after a bad sequence show how many bytes it consumed: a letter that was
// swallowed does not appear in the text.
TEST(DecodeUtf8OrUtf16, Cases) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      // Valid sequences at the edges of each length.
      {"empty", "", u""},
      {"ASCII and NUL", Bytes({'A', 0x00}), Units({'A', 0})},
      {"C2 80", Bytes({0xC2, 0x80}), u"\u0080"},
      {"DF BF", Bytes({0xDF, 0xBF}), u"\u07FF"},
      {"E0 A0 80", Bytes({0xE0, 0xA0, 0x80}), u"\u0800"},
      {"ED 9F BF", Bytes({0xED, 0x9F, 0xBF}), u"\uD7FF"},
      {"EE 80 80", Bytes({0xEE, 0x80, 0x80}), u"\uE000"},
      {"EF BF BD is a real replacement character", Bytes({0xEF, 0xBF, 0xBD}), u"\uFFFD"},
      {"F0 90 80 80", Bytes({0xF0, 0x90, 0x80, 0x80}), u"\U00010000"},
      {"F4 8F BF BD", Bytes({0xF4, 0x8F, 0xBF, 0xBD}), u"\U0010FFFD"},
      // 80..C1 and F5..FF: one byte each.
      {"lone continuation", Bytes({0x80, 'A'}), Units({kRep, 'A'})},
      {"overlong C0 80", Bytes({0xC0, 0x80}), Units({kRep, kRep})},
      {"overlong C1 BF", Bytes({0xC1, 0xBF}), Units({kRep, kRep})},
      {"F5 80", Bytes({0xF5, 0x80}), Units({kRep, kRep})},
      {"FF then letter", Bytes({0xFF, 'A'}), Units({kRep, 'A'})},
      {"five-byte form", Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}),
       Units({kRep, kRep, kRep, kRep, kRep})},
      // C2..DF: 1 at the end, else 2.
      {"C3 at the end", Bytes({0xC3}), Units({kRep})},
      {"C3 swallows the letter after it", Bytes({0xC3, 'A'}), Units({kRep})},
      {"C3 A then B", Bytes({0xC3, 'A', 'B'}), Units({kRep, 'B'})},
      {"C3 swallows a lead byte", Bytes({0xC3, 0xC3, 0xA9}), Units({kRep, kRep})},
      // E0..EF: 1 when fewer than two follow; 2 for a bad second byte; 3 for a bad third.
      {"E2 at the end", Bytes({0xE2}), Units({kRep})},
      {"E2 82 at the end", Bytes({0xE2, 0x82}), Units({kRep, kRep})},
      {"E2 bad second", Bytes({0xE2, 'A', 'B'}), Units({kRep, 'B'})},
      {"overlong E0 80 80", Bytes({0xE0, 0x80, 0x80}), Units({kRep, kRep})},
      {"overlong E0 9F BF", Bytes({0xE0, 0x9F, 0xBF}), Units({kRep, kRep})},
      {"encoded surrogate ED A0 80", Bytes({0xED, 0xA0, 0x80}), Units({kRep, kRep})},
      {"E2 82 bad third", Bytes({0xE2, 0x82, 'A', 'B'}), Units({kRep, 'B'})},
      // F0..F4: 1 when at most one follows, 2 when two follow; 2 for a bad second byte;
      // 3 or 4 for a bad third or fourth.
      {"F0 at the end", Bytes({0xF0}), Units({kRep})},
      {"F0 then one letter", Bytes({0xF0, 'A'}), Units({kRep, 'A'})},
      {"F0 then two letters", Bytes({0xF0, 'A', 'B'}), Units({kRep, 'B'})},
      {"F0 90 80 at the end", Bytes({0xF0, 0x90, 0x80}), Units({kRep, kRep})},
      {"overlong F0 8F", Bytes({0xF0, 0x8F, 0x80, 0x80}), Units({kRep, kRep, kRep})},
      {"above U+10FFFF F4 90", Bytes({0xF4, 0x90, 0x80, 0x80}), Units({kRep, kRep, kRep})},
      {"F0 90 bad third", Bytes({0xF0, 0x90, 'A', 'B'}), Units({kRep, 'B'})},
      {"F0 90 80 bad fourth", Bytes({0xF0, 0x90, 0x80, 'A', 'B'}), Units({kRep, 'B'})},
      // Forbidden code points.
      {"U+FFFE", Bytes({0xEF, 0xBF, 0xBE}), Units({kRep})},
      {"U+FFFF", Bytes({0xEF, 0xBF, 0xBF}), Units({kRep})},
      {"U+FDD0", Bytes({0xEF, 0xB7, 0x90}), Units({kRep})},
      {"U+FDEF", Bytes({0xEF, 0xB7, 0xAF}), Units({kRep})},
      {"U+FDF0 allowed", Bytes({0xEF, 0xB7, 0xB0}), u"\uFDF0"},
      {"U+1FFFE", Bytes({0xF0, 0x9F, 0xBF, 0xBE}), Units({kRep})},
      {"U+10FFFF", Bytes({0xF4, 0x8F, 0xBF, 0xBF}), Units({kRep})},
      // Byte-order marks.
      {"leading mark dropped", Bytes({0xEF, 0xBB, 0xBF, 'A'}), u"A"},
      {"only the first mark dropped", Bytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF}), u"\uFEFF"},
      {"later mark kept", Bytes({'A', 0xEF, 0xBB, 0xBF}), u"A\uFEFF"},
      // UTF-16BE when marked.
      {"UTF-16 letter", Bytes({0xFE, 0xFF, 0x00, 'A'}), u"A"},
      {"UTF-16 odd count", Bytes({0xFE, 0xFF, 0x00}), Units({0})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUtf8OrUtf16(c.bytes), c.text) << c.name;
  }
}

TEST(EncodeUtf8, Cases) {
  const struct {
    const char* name;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {"empty", u"", ""},
      {"U+007F", u"\u007F", Bytes({0x7F})},
      {"U+0080", u"\u0080", Bytes({0xC2, 0x80})},
      {"U+07FF", u"\u07FF", Bytes({0xDF, 0xBF})},
      {"U+0800", u"\u0800", Bytes({0xE0, 0xA0, 0x80})},
      {"U+FFFD", u"\uFFFD", Bytes({0xEF, 0xBF, 0xBD})},
      {"U+1F600", u"\U0001F600", Bytes({0xF0, 0x9F, 0x98, 0x80})},
      {"U+10FFFD", u"\U0010FFFD", Bytes({0xF4, 0x8F, 0xBF, 0xBD})},
      {"noncharacter U+10FFFF", Units({0xDBFF, 0xDFFF}), Bytes({0xEF, 0xBF, 0xBD})},
      {"lone surrogate", Units({0xD800, 'A'}), Bytes({0xEF, 0xBF, 0xBD, 'A'})},
      {"U+FFFE", u"\uFFFE", Bytes({0xEF, 0xBF, 0xBD})},
      {"U+FDEF", u"\uFDEF", Bytes({0xEF, 0xBF, 0xBD})},
      {"leading mark dropped", u"\uFEFFA", "A"},
      {"second mark kept", u"\uFEFF\uFEFF", Bytes({0xEF, 0xBB, 0xBF})},
      {"later mark kept", u"A\uFEFF", Bytes({'A', 0xEF, 0xBB, 0xBF})},
      {"counted text", Units({0xE702, 0xF800, 'a', 'b', 'c'}), "ab"},
      {"mark at the start of counted content", Units({0xE702, 0xF800, 0xFEFF, 'a'}), "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeUtf8(c.text), c.bytes) << c.name;
  }
}

TEST(AsciiToText, ReplacesBytesAbove126) {
  // Bytes up to 7E pass through as units of the same value; 7F and every byte above it become one
  // kRep each.
  EXPECT_EQ(AsciiToText(Bytes({0x00, 'A', 0x7E, 0x7F, 0x80, 0xFF})),
            Units({0x00, 'A', '~', kRep, kRep, kRep}));
  EXPECT_EQ(AsciiToText(""), u"");
}

// Texts of valid characters, in UTF-16 and (independently, from the compiler) in UTF-8.
struct Sample {
  const char* name;
  std::u16string utf16;
  std::u8string utf8;
};

// The function-local static builds the samples once on first use and both round-trip tests share
// them; the NUL sample is joined with s literals so the NUL is not cut off.
const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"ASCII", u"Hello, world", u8"Hello, world"},
      {"PDFDocEncoding punctuation", u"a\u2013b\u20AC\u2022", u8"a\u2013b\u20AC\u2022"},
      {"Greek", u"\u0391\u03C1\u03C7\u03B5\u03AF\u03BF", u8"\u0391\u03C1\u03C7\u03B5\u03AF\u03BF"},
      {"emoji pairs", u"x\U0001F600y\U00010000\U0010FFFD", u8"x\U0001F600y\U00010000\U0010FFFD"},
      {"controls and NUL", u"\u0016\u0017\t"s + u'\0' + u"z", u8"\u0016\u0017\t"s + u8'\0' + u8"z"},
      {"Latin-1", u"\u00E9\u00FF\u00A0", u8"\u00E9\u00FF\u00A0"},
      {"replacement character", u"\uFFFD!", u8"\uFFFD!"},
  };
  return samples;
}

TEST(TextRoundTrip, TextStringsDecodeToWhatWasEncoded) {
  for (const Sample& s : Samples()) {
    for (const bool force : {false, true}) {
      // Each sample must survive encoding and decoding both with and without force, which
      // exercises the single-byte path and the UTF-16 path.
      EXPECT_EQ(DecodeTextString(EncodeTextString(s.utf16, force)), s.utf16)
          << s.name << (force ? " forced" : "");
    }
  }
  // A byte-order mark at the start survives the UTF-16 form.
  EXPECT_EQ(DecodeTextString(EncodeTextString(u"\uFEFF\u03B1")), u"\uFEFF\u03B1");
  // Thorn then y-diaeresis would read back as a mark if written as single bytes, so they must come
  // back as two letters.
  EXPECT_EQ(DecodeTextString(EncodeTextString(u"\u00FE\u00FF")), u"\u00FE\u00FF");
}

TEST(TextRoundTrip, Utf8MatchesTheCompilersEncodingBothWays) {
  for (const Sample& s : Samples()) {
    // Checks both directions against the compiler's own u8 encoding of each sample.
    EXPECT_EQ(EncodeUtf8(s.utf16), Utf8Of(s.utf8)) << s.name;
    EXPECT_EQ(DecodeUtf8OrUtf16(Utf8Of(s.utf8)), s.utf16) << s.name;
  }
}

}  // namespace
}  // namespace kelvorn

namespace kelvorn {
namespace {

TEST(Utf8Validity, BytesThatAreNotUtf8AreFoundAndShownEscaped) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string shown;
  };
  // IsValidUtf8 accepts only well-formed UTF-8, including a real replacement character and empty
  // input; EscapeNonUtf8 keeps valid text as it is and writes each byte of a rejected sequence as
  // a backslash, x and two lower-case hex digits.
  const Case cases[] = {
      {"ASCII", "resume.pdf", true, "resume.pdf"},
      {"UTF-8", "r\xC3\xA9sum\xC3\xA9", true, "r\xC3\xA9sum\xC3\xA9"},
      {"a real replacement character", "a\xEF\xBF\xBD", true, "a\xEF\xBF\xBD"},
      {"Latin-1", "r\xE9sum\xE9.pdf", false, "r\\xe9sum\\xe9.pdf"},
      {"cut-off sequence", "caf\xC3", false, "caf\\xc3"},
      {"encoded surrogate", "\xED\xA0\x80", false, "\\xed\\xa0\\x80"},
      {"overlong slash", "\xC0\xAF", false, "\\xc0\\xaf"},
      {"empty", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    EXPECT_EQ(EscapeNonUtf8(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace kelvorn
