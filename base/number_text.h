// Number text: how the engine writes numbers into PDF files and reads them back.
//
// None of these depends on the C locale: the decimal separator is always ".". Their exact
// rules decide, byte for byte, how numbers look in a written file. IntToHexText is on no
// product path today (only its tests call it); the rest serve the parser and the writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvorn {

// Decimal text, "-" for negatives, no padding.
std::string IntToText(std::int64_t value);

// Uppercase hexadecimal of the value taken as unsigned 32 bits, left-padded with "0".
std::string IntToHexText(std::uint32_t value, int digits);

// A decimal integer with an optional sign, or hexadecimal digits after a "$"; the default
// when the text is not such an integer or does not fit.
std::int32_t TextToIntDef(std::string_view text, std::int32_t fallback);
std::int64_t TextToInt64Def(std::string_view text, std::int64_t fallback);

// True when the trimmed text holds only digits, at most one ".", and "-" only first.
bool IsNumberText(std::string_view text);

// The PDF reader's number conversion: 0 for text that fails IsNumberText; every digit is
// used and the result is the double nearest the text.
double TextToReal(std::string_view text);

// Fixed-point text with truncated (never rounded) decimals, left-padded with "0" to
// min_width. Values that need scientific notation format as zero.
std::string FormatFixed(double value, int min_width, int decimals);

// The shortest plain decimal text (no exponent: PDF has none) that reads back as exactly
// the value: 0.000008, 100.99999, 612. Used for every number the writer emits, read from
// a file or computed, so rewriting a file never changes a value. Non-finite values, which
// no PDF number can hold, write as 0.
std::string FormatExactNumber(double value);

}  // namespace kelvorn
