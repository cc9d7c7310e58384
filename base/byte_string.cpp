/*
 * Implements the 1-based byte helpers and one blank trim, shared by byte and UTF-16 text through a
 * template.
 */
#include "base/byte_string.h"

#include <type_traits>

namespace kelvorn {

std::size_t PosBytes(std::string_view needle, std::string_view haystack) {
  if (needle.empty() || haystack.empty()) {
    return 0;
  }
  const std::size_t at = haystack.find(needle);
  // find counts from 0, so "b" in "abc" is found at 1 and reported as 2.
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string CopyBytes(std::string_view text, std::ptrdiff_t from, std::ptrdiff_t count) {
  // substr clips count to the end, so CopyBytes("abc", 2, 5) gives "bc".
  if (from < 1 || count <= 0 || static_cast<std::size_t>(from) > text.size()) {
    return {};
  }
  return std::string(
      text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count)));
}

namespace {

template <typename Char>
std::basic_string_view<Char> TrimBlanks(std::basic_string_view<Char> text) {
  // The character is compared as unsigned so that bytes 128 to 255, which are negative as signed
  // char, are not taken as blanks.
  const auto blank = [](Char c) { return static_cast<std::make_unsigned_t<Char>>(c) <= 32; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && blank(text[begin])) {
    ++begin;
  }
  while (end > begin && blank(text[end - 1])) {
    --end;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

std::string_view TrimBytes(std::string_view text) { return TrimBlanks(text); }

std::u16string_view TrimText(std::u16string_view text) { return TrimBlanks(text); }

std::string UpperBytes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

std::u16string WidenBytes(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char c : text) {
    // The byte goes through unsigned char first, because a signed 0xE9 cast directly would give
    // 0xFFE9.
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace kelvorn
