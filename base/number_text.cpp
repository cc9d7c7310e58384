#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "base/byte_string.h"

namespace kelvorn {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses a signed decimal or "$"-prefixed hexadecimal integer into the range
// [min_value, max_value]; false for anything else or on overflow.
bool ParseInteger(std::string_view text, std::int64_t min_value, std::int64_t max_value,
                  std::int64_t& out) {
  if (text.empty()) {
    return false;
  }
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  if (i >= text.size()) {
    return false;
  }
  // Accumulate as a negative number so that the most negative value is representable.
  const std::uint64_t base = hex ? 16 : 10;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(-(min_value + 1)) + 1
                                       : static_cast<std::uint64_t>(max_value);
  for (; i < text.size(); ++i) {
    const int digit = hex ? HexDigitValue(static_cast<unsigned char>(text[i]))
                          : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) {
      return false;
    }
    if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / base) {
      // Hexadecimal text may spell the full unsigned width (Delphi's "$FFFFFFFF" is -1).
      if (!hex) {
        return false;
      }
      const std::uint64_t unsigned_limit =
          max_value == std::numeric_limits<std::int32_t>::max() ? 0xFFFFFFFFull : ~0ull;
      if (magnitude > (unsigned_limit - static_cast<std::uint64_t>(digit)) / base) {
        return false;
      }
    }
    magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
  }
  if (hex && magnitude > limit) {
    // Wraps to the negative half, as a two's complement hexadecimal literal does.
    const std::int64_t wrapped =
        max_value == std::numeric_limits<std::int32_t>::max()
            ? static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude))
            : static_cast<std::int64_t>(magnitude);
    out = negative ? -wrapped : wrapped;
    return true;
  }
  if (negative) {
    out = magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
  } else {
    out = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

}  // namespace

std::string IntToText(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string IntToHexText(std::uint32_t value, int digits) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  std::string text(buffer, result.ptr);
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (digits > 0 && text.size() < static_cast<std::size_t>(digits)) {
    std::string padded(static_cast<std::size_t>(digits) - text.size(), '0');
    return padded + text;
  }
  return text;
}

std::int32_t TextToIntDef(std::string_view text, std::int32_t fallback) {
  std::int64_t value = 0;
  if (!ParseInteger(text, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), value)) {
    return fallback;
  }
  return static_cast<std::int32_t>(value);
}

std::int64_t TextToInt64Def(std::string_view text, std::int64_t fallback) {
  std::int64_t value = 0;
  if (!ParseInteger(text, std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::int64_t>::max(), value)) {
    return fallback;
  }
  return value;
}

bool IsNumberText(std::string_view text) {
  text = TrimBytes(text);
  const std::size_t minus = text.find('-');
  if (minus != std::string_view::npos && minus != 0) {
    return false;
  }
  bool point = false;
  for (const char c : text) {
    if (c == '.') {
      if (point) {
        return false;
      }
      point = true;
    } else if (!IsDigit(c) && c != '-') {
      return false;
    }
  }
  return true;
}

double TextToReal(std::string_view text) {
  if (!IsNumberText(text)) {
    return 0.0;
  }
  text = TrimBytes(text);
  // Every digit counts: a number read from a file and written back must keep its value,
  // so the conversion is the correctly rounded one, never locale-dependent.
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    return 0.0;  // beyond a double's range: no PDF number can mean it
  }
  if (result.ec != std::errc() || result.ptr != end) {
    return 0.0;
  }
  return value;
}

std::string FormatFixed(double value, int min_width, int decimals) {
  // Shortest general form with at most 15 significant digits: fixed notation for 0 and
  // for magnitudes from 0.00001 with at most 15 integer digits, scientific otherwise (which
  // then formats as zero below).
  std::string text;
  const double magnitude = std::fabs(value);
  if (!std::isfinite(value) || (value != 0.0 && (magnitude < 0.00001 || magnitude >= 1e15))) {
    text = "0.00";
  } else if (value == 0.0) {
    text = "0";  // negative zero too
  } else if (magnitude < 0.0001) {
    // General form would switch to scientific notation below 1e-4; this range stays fixed.
    // Fifteen significant digits start at the fifth decimal here.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 19);
    text.assign(buffer, result.ptr);
    while (text.back() == '0') {
      text.pop_back();
    }
  } else {
    char buffer[64];
    // Fifteen significant digits, general form; to_chars never looks at the locale.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    text.assign(buffer, result.ptr);
    if (text.find('e') != std::string::npos) {
      // Rounding to 15 digits can push a value up to 1e15.
      text = "0.00";
    }
  }
  std::size_t point = text.find('.');
  if (point != std::string::npos && decimals <= 0) {
    text.resize(point);
    point = std::string::npos;
  }
  if (point == std::string::npos && decimals > 0) {
    point = text.size();
    text.push_back('.');
  }
  if (point != std::string::npos && decimals > 0) {
    text.append(10, '0');
    text.resize(point + 1 + static_cast<std::size_t>(std::min(decimals, 10)));
  }
  if (min_width > 0 && text.size() < static_cast<std::size_t>(min_width)) {
    // Built as a new string: g++ 12 warns falsely (-Wrestrict) on insert at the front.
    std::string padded(static_cast<std::size_t>(min_width) - text.size(), '0');
    return padded + text;
  }
  return text;
}

std::string FormatExactNumber(double value) {
  if (!std::isfinite(value) || value == 0.0) {
    return "0";  // negative zero too
  }
  // Fixed notation with the fewest digits that round-trip; a double in fixed notation
  // needs at most 309 integer digits or 1074 fraction digits plus sign and point.
  char buffer[1100];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (result.ec != std::errc()) {
    return "0";
  }
  return std::string(buffer, result.ptr);
}

}  // namespace kelvorn
