// The object parser and the value writer, mostly as round trips: text -> values -> text.
#include <gtest/gtest.h>

#include <string>

#include "pdf/pdf_object.h"
#include "pdf/pdf_object_parser.h"
#include "pdf/pdf_structure.h"

namespace kelvorn {
namespace {

// Parses the text in a store that lives only for this call and returns the written text by value.
// The "null" cases below show that text with no value still yields an object, so the dereference
// needs no check.
std::string Reparse(std::string_view text) {
  TPDFStructure store;
  return store.ParseObject(text)->WriteText();
}

// One table row: the name is printed when its expectation fails, and written is the exact text the
// parsed value must produce.
struct RoundTrip {
  const char* name;
  std::string input;
  std::string written;
};

TEST(ParseWrite, ValuesWriteTheirExactText) {
  // Rows are in three groups: exact round trips, normalised output, and text where parsing stops
  // early. Normalised output adds blanks inside arrays, drops trailing zeros, uppercases hex and
  // writes bytes raw. In "[1 +2 3]" the plus is no value, so the array ends after 1. In "(\\19)"
  // the digits are weighted as octal, giving 1*8+9 = 17.
  const RoundTrip cases[] = {
      {"reference", "1 0 R", "1 0 R"},
      {"reference without blank before R", "12 3R", "12 3 R"},
      {"obj keyword is not a reference", "1 0 obj", "1"},
      {"array of numbers", "[1 2]", "[ 1 2 ]"},
      {"empty array", "[]", "[ ]"},
      {"minus point five", "-.5", "-0.5"},
      {"trailing point", "5.", "5"},
      {"leading plus is no value", "+5", "null"},
      {"plus ends an array", "[1 +2 3]", "[ 1 ]"},
      {"nine digit integer exact", "123456789", "123456789"},
      {"long integer exact", "12345678901", "12345678901"},
      {"real keeps every digit", "0.123456", "0.123456"},
      {"tiny matrix entries keep their value", "[0.000008 0 0 0.000008 50 50]",
       "[ 0.000008 0 0 0.000008 50 50 ]"},
      {"reals are not rounded", "[100.99999 -0.99628 1.00001]", "[ 100.99999 -0.99628 1.00001 ]"},
      {"trailing zeros of a real dropped", "2.50000", "2.5"},
      {"true", "true", "true"},
      {"true then letter", "truex", "null"},
      {"true then bracket", "[true]", "[ true ]"},
      {"false at end", "false", "false"},
      {"null", "null", "null"},
      {"empty text", "", "null"},
      {"blank text", " \r\n ", "null"},
      {"comment only", "% just a comment", "null"},
      {"name escapes decoded and rewritten", "/A#20B", "/A#20B"},
      {"name with lone hash", "/A#2", "/A#232"},
      {"name with hash and space written", "/A#20B#23", "/A#20B#23"},
      {"lowercase hex escape", "/a#2fb", "/a#2Fb"},
      {"empty name", "/ ", "/"},
      {"hex string with blank and odd digit", "<4E6F 7>", "<4E6F70>"},
      {"hex string junk dropped", "<4e zz 6F>", "<4E6F>"},
      {"empty hex string", "<>", "<>"},
      {"literal escaped paren", "(a\\)b)", "(a\\)b)"},
      {"literal octal", "(\\101)", "(A)"},
      {"literal octal stops at three digits", "(\\0053)", std::string("(\x05") + "3)"},
      {"literal unknown escape kept", "(\\q)", "(\\\\q)"},
      {"literal nested parens", "(a(b)c)", "(a\\(b\\)c)"},
      {"literal line continuation", "(ab\\\ncd)", "(abcd)"},
      {"literal CR LF becomes LF", "(a\r\nb)", "(a\\nb)"},
      {"literal lone CR becomes LF", "(a\rb)", "(a\\nb)"},
      {"literal escaped CR LF removed", "(a\\\r\nb)", "(ab)"},
      {"literal named escapes", "(\\n\\r\\t\\b\\f)", "(\\n\\r\\t\\b\\f)"},
      {"literal 8 and 9 weighted as octal", "(\\19)", std::string("(") + char(1 * 8 + 9) + ")"},
      {"literal octal wraps", "(\\777)", "(\xff)"},
      {"literal NUL raw", std::string("(a\0b)", 5), std::string("(a\0b)", 5)},
      {"unbalanced literal gives no value", "(abc", "null"},
      {"dictionary", "<</Type/Page/Parent 3 0 R>>", "<<\n/Type /Page\n/Parent 3 0 R\n>>\n"},
      {"empty dictionary", "<<>>", "<<\n>>\n"},
      {"key without value ends dictionary", "<</A 1 /B >>", "<<\n/A 1\n>>\n"},
      {"repeated key keeps first position", "<</A 1 /B 2 /A 3>>", "<<\n/A 3\n/B 2\n>>\n"},
      {"comment between keys", "<</A 1 % note\n   /B 2>>", "<<\n/A 1\n/B 2\n>>\n"},
      {"non-name key ends dictionary", "<</A 1 2 3>>", "<<\n/A 1\n>>\n"},
      {"nested dictionary ends its own line", "<</R<</X 1>>/S 2>>",
       "<<\n/R <<\n/X 1\n>>\n/S 2\n>>\n"},
      {"dictionary inside array", "[<</A 1>> 2]", "[ <<\n/A 1\n>>\n2 ]"},
      {"box", "[0 0 612 792]", "[ 0 0 612 792 ]"},
      {"short dictionary text is no dictionary", "<<>", "<>"},
  };
  // EXPECT rather than ASSERT, so every failing row is reported in one run, each labelled by its
  // name.
  for (const auto& c : cases) {
    EXPECT_EQ(Reparse(c.input), c.written) << c.name;
  }
}

// consumed counts every byte read, including leading blanks and comments. "  12 0 R stream" gives
// 2 + 6 = 8. "% c\n/Name rest" gives 4 + 5 = 9. "<</Length 5>>\nstream" stops at 13, before the
// line break.
TEST(ParseWrite, ConsumedStopsAfterTheValue) {
  const struct {
    const char* text;
    std::size_t consumed;
  } cases[] = {
      {"1 0 obj", 1},
      {"  12 0 R stream", 8},
      {"<</Length 5>>\nstream\n", 13},
      {"% c\n/Name rest", 9},
      {"(abc", 0},  // no value: consumed is where reading stopped
      {"[1 2", 4},
  };
  for (const auto& c : cases) {
    TPDFStructure store;
    // The start value of 99 shows that ParseObject sets consumed even when it finds no value.
    std::size_t consumed = 99;
    store.ParseObject(c.text, consumed);
    EXPECT_EQ(consumed, c.consumed) << c.text;
  }
}

TEST(ParseWrite, ArrayBreaksLinesEvery80Bytes) {
  std::string text = "[";
  // Thirty references, 101 through 130, each written as "1xx 0 R" plus a blank, which is 8 bytes.
  for (int i = 1; i <= 30; ++i) {
    text += std::to_string(100 + i) + " 0 R ";
  }
  text += "]";
  const std::string written = Reparse(text);
  // "[ " then elements of 10 bytes each ("101 0 R" + " "); the first break comes after the
  // element that takes the text past 80 bytes.
  const std::size_t first_break = written.find('\n');
  // Without this stop, substr on npos would compare the whole text and hide the real failure.
  ASSERT_NE(first_break, std::string::npos);
  // "[ " plus nine elements is 74 bytes, and the tenth brings it to 82. A break therefore follows
  // once the line exceeds 80 bytes, not at exactly 80.
  EXPECT_EQ(written.substr(0, first_break),
            "[ 101 0 R 102 0 R 103 0 R 104 0 R 105 0 R 106 0 R 107 0 R 108 0 R 109 0 R 110 0 R ");
  // The next line counts from the break: 11 elements of 8 bytes take it past 80.
  const std::size_t second_break = written.find('\n', first_break + 1);
  ASSERT_NE(second_break, std::string::npos);
  // Ten elements make exactly 80 bytes here, so no break yet. The eleventh reaches 88 and the
  // break follows it.
  EXPECT_EQ(
      written.substr(first_break + 1, second_break - first_break - 1),
      "111 0 R 112 0 R 113 0 R 114 0 R 115 0 R 116 0 R 117 0 R 118 0 R 119 0 R 120 0 R 121 0 R ");
  // Reading the text back gives the same values.
  EXPECT_EQ(Reparse(written), written);
}

// Names escape the blank, "#" and delimiters as uppercase "#XX". Literal strings escape only
// parentheses and the backslash, leaving control bytes and 0xFF raw. Hex strings are uppercase.
// One third is written with 16 significant digits.
TEST(ParseWrite, StringsAndNamesWriteEscapes) {
  TPDFStructure store;
  EXPECT_EQ(store.NewName(std::string("A B#", 4))->WriteText(), "/A#20B#23");
  EXPECT_EQ(store.NewName("")->WriteText(), "/");
  EXPECT_EQ(store.NewName("\x7f\x80()<>[]{}/%")->WriteText(),
            "/#7F#80#28#29#3C#3E#5B#5D#7B#7D#2F#25");
  EXPECT_EQ(store.NewString("(\\", false)->WriteText(), "(\\(\\\\)");
  EXPECT_EQ(store.NewString(std::string("\0\x0b\xff", 3), false)->WriteText(),
            std::string("(\0\x0b\xff)", 5));
  EXPECT_EQ(store.NewString("\x01\xab", true)->WriteText(), "<01AB>");
  EXPECT_EQ(store.NewString("", true)->WriteText(), "<>");
  EXPECT_EQ(store.NewReference(12, 0)->WriteText(), "12 0 R");
  EXPECT_EQ(store.NewBoolean(false)->WriteText(), "false");
  EXPECT_EQ(store.NewNumber(1.0 / 3.0)->WriteText(), "0.3333333333333333");
}

TEST(ParseWrite, StreamTextFramesTheRawBytes) {
  TPDFStructure store;
  TPDFStream* stream = store.NewStream(std::string("ab\0c", 4));
  using namespace std::string_literals;
  // Length equals the byte count, 4, including the NUL. The raw bytes sit between "stream\n" and
  // "\nendstream" unchanged.
  EXPECT_EQ(stream->WriteText(), "<<\n/Length 4\n>>\nstream\nab\0c\nendstream"s);
}

TEST(ParseWrite, RandomBytesNeverCrashAndReparseStably) {
  // Whatever the parser makes of arbitrary bytes, writing it and reading that back gives
  // the same text: the writer only produces text the parser reads exactly.
  using namespace std::string_literals;
  // A fixed seed makes every run build the same 2000 inputs, so a failure reproduces.
  std::uint32_t seed = 12345;
  // The ""s literal keeps the embedded \x00; a plain char pointer would end the alphabet there.
  const std::string alphabet = "<<>>[]()/#%\\ \r\n0123456789.-+RtrueflsnobjABCxyz\x00\x80\xff"s;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Length, 1 to 60, comes from the seed before this round's first step.
    const int length = 1 + static_cast<int>(seed % 60);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The higher bits of the linear congruential step pick the byte, since its low bits repeat
      // with short periods.
      text += alphabet[(seed >> 16) % alphabet.size()];
    }
    const std::string once = Reparse(text);
    // A blank after the text: an empty name ("/") is only a value when a byte follows it.
    EXPECT_EQ(Reparse(once + " "), once) << "input: " << text;
  }
}

