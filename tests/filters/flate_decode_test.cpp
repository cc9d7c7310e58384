/*
 * Tests the Flate decoder against data that zlib itself compressed. Whole streams must come back
 * unchanged, and damaged ones must give an empty string. An output bound must be honoured:
 * FlateDecodeBytes can report going over it, and FlateDecodePrefix returns the leading part
 * instead. detail::InflateInPieces feeds the same data a few bytes at a time, and DecodeLimitFor
 * sets the default bound from the input size. The last part undoes PNG and TIFF predictors row by
 * row, checked against a local PNG row filter and against hand-built rows.
 */
#include "filters/flate_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "filters/decode_limit.h"
#include "support/bytes.h"
#include "support/pdf_builder.h"

namespace kelvorn {
namespace {

using testing::Bytes;
using testing::PseudoRandomBytes;

// zlib data at zlib's default level, as most writers leave it.
std::string Compress(const std::string& plain, int level = Z_DEFAULT_COMPRESSION) {
  return testing::Deflate(plain, level);
}

// Deterministic bytes that compress somewhat, like content-stream text.
std::string SampleText(std::size_t size) {
  // A fixed linear congruential sequence picks the words, so each size gives the same text on
  // every run.
  static const char* const kWords[] = {"BT ",  "/F1 ", "12 ", "Tf ", "(Kelvorn) ", "Tj ",
                                       "ET\n", "0.5 ", "0 ",  "1 ",  "re ",        "f\n"};
  std::string out;
  std::uint32_t state = 12345;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    out += kWords[(state >> 16) % 12];
  }
  // Cutting the last word makes the length exact even when a word overshoots size.
  out.resize(size);
  return out;
}

// --- Plain inflation -------------------------------------------------------------------

TEST(FlateDecodeBytes, InflatesWhatZlibCompressed) {
  struct Case {
    const char* name;
    std::string plain;
    int level;
  };
  // Level Z_NO_COMPRESSION writes stored blocks, which hold at most 65535 bytes each, so 70000
  // bytes need more than one block.
  const Case cases[] = {
      {"empty content", "", Z_DEFAULT_COMPRESSION},
      {"short text", "BT /F1 12 Tf (Hello) Tj ET", Z_DEFAULT_COMPRESSION},
      {"bytes with NUL", std::string("\0\x01\xff\0\x80", 5), Z_DEFAULT_COMPRESSION},
      {"stored blocks", SampleText(70000), Z_NO_COMPRESSION},
      {"text, best compression", SampleText(200000), Z_BEST_COMPRESSION},
      // About 1000:1, so the output buffer has to grow many times past its first size.
      {"one repeated byte", std::string(3 << 20, 'x'), Z_DEFAULT_COMPRESSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FlateDecodeBytes(Compress(c.plain, c.level)), c.plain);
  }
}

TEST(FlateDecodeBytes, IgnoresBytesAfterTheStreamEnd) {
  const std::string plain = SampleText(3000);
  // Trailing bytes after the zlib checksum, as a PDF stream may hold before endstream, are not
  // counted as damage.
  EXPECT_EQ(FlateDecodeBytes(Compress(plain) + "\r\nendstream"), plain);
}

TEST(FlateDecodeBytes, BrokenDataGivesEmpty) {
  const std::string good = Compress(SampleText(5000));
  std::string bad_checksum = good;
  // Flipping the lowest bit of the last byte breaks the Adler-32 checksum at the end of the data.
  bad_checksum.back() = static_cast<char>(bad_checksum.back() ^ 0x01);
  std::string bad_block_type = Compress("abc");
  // Byte 2 is the first deflate byte after the two-byte zlib header, and its bits 1 and 2 hold the
  // block type.
  bad_block_type[2] = static_cast<char>(bad_block_type[2] | 0x06);  // BTYPE 11: reserved
  std::string preset_dictionary = good;
  preset_dictionary[1] = 0x20;  // FDICT set, and 0x7820 is a multiple of 31 as required
  ASSERT_EQ(0x7820 % 31, 0);

  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {
      {"empty input", ""},
      {"not zlib at all", "BT /F1 12 Tf ET"},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"checksum missing", good.substr(0, good.size() - 4)},
      {"last checksum byte missing", good.substr(0, good.size() - 1)},
      {"checksum wrong", bad_checksum},
      {"reserved block type", bad_block_type},
      {"preset dictionary requested", preset_dictionary},
      {"header only", good.substr(0, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every kind of damage gives an empty string, the same as valid empty content, so callers
    // never get partial output from a broken stream.
    EXPECT_EQ(FlateDecodeBytes(c.data), "");
  }
}

// Data ended by a sync flush has no final block and no checksum: what its blocks hold is
// the content. A cut inside a block is still corrupt.
TEST(FlateDecodeBytes, SyncFlushedDataWithoutFinalBlockDecodes) {
  const std::string plain = SampleText(3000);
  const std::string flushed = testing::DeflateSyncFlushed(plain);
  // A sync flush ends with an empty stored block, whose last four bytes are 00 00 FF FF.
  ASSERT_EQ(flushed.substr(flushed.size() - 4), std::string("\0\0\xff\xff", 4));
  for (const std::size_t piece : {1u, 7u, 4096u}) {
    SCOPED_TRACE(piece);
    // The second argument is the output bound and the third is how many input bytes are passed per
    // call. A bound one byte short and data cut in half both give empty results, whatever the
    // piece size.
    EXPECT_EQ(detail::InflateInPieces(flushed, plain.size(), piece), plain);
    EXPECT_EQ(detail::InflateInPieces(flushed, plain.size() - 1, piece), "");
    EXPECT_EQ(detail::InflateInPieces(flushed.substr(0, flushed.size() / 2), plain.size(), piece),
              "");
  }
  // The public entry point accepts the flushed data as well.
  EXPECT_EQ(FlateDecodeBytes(flushed), plain);
}

TEST(FlateDecodeBytes, SmallPiecesGiveTheSameResult) {
  // Text followed by 50000 zero bytes mixes literals with long back-references.
  const std::string plain = SampleText(20000) + std::string(50000, '\0');
  const std::string packed = Compress(plain);
  // Cutting 3 bytes leaves only part of the checksum, which must fail just like a cut block.
  const std::string truncated = packed.substr(0, packed.size() - 3);
  for (const std::size_t piece : {1u, 2u, 7u, 255u, 4096u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(detail::InflateInPieces(packed, plain.size(), piece), plain);
    EXPECT_EQ(detail::InflateInPieces(packed, plain.size() - 1, piece), "");
    EXPECT_EQ(detail::InflateInPieces(truncated, plain.size(), piece), "");
  }
}

TEST(FlateDecodeBytes, OutputBoundIsInclusive) {
  // A bound equal to the output size is enough, and one byte less gives an empty result. The sizes
  // include 0 and values on both sides of 256.
  for (const std::size_t size : {0u, 1u, 255u, 256u, 257u, 100000u}) {
    SCOPED_TRACE(size);
    const std::string plain = SampleText(size);
    const std::string packed = Compress(plain);
    EXPECT_EQ(FlateDecodeBytes(packed, size), plain);
    EXPECT_EQ(FlateDecodeBytes(packed, size + 1), plain);
    if (size > 0) {
      EXPECT_EQ(FlateDecodeBytes(packed, size - 1), "");
    }
  }
}

// A caller with a budget tells "too large" from "damaged"; a caller that shows a part gets
// the first bytes and never more.
TEST(FlateDecodeBytes, OverLimitAndPrefix) {
  const std::string plain = SampleText(100000);
  const std::string packed = Compress(plain);
  const struct {
    const char* name;
    std::size_t max_output;
    bool over_limit;
  } cases[] = {
      {"fits exactly", 100000, false},
      {"fits with room", 200000, false},
      {"one byte past the bound", 99999, true},
      {"far past the bound", 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each flag starts at the opposite of its expected value, so a call that never writes the flag
    // fails the check.
    bool over_limit = !c.over_limit;
    const std::string whole = FlateDecodeBytes(packed, c.max_output, &over_limit);
    EXPECT_EQ(over_limit, c.over_limit);
    // Over the bound, FlateDecodeBytes returns nothing, while FlateDecodePrefix returns the first
    // max_output bytes and sets cut.
    EXPECT_TRUE(whole == (c.over_limit ? std::string() : plain));
    bool cut = !c.over_limit;
    const std::string prefix = FlateDecodePrefix(packed, c.max_output, &cut);
    EXPECT_EQ(cut, c.over_limit);
    EXPECT_TRUE(prefix == plain.substr(0, c.max_output)) << prefix.size();
  }
  // Damaged data is no "too large".
  bool over_limit = true;
  // Two header bytes followed by FF bytes are damaged data, and the flag, preset to true, must
  // come back false.
  EXPECT_EQ(FlateDecodeBytes(packed.substr(0, 2) + "\xFF\xFF\xFF", 100000, &over_limit), "");
  EXPECT_FALSE(over_limit);
}

// Growing its buffer up to the bound, the inflater never holds room for more than the
// bound (plus the byte that detects one byte more).
TEST(FlateDecodeBytes, BufferStaysWithinTheBound) {
  const std::string plain(3 << 20, 'x');
  const std::string packed = Compress(plain);
  // The bounds are exactly 3 MiB and 1000 bytes more. In both cases the result's capacity stays at
  // most bound + 1, so a bound larger than the data does not inflate the buffer to the bound.
  for (const std::size_t bound : {std::size_t{3} << 20, (std::size_t{3} << 20) + 1000}) {
    SCOPED_TRACE(bound);
    const std::string out = FlateDecodeBytes(packed, bound);
    ASSERT_EQ(out, plain);
    EXPECT_LE(out.capacity(), bound + 1);
  }
}

TEST(DecodeLimit, FloorRatioAndCeiling) {
  EXPECT_EQ(DecodeLimitFor(0), kDecodeLimitFloor);
  // DecodeLimitFor gives the floor up to knee input bytes and grows by ratio for each byte past
  // the knee: knee + 1 gives floor + ratio. It is capped at the ceiling, and SIZE_MAX reaches the
  // ceiling without wrapping around.
  const std::size_t knee = kDecodeLimitFloor / kDecodeLimitRatio;
  EXPECT_EQ(DecodeLimitFor(knee), kDecodeLimitFloor);
  EXPECT_EQ(DecodeLimitFor(knee + 1), kDecodeLimitFloor + kDecodeLimitRatio);
  EXPECT_EQ(DecodeLimitFor(kDecodeLimitCeiling / kDecodeLimitRatio), kDecodeLimitCeiling);
  EXPECT_EQ(DecodeLimitFor(SIZE_MAX), kDecodeLimitCeiling);  // no overflow
  // Deflate's best ratio stays below the bound: 64 MiB of one byte inflates.
  EXPECT_EQ(FlateDecodeBytes(Compress(std::string(kDecodeLimitFloor, 'a'))).size(),
            kDecodeLimitFloor);
}

// --- Predictors --------------------------------------------------------------------------

TPDFFlateParms Parms(int predictor, int colors, int bits, int columns) {
  TPDFFlateParms p;
  p.predictor = predictor;
  p.colors = colors;
  p.bits_per_component = bits;
  p.columns = columns;
  return p;
}

TEST(FlateDecodePredicted, DefaultsAreOneOneEightOne) {
  const TPDFFlateParms p;
  EXPECT_EQ(p.predictor, 1);
  EXPECT_EQ(p.colors, 1);
  EXPECT_EQ(p.bits_per_component, 8);
  EXPECT_EQ(p.columns, 1);
  // early_change also defaults to 1, together with the four row parameters.
  EXPECT_EQ(p.early_change, 1);
}

// Filters raw rows the way a PNG writer does (PNG, ISO/IEC 15948, 9.2), one type per row;
// types outside 0..4 leave the row as it is.
std::string PngFilter(const std::string& raw, std::size_t row, std::size_t pixel,
                      const std::vector<int>& types) {
  std::string out;
  // Reads byte i of raw row r as an unsigned value from 0 to 255.
  const auto at = [&](std::size_t r, std::size_t i) -> int {
    return static_cast<unsigned char>(raw[r * row + i]);
  };
  // Writes one type byte and one filtered row for each raw row. Callers pass eleven whole rows, so
  // no row is partial.
  for (std::size_t r = 0; r * row < raw.size(); ++r) {
    // The list of types repeats cyclically over the rows.
    const int type = types[r % types.size()];
    out.push_back(static_cast<char>(type));
    for (std::size_t i = 0; i < row; ++i) {
      // Bytes before the first pixel, and the row above the first row, count as 0, as PNG
      // requires.
      const int left = i >= pixel ? at(r, i - pixel) : 0;
      const int up = r > 0 ? at(r - 1, i) : 0;
      const int up_left = r > 0 && i >= pixel ? at(r - 1, i - pixel) : 0;
      int predicted = 0;
      switch (type) {
        case 1:
          predicted = left;
          break;
        case 2:
          predicted = up;
          break;
        case 3:
          // The average is computed in int, so 255 + 255 halves to 255 with no 8-bit wrap.
          predicted = (left + up) / 2;
          break;
        case 4: {
          const int p = left + up - up_left;
          const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - up_left);
          // Ties go to left first, then to up, in PNG's order.
          predicted = pa <= pb && pa <= pc ? left : (pb <= pc ? up : up_left);
          break;
        }
        default:
          break;
      }
      // The difference is stored modulo 256.
      out.push_back(static_cast<char>((at(r, i) - predicted) & 0xFF));
    }
  }
  return out;
}

TEST(FlateDecodePredicted, PngRowsRoundTrip) {
  struct Case {
    const char* name;
    int colors, bits, columns;
    // row is columns × colors × bits rounded up to whole bytes: 10 one-bit columns give 2 bytes,
    // and 5 columns of three 4-bit components give 60 bits, so 8 bytes. pixel is the pixel's bytes
    // with a minimum of 1, so 16-bit gray gives 2 and 2-bit rgb gives 1.
    std::size_t row, pixel;  // bytes per row and the filter distance they imply
    std::vector<int> types;
    int predictor;
  };
  // Predictors 10 to 15 are all used. Each one decodes by the type byte of every row, not by the
  // predictor number.
  const Case cases[] = {
      {"gray, every type in turn", 1, 8, 7, 7, 1, {0, 1, 2, 3, 4}, 12},
      {"rgb: distance 3", 3, 8, 5, 15, 3, {1, 3, 4, 2, 4, 3}, 15},
      {"16-bit gray: distance 2", 1, 16, 6, 12, 2, {4, 1, 3}, 10},
      {"three 4-bit components: distance 2", 3, 4, 5, 8, 2, {1, 4, 3}, 13},
      {"1-bit, 10 columns: row of 2", 1, 1, 10, 2, 1, {2, 4, 1}, 11},
      {"2-bit rgb: distance 1", 3, 2, 3, 3, 1, {3, 4}, 14},
      {"unknown types taken as none", 1, 8, 4, 4, 1, {5, 2, 255, 1}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Eleven rows of pseudo-random bytes from seed 7.
    const std::string raw = PseudoRandomBytes(c.row * 11, 7);
    const std::string filtered = PngFilter(raw, c.row, c.pixel, c.types);
    EXPECT_EQ(
        FlateDecodePredicted(Compress(filtered), Parms(c.predictor, c.colors, c.bits, c.columns)),
        raw);
  }
}

TEST(FlateDecodePredicted, PngRowsByHand) {
  struct Case {
    const char* name;
    std::string filtered;
    int colors, columns;
    std::string expected;
  };
  const Case cases[] = {
      {"none then up, wrapping", Bytes({0, 250, 2, 3, 2, 10, 254, 1}), 1, 3,
       Bytes({250, 2, 3, 4, 0, 4})},
      {"sub keeps the first pixel", Bytes({1, 10, 20, 5, 5}), 2, 2, Bytes({10, 20, 15, 25})},
      {"up on the first row copies", Bytes({2, 7, 8}), 1, 2, Bytes({7, 8})},
      {"average with no row above halves left", Bytes({3, 100, 10, 10}), 1, 3,
       Bytes({100, 60, 40})},
      // (255 + 255) / 2 is 255, not the 127 of an 8-bit sum.
      {"average without overflow", Bytes({0, 255, 255, 3, 128, 1}), 1, 2,
       Bytes({255, 255, 255, 0})},
      // Row 2, byte 1: left 0, up 2, up-left 0 -> up, 255 + 2 = 1. Byte 2: left 1, up 4,
      // up-left 2 -> p = 3, distances 2, 1, 1: up wins its tie with up-left.
      {"paeth with a tie", Bytes({0, 2, 4, 4, 255, 3}), 1, 2, Bytes({2, 4, 1, 7})},
      // Columns 5: rows of 6 bytes give rows of 5; the 3 bytes after the last row go.
      {"trailing partial row dropped", Bytes({0, 1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 2, 1, 1}), 1, 5,
       Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FlateDecodePredicted(Compress(c.filtered), Parms(12, c.colors, 8, c.columns)),
              c.expected);
  }
}

TEST(FlateDecodePredicted, RowParametersAndPredictorRanges) {
  const std::string plain = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  const std::string packed = Compress(plain);
  // INT32_MAX for colors, bits and columns makes their product overflow int.
  constexpr int kBig = INT32_MAX;
  struct Case {
    const char* name;
    TPDFFlateParms parms;
    std::string expected;
  };
  // Predictor 1, 0 or a negative value leaves the data as it is. Predictors 2 to 9 only cut the
  // data to whole rows. Zero or negative row parameters leave TIFF data whole, but an overflowing
  // product gives no row at all. For PNG, a row plus its type byte that exceeds the 13 bytes, or
  // any invalid parameter, gives an empty result.
  const Case cases[] = {
      {"predictor 1: unchanged", Parms(1, 3, 8, 5), plain},
      {"predictor 0: unchanged", Parms(0, 1, 8, 1), plain},
      {"negative predictor: unchanged", Parms(-12, 1, 8, 4), plain},
      // TIFF predictor with Flate: whole rows kept, differences not undone.
      {"tiff, rows of 5", Parms(2, 1, 8, 5), plain.substr(0, 10)},
      {"tiff, rows of 6 (rgb x 2)", Parms(2, 3, 8, 2), plain.substr(0, 12)},
      {"tiff, 4-bit x 3 columns: rows of 2", Parms(2, 1, 4, 3), plain.substr(0, 12)},
      {"predictor 9 cuts like 2", Parms(9, 1, 8, 4), plain.substr(0, 12)},
      {"tiff, row longer than the data", Parms(2, 1, 8, 14), ""},
      {"tiff, columns 0: unchanged", Parms(2, 1, 8, 0), plain},
      {"tiff, negative colors: unchanged", Parms(2, -3, 8, 4), plain},
      {"tiff, bits 0: unchanged", Parms(2, 1, 0, 4), plain},
      {"tiff, product overflows: no whole row", Parms(2, kBig, kBig, kBig), ""},
      {"png, columns 0: rows of nothing", Parms(12, 1, 8, 0), ""},
      {"png, negative bits", Parms(12, 1, -8, 3), ""},
      {"png, row as long as the data", Parms(12, 1, 8, 13), ""},
      {"png, product overflows", Parms(12, kBig, kBig, kBig), ""},
      {"png, huge pixel, one row", Parms(12, kBig, 8, 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FlateDecodePredicted(packed, c.parms), c.expected);
  }
}

TEST(FlateDecodePredicted, BrokenDataAndBoundGiveEmpty) {
  const std::string filtered = Bytes({2, 1, 2, 2, 1, 1});
  const std::string packed = Compress(filtered);
  // Cutting two bytes from the end breaks the checksum.
  EXPECT_EQ(FlateDecodePredicted(packed.substr(0, packed.size() - 2), Parms(12, 1, 8, 2)), "");
  // The bound counts the inflated bytes, type bytes included.
  EXPECT_EQ(FlateDecodePredicted(packed, Parms(12, 1, 8, 2), 6), Bytes({1, 2, 2, 3}));
  EXPECT_EQ(FlateDecodePredicted(packed, Parms(12, 1, 8, 2), 5), "");
}

}  // namespace
}  // namespace kelvorn
