// The LZW decoding rules written the obvious way, one std::string per table entry: the
// reference that the compact table of TPDFLZWDecompressor must match on any input. The
// filter tests and the filter fuzz target both compare against it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvorn::testing {

inline std::optional<std::string> ReferenceLzwDecode(std::string_view data, bool early,
                                                     std::size_t max_output) {
  const std::string input = std::string(data) + std::string(3, '\0');
  std::size_t pos = 0;
  int bit = 0;
  int width = 9;
  const auto read = [&]() -> std::size_t {
    if (pos >= data.size() + 1) {
      return 257;
    }
    std::size_t code = 0;
    for (int k = 0; k < width; ++k) {
      code = code << 1 | ((std::size_t{static_cast<unsigned char>(input[pos])} >> (7 - bit)) & 1U);
      if (++bit == 8) {
        bit = 0;
        ++pos;
      }
    }
    return code;
  };
  std::vector<std::string> table(4096);
  for (std::size_t i = 0; i < 256; ++i) {
    table[i] = std::string(1, static_cast<char>(i));
  }
  std::size_t next = 258;
  std::size_t threshold = early ? 510 : 511;
  std::string out;
  std::size_t code = read();
  if (code == 256) {
    code = read();
  }
  if (code == 257) {
    return out;
  }
  out += table[code];
  std::size_t previous = code;
  while ((code = read()) != 257) {
    if (code == 256) {
      width = 9;
      next = 257;
      threshold = early ? 510 : 511;
      continue;
    }
    if (code < next) {
      out += table[code];
      if (!table[code].empty()) {
        table[next] = table[previous] + table[code][0];
      }
    } else {
      std::string s = table[previous];
      if (!s.empty()) {
        s += s[0];
      }
      out += s;
      table[next] = s;
    }
    if (next == threshold && width < 12) {
      ++width;
      threshold = (std::size_t{1} << width) - (early ? 2U : 1U);
    }
    if (next < 4095) {
      ++next;
    }
    previous = code;
    if (out.size() > max_output) {
      return std::nullopt;
    }
  }
  if (out.size() > max_output) {
    return std::nullopt;
  }
  return out;
}

}  // namespace kelvorn::testing
