#include "filters/pdf_lzw_decompressor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/reference_lzw.h"

namespace kelvorn {
namespace {

using testing::PseudoRandomBytes;

constexpr int kClear = 256;
constexpr int kEnd = 257;

// Packs codes of the given widths most significant bit first, zero padded.
class BitWriter {
 public:
  void Put(int code, int width) {
    for (int k = width - 1; k >= 0; --k) {
      bits_.push_back(((code >> k) & 1) != 0);
    }
  }
  std::string Bytes() const {
    std::string out((bits_.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits_.size(); ++i) {
      if (bits_[i]) {
        out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
      }
    }
    return out;
  }

 private:
  std::vector<bool> bits_;
};

struct EncodeOptions {
  bool early_change = true;
  bool leading_clear = true;
  bool clear_when_full = true;  // otherwise the table freezes at entry 4094
  bool end_code = true;
};

// A plain LZW writer. It is one entry ahead of a reader, so with early change it widens
// the code once its next entry reaches 512 (then 1024, 2048), without at 513.
std::string LzwEncode(const std::string& data, EncodeOptions o) {
  BitWriter out;
  std::unordered_map<std::string, int> table;
  int next = 258;
  const auto width = [&] {
    int w = 9;
    while (w < 12 && next > (1 << w) - (o.early_change ? 1 : 0)) {
      ++w;
    }
    return w;
  };
  const auto emit = [&](int code) { out.Put(code, width()); };
  const auto code_of = [&](const std::string& s) {
    return s.size() == 1 ? static_cast<unsigned char>(s[0]) : table.at(s);
  };
  if (o.leading_clear) {
    emit(kClear);
  }
  std::string w;
  for (const char c : data) {
    if (w.empty()) {
      w = c;
      continue;
    }
    std::string wc = w + c;
    if (table.count(wc) != 0) {
      w = std::move(wc);
      continue;
    }
    emit(code_of(w));
    if (next < 4095) {
      table.emplace(std::move(wc), next++);
      if (next == 4095 && o.clear_when_full) {
        emit(kClear);
        table.clear();
        next = 258;
      }
    }
    w = c;
  }
  if (!w.empty()) {
    emit(code_of(w));
  }
  if (o.end_code) {
    emit(kEnd);
  }
  return out.Bytes();
}

TPDFLZWParms Parms(int early_change, int predictor = 1, int columns = 1) {
  TPDFLZWParms p;
  p.early_change = early_change;
  p.predictor = predictor;
  p.columns = columns;
  return p;
}

std::string Text(std::size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) {
    out += "BT /F1 " + std::to_string(i % 37) + " Tf (line " + std::to_string(i) + ") Tj ET\n";
  }
  out.resize(size);
  return out;
}

TEST(LZWDecodeBytes, RoundTripsWriterOutput) {
  struct Case {
    const char* name;
    std::string data;
    EncodeOptions options;
  };
  const Case cases[] = {
      {"one byte", "A", {}},
      {"KwKwK case", "ABABABABAAAAAAAB", {}},
      {"no leading clear", "TOBEORNOTTOBEORTOBEORNOT", {.leading_clear = false}},
      {"text, widths 9 to 12 and clears", Text(60000), {}},
      {"text, early change off", Text(60000), {.early_change = false}},
      {"random bytes, many clears", PseudoRandomBytes(40000, 3, 256), {}},
      {"random bytes, early change off", PseudoRandomBytes(40000, 4, 256), {.early_change = false}},
      {"long runs: long strings", std::string(20000, 'q') + std::string(9000, 'r'), {}},
      {"table frozen at 4094, no clears",
       PseudoRandomBytes(50000, 5, 4),
       {.clear_when_full = false}},
      {"frozen table, early change off",
       PseudoRandomBytes(50000, 6, 4),
       {.early_change = false, .clear_when_full = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string packed = LzwEncode(c.data, c.options);
    EXPECT_EQ(LZWDecodeBytes(packed, Parms(c.options.early_change ? 1 : 0)), c.data);
  }
}

TEST(LZWDecodeBytes, EarlyChangeIsOnOnlyForOne) {
  const std::string data = Text(5000);
  const std::string on = LzwEncode(data, {.early_change = true});
  const std::string off = LzwEncode(data, {.early_change = false});
  EXPECT_EQ(LZWDecodeBytes(on, TPDFLZWParms{}), data);  // the default is 1
  for (const int value : {0, 2, -1}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(LZWDecodeBytes(off, Parms(value)), data);
    EXPECT_NE(LZWDecodeBytes(on, Parms(value)), data);
  }
}

// Codes that are all single bytes decode to those bytes, so the width each code must have
// can be checked exactly: with early change the 255th code is the first of 10 bits, without
// it the 256th.
TEST(LZWDecodeBytes, EarlyChangeWidensOneCodeSooner) {
  for (const bool early : {true, false}) {
    SCOPED_TRACE(early);
    const int first_wide = early ? 255 : 256;
    std::string expected;
    BitWriter bits;
    for (int i = 1; i <= 300; ++i) {
      const int code = 'a' + i % 26;
      bits.Put(code, i < first_wide ? 9 : 10);
      expected.push_back(static_cast<char>(code));
    }
    bits.Put(kEnd, 10);
    EXPECT_EQ(LZWDecodeBytes(bits.Bytes(), Parms(early ? 1 : 0)), expected);
    EXPECT_NE(LZWDecodeBytes(bits.Bytes(), Parms(early ? 0 : 1)), expected);
  }
}

TEST(LZWDecodeBytes, ClearRestartsWidthAndNumbering) {
  BitWriter bits;
  std::string expected;
  for (int i = 1; i <= 300; ++i) {  // 9 bits up to the 254th code, then 10
    const int code = 'A' + i % 20;
    bits.Put(code, i < 255 ? 9 : 10);
    expected.push_back(static_cast<char>(code));
  }
  bits.Put(kClear, 10);
  // After the clear: 9 bits again, and the second code makes entry 258 = "XY".
  bits.Put('X', 9);
  bits.Put('Y', 9);
  bits.Put(258, 9);
  bits.Put(260, 9);  // not yet in the table: entry 258 plus its own first byte
  bits.Put(kEnd, 9);
  expected += "XYXYXYX";
  EXPECT_EQ(LZWDecodeBytes(bits.Bytes(), Parms(1)), expected);
}

TEST(LZWDecodeBytes, ReadingRules) {
  const auto codes = [](std::initializer_list<std::pair<int, int>> list) {
    BitWriter bits;
    for (const auto& [code, width] : list) {
      bits.Put(code, width);
    }
    return bits.Bytes();
  };
  struct Case {
    const char* name;
    std::string data;
    std::string expected;
  };
  const Case cases[] = {
      {"only the end code", codes({{kEnd, 9}}), ""},
      {"clear then end", codes({{kClear, 9}, {kEnd, 9}}), ""},
      {"nothing after the end code counts", codes({{'a', 9}, {kEnd, 9}, {'b', 9}}), "a"},
      // Without an end code the reader goes on into the zero padding: 8 codes fill 9 bytes
      // exactly, and the padding's first 9 bits are one more code 0.
      {"no end code, byte aligned",
       codes({{'a', 9}, {'b', 9}, {'c', 9}, {'d', 9}, {'e', 9}, {'f', 9}, {'g', 9}, {'h', 9}}),
       std::string("abcdefgh\0", 9)},
      // One code in two bytes: the 7 spare bits and the padding give two more codes 0.
      {"no end code, 7 spare bits", codes({{'a', 9}}), std::string("a\0\0", 3)},
      {"empty data", "", std::string(1, '\0')},
      {"unknown first code outputs nothing", codes({{300, 9}, {'a', 9}, {kEnd, 9}}), "a"},
      // 300 is empty, so unknown 258 becomes an empty entry; known but empty 258 then adds
      // no entry (259 stays empty) yet the numbering moves on: "a" lands in 260.
      {"empty entries", codes({{300, 9}, {258, 9}, {258, 9}, {'a', 9}, {260, 9}, {kEnd, 9}}), "aa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LZWDecodeBytes(c.data, Parms(1)), c.expected);
    EXPECT_EQ(testing::ReferenceLzwDecode(c.data, true, SIZE_MAX), c.expected);
  }
}

// Code streams a writer would never make (unknown codes, empty entries, clears at odd
// places, a full table whose entry 4095 keeps being replaced), all checked against the
// string-per-entry reference.
TEST(LZWDecodeBytes, MatchesReferenceOnArbitraryCodes) {
  std::uint32_t seed = 2024;
  const auto random = [&](std::uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 400; ++round) {
    const bool early = round % 2 == 0;
    std::string data;
    if (round % 5 == 0) {
      // Plain random bytes.
      data.resize(random(600));
      for (char& c : data) {
        c = static_cast<char>(random(256));
      }
    } else {
      // Codes at the widths the reader expects, mostly known ones, so that the table
      // grows, fills up and is cleared.
      BitWriter bits;
      int next = 258;
      int width = 9;
      int threshold = early ? 510 : 511;
      const int count = static_cast<int>(random(round % 7 == 0 ? 9000 : 700));
      const std::uint32_t clear_odds = round % 3 == 0 ? 2000 : 40;
      for (int i = 0; i < count; ++i) {
        int code = 0;
        const std::uint32_t kind = random(clear_odds);
        if (kind == 0) {
          code = kClear;
        } else if (kind < 5) {
          code = static_cast<int>(random(1u << width));  // anything, an end code included
        } else if (kind < clear_odds / 2) {
          code = static_cast<int>(random(256));
        } else {
          code =
              258 + static_cast<int>(random(static_cast<std::uint32_t>(std::max(1, next - 257))));
          code = std::min(code, (1 << width) - 1);
        }
        bits.Put(code, width);
        if (code == kEnd) {
          break;
        }
        if (code == kClear) {
          next = 257;
          width = 9;
          threshold = early ? 510 : 511;
          continue;
        }
        if (i == 0) {
          continue;  // the first code makes no entry
        }
        if (next == threshold && width < 12) {
          ++width;
          threshold = (1 << width) - (early ? 2 : 1);
        }
        if (next < 4095) {
          ++next;
        }
      }
      data = bits.Bytes();
    }
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const std::optional<std::string> reference = testing::ReferenceLzwDecode(data, early, 1 << 20);
    EXPECT_EQ(LZWDecodeBytes(data, Parms(early ? 1 : 0), 1 << 20), reference.value_or(""));
  }
}

TEST(LZWDecodeBytes, FullTableReplacesEntry4095) {
  // 3838 single-byte codes take the next free entry to 4095; code 4095 is then never known
  // and each use appends to itself, so the output grows quadratically.
  BitWriter bits;
  int next = 258;
  for (int i = 0; i < 3838; ++i) {
    const int width = next >= 2047 ? 12 : (next >= 1023 ? 11 : (next >= 511 ? 10 : 9));
    bits.Put('a' + i % 3, i == 0 ? 9 : width);
    if (i > 0 && next < 4095) {
      ++next;
    }
  }
  for (int i = 0; i < 200; ++i) {
    bits.Put(i % 100 == 0 ? 'z' : 4095, 12);  // a known code restarts the growth
  }
  bits.Put(kEnd, 12);
  const std::string data = bits.Bytes();
  const std::optional<std::string> reference = testing::ReferenceLzwDecode(data, true, SIZE_MAX);
  ASSERT_TRUE(reference.has_value());
  EXPECT_GT(reference->size(), 3838u + 5000u);
  EXPECT_EQ(LZWDecodeBytes(data, Parms(1)), *reference);
}

TEST(LZWDecodeBytes, OutputBoundIsInclusive) {
  const std::string data = Text(10000);
  const std::string packed = LzwEncode(data, {});
  EXPECT_EQ(LZWDecodeBytes(packed, Parms(1), data.size()), data);
  EXPECT_EQ(LZWDecodeBytes(packed, Parms(1), data.size() - 1), "");
  EXPECT_EQ(LZWDecodeBytes(LzwEncode("", {}), Parms(1), 0), "");
}

TEST(LZWDecodeBytes, LiveNodeBoundIsInclusive) {
  // Each single-byte code after the first makes one entry, each held by one node.
  for (const std::size_t codes : {101u, 102u}) {
    BitWriter bits;
    std::string expected;
    for (std::size_t i = 0; i < codes; ++i) {
      bits.Put('a' + static_cast<int>(i % 26), 9);
      expected.push_back(static_cast<char>('a' + i % 26));
    }
    bits.Put(kEnd, 9);
    TPDFLZWDecompressor decompressor(true, 100);
    const std::optional<std::string> out = decompressor.Decode(bits.Bytes(), SIZE_MAX);
    if (codes == 101) {
      EXPECT_EQ(out, expected);
    } else {
      EXPECT_FALSE(out.has_value());
    }
  }
}

TEST(LZWDecodeBytes, PredictorTwoUndoesDifferencesPerRow) {
  const std::string raw =
      "\x10\x20\x30\x05\x06\x07\xff\x01";  // rows of 3: 10 20 30 | 5 6 7 | ff 01
  // Differences within each row of 3 bytes.
  const std::string diff = "\x10\x10\x10\x05\x01\x01\xff\x02";
  const std::string packed = LzwEncode(diff, {});
  struct Case {
    const char* name;
    TPDFLZWParms parms;
    std::string expected;
  };
  const Case cases[] = {
      {"columns 3", Parms(1, 2, 3), raw},
      {"columns 1: nothing to add", Parms(1, 2, 1), diff},
      {"columns 0: unchanged", Parms(1, 2, 0), diff},
      {"negative columns: unchanged", Parms(1, 2, -3), diff},
      {"one row longer than the data", Parms(1, 2, 1000), "\x10\x20\x30\x35\x36\x37\x36\x38"},
      {"predictor 1", Parms(1, 1, 3), diff},
      {"PNG predictors are not undone", Parms(1, 12, 3), diff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LZWDecodeBytes(packed, c.parms), c.expected);
  }
}

}  // namespace
}  // namespace kelvorn
