/*
 * Tests the PDFDocEncoding table in both directions. PdfDocUnitOf maps each byte to a UTF-16 unit,
 * and PdfDocByteOf maps a unit back to a byte, or to -1 when no byte stands for it. The expected
 * byte-to-unit table is identity apart from the listed exceptions. The reverse direction is
 * checked against named cases and then against a search of that table for each of the 65,536
 * units.
 */
#include "base/pdf_doc_encoding.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvorn {
namespace {

// Bytes whose unit differs from their own value (ISO 32000-1, Annex D.2; undefined bytes read
// as U+FFFD, 0x16 as U+0017).
const std::map<int, char16_t>& Exceptions() {
  static const std::map<int, char16_t> exceptions = {
      {0x16, 0x0017}, {0x18, 0x02D8}, {0x19, 0x02C7}, {0x1A, 0x02C6}, {0x1B, 0x02D9},
      {0x1C, 0x02DD}, {0x1D, 0x02DB}, {0x1E, 0x02DA}, {0x1F, 0x02DC}, {0x7F, 0xFFFD},
      {0x80, 0x2022}, {0x81, 0x2020}, {0x82, 0x2021}, {0x83, 0x2026}, {0x84, 0x2014},
      {0x85, 0x2013}, {0x86, 0x0192}, {0x87, 0x2044}, {0x88, 0x2039}, {0x89, 0x203A},
      {0x8A, 0x2212}, {0x8B, 0x2030}, {0x8C, 0x201E}, {0x8D, 0x201C}, {0x8E, 0x201D},
      {0x8F, 0x2018}, {0x90, 0x2019}, {0x91, 0x201A}, {0x92, 0x2122}, {0x93, 0xFB01},
      {0x94, 0xFB02}, {0x95, 0x0141}, {0x96, 0x0152}, {0x97, 0x0160}, {0x98, 0x0178},
      {0x99, 0x017D}, {0x9A, 0x0131}, {0x9B, 0x0142}, {0x9C, 0x0153}, {0x9D, 0x0161},
      {0x9E, 0x017E}, {0x9F, 0xFFFD}, {0xA0, 0x20AC}, {0xAD, 0xFFFD},
  };
  return exceptions;
}

TEST(PdfDocEncoding, TableMatchesTheStandard) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto found = Exceptions().find(byte);
    // A byte missing from the exception list stands for the unit with its own value.
    const char16_t expected =
        found == Exceptions().end() ? static_cast<char16_t>(byte) : found->second;
    EXPECT_EQ(PdfDocUnitOf(static_cast<std::uint8_t>(byte)), expected) << "byte " << byte;
  }
}

TEST(PdfDocEncoding, ByteOfNamedUnits) {
  const struct {
    const char* name;
    char16_t unit;
    int byte;
  } cases[] = {
      {"ASCII letter", u'A', 0x41},
      {"NUL", 0x0000, 0x00},
      {"U+0017 prefers its own byte over 0x16", 0x0017, 0x17},
      {"U+0016 has no byte", 0x0016, -1},
      {"replacement character: lowest of 7F, 9F, AD", 0xFFFD, 0x7F},
      {"en dash", 0x2013, 0x85},
      {"euro sign", 0x20AC, 0xA0},
      {"bullet", 0x2022, 0x80},
      {"L with stroke", 0x0141, 0x95},
      {"z caron (last remapped)", 0x017E, 0x9E},
      {"U+0080 is not byte 0x80", 0x0080, -1},
      {"U+00A0 is not byte 0xA0", 0x00A0, -1},
      {"U+00AD is not byte 0xAD", 0x00AD, -1},
      {"U+00FF", 0x00FF, 0xFF},
      {"high byte not ignored", 0x4141, -1},
      {"Greek alpha", 0x03B1, -1},
      {"byte-order mark", 0xFEFF, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PdfDocByteOf(c.unit), c.byte) << c.name;
  }
}

TEST(PdfDocEncoding, ByteOfAgreesWithASearchOfTheTableForEveryUnit) {
  // The lowest byte standing for each unit, found by walking the table.
  std::map<char16_t, int> lowest;
  // Walking from 255 down to 0 lets each lower byte overwrite the higher ones, so each unit ends
  // up with its lowest byte; 0xFFFD, for example, keeps 0x7F over 0x9F and 0xAD.
  for (int b = 255; b >= 0; --b) {
    lowest[PdfDocUnitOf(static_cast<std::uint8_t>(b))] = b;
  }
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const auto unit = static_cast<char16_t>(u);
    int expected = -1;
    // A unit's own low byte wins first when that byte maps back to the unit, which is why U+0017
    // gives 0x17 rather than the lower 0x16. Comparing the whole unit keeps 0x4141 from matching
    // byte 0x41.
    if (PdfDocUnitOf(static_cast<std::uint8_t>(u & 0xFF)) == unit) {
      expected = static_cast<int>(u & 0xFF);
    } else if (const auto found = lowest.find(unit); found != lowest.end()) {
      expected = found->second;
    }
    // ASSERT stops at the first mismatch rather than reporting up to 65,536 failures.
    ASSERT_EQ(PdfDocByteOf(unit), expected) << "unit " << u;
  }
}

}  // namespace
}  // namespace kelvorn
