#include "base/byte_string.h"

namespace kelvorn {

std::size_t PosBytes(std::string_view needle, std::string_view haystack) {
  if (needle.empty() || haystack.empty()) {
    return 0;
  }
  const std::size_t at = haystack.find(needle);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string CopyBytes(std::string_view text, std::ptrdiff_t from, std::ptrdiff_t count) {
  if (from < 1 || count <= 0 || static_cast<std::size_t>(from) > text.size()) {
    return {};
  }
  return std::string(
      text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count)));
}

std::string_view TrimBytes(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) < 33) {
    ++begin;
  }
  while (end > begin && static_cast<unsigned char>(text[end - 1]) < 33) {
    --end;
  }
  return text.substr(begin, end - begin);
}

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
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace kelvorn