TEST(ParseLimits, DeepNestingEndsAtTheBound) {
  const int bound = TPDFObjectParser::kMaxDepth;
  for (const int depth : {bound, bound + 1}) {
    // depth '[' around "1" and depth ']' after it, for example "[[1]]" at depth 2.
    std::string text(static_cast<std::size_t>(depth), '[');
    text += "1";
    text += std::string(static_cast<std::size_t>(depth), ']');
    TPDFStructure store;
    TPDFObject* value = store.ParseObject(text);
    int levels = 0;
    TPDFObject* at = value;
    // Follows element 0 down through nested arrays, stopping at a non-array or at an empty array,
    // whose Get(0) is null here.
    while (at != nullptr && at->Kind() == TPDFKind::Array) {
      ++levels;
      at = static_cast<TPDFArray*>(at)->Get(0);
    }
    if (depth == bound) {
      EXPECT_EQ(levels, bound);
      ASSERT_NE(at, nullptr);
      EXPECT_EQ(at->WriteText(), "1");
    } else {
      // The innermost container is too deep: it ends its parent, which stays empty.
      EXPECT_EQ(levels, bound);
      EXPECT_EQ(at, nullptr);
    }
  }
}

// 100000 openers of each kind. Only a non-null result and consumed within the text are required;
// for example, "(" repeated is an unbalanced literal, which still yields an object.
TEST(ParseLimits, HostileOpenersParse) {
  for (const char* opener : {"[", "<<", "(", "<"}) {
    std::string text;
    for (int i = 0; i < 100000; ++i) {
      text += opener;
    }
    TPDFStructure store;
    std::size_t consumed = 0;
    TPDFObject* value = store.ParseObject(text, consumed);
    ASSERT_NE(value, nullptr) << opener;
    EXPECT_LE(consumed, text.size());
  }
}

TEST(ParseLimits, ManyKeysStayLinear) {
  // 200,000 distinct keys: a linear key search per insertion would take minutes.
  std::string text = "<<";
  for (int i = 0; i < 200000; ++i) {
    text += "/K" + std::to_string(i) + " " + std::to_string(i) + " ";
  }
  // The repeated /K5 replaces the value but keeps position 5, so the pair count stays at 200000.
  text += "/K5 -1>>";
  TPDFStructure store;
  // As<TPDFDictionary> is checked for null before use, since the assert below stops the test on
  // any other kind.
  auto* dict = store.ParseObject(text)->As<TPDFDictionary>();
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->PairCount(), 200000u);
  EXPECT_EQ(dict->GetInteger("K5", 0), -1);
  EXPECT_EQ(dict->IndexOfKey("K5"), 5);
  EXPECT_EQ(dict->GetInteger("K199999", 0), 199999);
}

}  // namespace
}  // namespace kelvorn
