// Byte strings: the engine's one representation of PDF data.
//
// File contents, object text, names, string values, stream data, passwords and keys are
// all byte strings (std::string, which may hold NUL bytes) and views of them
// (std::string_view). Text shown to people is UTF-16 (std::u16string). The helpers below
// count positions from 1 the way the engine's algorithms describe them; 0 means "absent".
//
// Who uses them: the parser and the document read hexadecimal digits with HexDigitValue, and
// the number text trims with TrimBytes. PosBytes, CopyBytes, UpperBytes and WidenBytes are on
// no product path today and only their tests call them: they complete the set of helpers the
// engine's algorithms are written with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvorn {

// Position (from 1) of the first occurrence of needle in haystack; 0 when absent or when
// either is empty.
std::size_t PosBytes(std::string_view needle, std::string_view haystack);

// At most count bytes from position from (1-based), clipped to the text; empty when from is
// past the end or below 1.
std::string CopyBytes(std::string_view text, std::ptrdiff_t from, std::ptrdiff_t count);

// The text without leading and trailing characters of code 32 or less (space and every
// control character): the one trim of what people type, for bytes (UTF-8 included, whose
// sequences never hold such bytes) and UTF-16 text alike.
std::string_view TrimBytes(std::string_view text);
std::u16string_view TrimText(std::u16string_view text);

// a..z mapped to A..Z; every other byte unchanged.
std::string UpperBytes(std::string_view text);

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1.
constexpr int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// One UTF-16 code unit per byte, equal to the byte's value (Latin-1 widening).
std::u16string WidenBytes(std::string_view text);

}  // namespace kelvorn
