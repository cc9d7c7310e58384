#include "base/pdf_doc_encoding.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace kelvorn {

namespace {

struct Remap {
  std::uint8_t byte;
  char16_t unit;
};

// The bytes that do not stand for the unit of their own value (ISO 32000-1, Table D.2, with
// the undefined bytes read as U+FFFD and 0x16 read as U+0017).
constexpr Remap kRemapped[] = {
    {0x16, 0x0017}, {0x18, 0x02D8}, {0x19, 0x02C7}, {0x1A, 0x02C6}, {0x1B, 0x02D9}, {0x1C, 0x02DD},
    {0x1D, 0x02DB}, {0x1E, 0x02DA}, {0x1F, 0x02DC}, {0x7F, 0xFFFD}, {0x80, 0x2022}, {0x81, 0x2020},
    {0x82, 0x2021}, {0x83, 0x2026}, {0x84, 0x2014}, {0x85, 0x2013}, {0x86, 0x0192}, {0x87, 0x2044},
    {0x88, 0x2039}, {0x89, 0x203A}, {0x8A, 0x2212}, {0x8B, 0x2030}, {0x8C, 0x201E}, {0x8D, 0x201C},
    {0x8E, 0x201D}, {0x8F, 0x2018}, {0x90, 0x2019}, {0x91, 0x201A}, {0x92, 0x2122}, {0x93, 0xFB01},
    {0x94, 0xFB02}, {0x95, 0x0141}, {0x96, 0x0152}, {0x97, 0x0160}, {0x98, 0x0178}, {0x99, 0x017D},
    {0x9A, 0x0131}, {0x9B, 0x0142}, {0x9C, 0x0153}, {0x9D, 0x0161}, {0x9E, 0x017E}, {0x9F, 0xFFFD},
    {0xA0, 0x20AC}, {0xAD, 0xFFFD},
};
constexpr std::size_t kRemappedCount = std::size(kRemapped);

constexpr std::array<char16_t, 256> MakeTable() {
  std::array<char16_t, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b] = static_cast<char16_t>(b);
  }
  for (const Remap& r : kRemapped) {
    table[r.byte] = r.unit;
  }
  return table;
}

constexpr std::array<char16_t, 256> kTable = MakeTable();

// Reverse lookup for the units that the identity part of the table cannot give: every unit
// that some remapped byte stands for, with the lowest such byte, sorted by unit. The identity
// entries need no lookup: unit u < 0x100 is found through its own low byte or not at all.
struct Reverse {
  std::array<Remap, kRemappedCount> entries{};
  std::size_t count = 0;
};

constexpr Reverse MakeReverse() {
  Reverse reverse;
  for (std::size_t b = 0; b < kTable.size(); ++b) {
    if (kTable[b] == b) {
      continue;
    }
    bool seen = false;
    for (std::size_t i = 0; i < reverse.count; ++i) {
      seen = seen || reverse.entries[i].unit == kTable[b];
    }
    if (!seen) {
      // Bytes are visited in rising order, so the first byte kept for a unit is the lowest.
      reverse.entries[reverse.count++] = Remap{static_cast<std::uint8_t>(b), kTable[b]};
    }
  }
  std::sort(reverse.entries.begin(), reverse.entries.begin() + reverse.count,
            [](const Remap& a, const Remap& c) { return a.unit < c.unit; });
  return reverse;
}

constexpr Reverse kReverse = MakeReverse();

constexpr int LookUpByte(char16_t unit) {
  if (kTable[unit & 0xFFu] == unit) {
    return unit & 0xFF;
  }
  const Remap* begin = kReverse.entries.data();
  const Remap* end = begin + kReverse.count;
  const Remap* found = std::lower_bound(
      begin, end, unit, [](const Remap& entry, char16_t wanted) { return entry.unit < wanted; });
  return found != end && found->unit == unit ? found->byte : -1;
}

static_assert(kTable[0x41] == u'A' && kTable[0x16] == 0x0017 && kTable[0xA0] == 0x20AC);
static_assert(kReverse.count == kRemappedCount - 2, "U+FFFD stands for three bytes");
static_assert(LookUpByte(0xFFFD) == 0x7F && LookUpByte(0x0017) == 0x17 && LookUpByte(0x0016) == -1);

}  // namespace

char16_t PdfDocUnitOf(std::uint8_t byte) { return kTable[byte]; }

int PdfDocByteOf(char16_t unit) { return LookUpByte(unit); }

}  // namespace kelvorn
