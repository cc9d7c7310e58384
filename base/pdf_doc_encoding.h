// PDFDocEncoding: the single-byte encoding of PDF text strings (ISO 32000-1, Annex D.2).
//
// Each byte stands for one UTF-16 code unit. Most bytes stand for the unit of the same value;
// the exceptions are the spacing accents in 0x18..0x1F, typographic punctuation and a few
// letters in 0x80..0x9E, the euro sign at 0xA0, 0x16 (read as U+0017) and the undefined
// bytes 0x7F, 0x9F and 0xAD (read as U+FFFD). The table is a compile-time constant.
#pragma once

#include <cstdint>

namespace kelvorn {

// The code unit that byte stands for.
char16_t PdfDocUnitOf(std::uint8_t byte);

// The byte that stands for unit: unit's low byte when that byte stands for it, otherwise the
// lowest byte that does, otherwise -1 (the unit cannot be written in PDFDocEncoding).
// Constant time.
int PdfDocByteOf(char16_t unit);

}  // namespace kelvorn
