#include "filters/ascii85_decode.h"

#include <cstdint>

#include "filters/decode_limit.h"

namespace kelvorn {

namespace {

constexpr bool IsDigit(unsigned char c) { return (c >= '!' && c <= 'u') || c == '~'; }
constexpr bool IsCounted(unsigned char c) { return IsDigit(c) || c == 'z'; }

constexpr std::uint64_t kMaxWord = 0xFFFFFFFFu;

// Where the counted text ends: the offset of the "~" of a final "~>" (only bytes that do
// not count may follow it), or data.size() when the text does not end with the marker.
std::size_t DigitsEnd(std::string_view data) {
  std::size_t i = data.size();
  auto previous_counted = [&]() -> bool {
    while (i > 0) {
      --i;
      if (IsCounted(static_cast<unsigned char>(data[i]))) {
        return true;
      }
    }
    return false;
  };
  if (previous_counted() && data[i] == '>' && previous_counted() && data[i] == '~') {
    return i;
  }
  return data.size();
}

// Writes the first count bytes of the 32-bit word value, most significant first.
char* PutWord(char* dst, std::uint64_t value, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    *dst++ = static_cast<char>((value >> (24 - 8 * k)) & 0xFF);
  }
  return dst;
}

}  // namespace

std::string ASCII85DecodeBytes(std::string_view data) {
  return ASCII85DecodeBytes(data, DecodeLimitFor(data.size()));
}

std::string ASCII85DecodeBytes(std::string_view data, std::size_t max_output, bool* over_limit) {
  if (over_limit != nullptr) {
    *over_limit = false;
  }
  const std::string_view text = data.substr(0, DigitsEnd(data));
  // First pass: the exact output size, so that the bound is checked before anything is
  // allocated and the output is allocated once.
  std::uint64_t digits = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    digits += c == 'z' ? 5U : (IsDigit(c) ? 1U : 0U);
  }
  const std::uint64_t rest = digits % 5;
  const std::uint64_t size = digits / 5 * 4 + (rest > 1 ? rest - 1 : 0);
  if (size > max_output) {
    if (over_limit != nullptr) {
      *over_limit = true;
    }
    return {};
  }
  std::string out(static_cast<std::size_t>(size), '\0');
  char* dst = out.data();
  std::uint64_t value = 0;
  int count = 0;
  auto add_digit = [&](unsigned digit) {
    value = value * 85 + digit;
    if (++count == 5) {
      dst = PutWord(dst, value > kMaxWord ? 0 : value, 4);
      value = 0;
      count = 0;
    }
  };
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 'z') {
      if (count == 0) {
        dst = PutWord(dst, 0, 4);
      } else {
        for (int k = 0; k < 5; ++k) {
          add_digit(0);
        }
      }
    } else if (IsDigit(c)) {
      add_digit(c - '!');
    }
  }
  if (count > 1) {
    // The final partial group is padded with "u" (84); unlike a full group, a padded value
    // of exactly 2^32 - 1 already counts as out of range.
    std::uint64_t padded = value;
    for (int k = count; k < 5; ++k) {
      padded = padded * 85 + ('u' - '!');
    }
    PutWord(dst, padded >= kMaxWord ? 0 : padded, static_cast<std::size_t>(count - 1));
  }
  return out;
}

}  // namespace kelvorn
