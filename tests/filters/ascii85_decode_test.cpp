#include "filters/ascii85_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/bytes.h"

namespace kelvorn {
namespace {

using namespace std::string_literals;
using testing::Bytes;

// A plain ASCII85 writer (PostScript Language Reference, ASCIIBase85Encode): "z" for an
// all-zero group, a final group of r bytes padded with zeros and written as r + 1
// characters, then the end marker.
std::string Encode85(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::size_t n = std::min<std::size_t>(4, bytes.size() - i);
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = word << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    if (n == 4 && word == 0) {
      out += 'z';
      continue;
    }
    char group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = static_cast<char>('!' + word % 85);
      word /= 85;
    }
    out.append(group, n + 1);
  }
  return out + "~>";
}

TEST(ASCII85DecodeBytes, Cases) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const std::string hello = "Hello world";
  const Case cases[] = {
      {"z and the end marker", "z~>", std::string(4, '\0')},
      {"eleven bytes with line breaks", "87cUR\r\nD]j7B\nEbo7~>", hello},
      {"spaces, tabs and other bytes skipped", " 87c\tUR\fD]{j7B|E}bo7\0~>\n"s, hello},
      {"final group of one character adds nothing", "87cURD]j7BQ~>", "Hello wo"},
      {"a lone character adds nothing", "5~>", ""},
      {"empty", "", ""},
      {"only the marker", "~>", ""},
      {"largest group", "s8W-!~>", Bytes({255, 255, 255, 255})},
      {"group above 2^32 - 1 gives zeros", "s8W-\"~>", std::string(4, '\0')},
      {"uuuuu gives zeros", "uuuuu~>", std::string(4, '\0')},
      {"final group out of range gives zeros", "uuu~>", std::string(2, '\0')},
      // z counts as five "!" even inside a group: 2 + 5 digits, then 2 more.
      {"z inside a group", "!!z!!~>", std::string(7, '\0')},
      // "9" then z: the group "9!!!!" (24 x 85^4), then one "!" that adds nothing.
      {"z completes a group", "9z~>", Bytes({0x4A, 0xAC, 0x70, 0x98})},
      {"~ before the marker is the digit 93", "!!!!~~>", Bytes({0, 0, 0, 93})},
      {"bytes after the marker that do not count", "z~>\r\n", std::string(4, '\0')},
      // Without the marker the text decodes as if it were there.
      {"marker missing", "87cURD]j7BEbo7", hello},
      {"marker missing, ~ at the end is a digit", "!!!!~", Bytes({0, 0, 0, 93})},
      {"half a marker", "z~", std::string(4, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ASCII85DecodeBytes(c.text), c.expected);
  }
}

TEST(ASCII85DecodeBytes, MarkerNotAtTheEndIsData) {
  // Counted characters after "~>" mean the text does not end with the marker: "~" and
  // ">" are digits, and the result is that of the text with a marker appended.
  EXPECT_EQ(ASCII85DecodeBytes("z~>!!"), ASCII85DecodeBytes("z~>!!~>"));
  EXPECT_EQ(ASCII85DecodeBytes("z~>!!").size(), 7u);
}

TEST(ASCII85DecodeBytes, RoundTripsEveryTailLength) {
  std::uint32_t seed = 99;
  for (std::size_t size = 0; size < 64; ++size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Runs of zeros now and then, so that "z" groups appear.
      bytes[i] = (seed >> 28) < 5 ? '\0' : static_cast<char>(seed >> 20);
    }
    SCOPED_TRACE(size);
    EXPECT_EQ(ASCII85DecodeBytes(Encode85(bytes)), bytes);
    EXPECT_EQ(ASCII85DecodeBytes(Encode85(bytes + std::string(4, '\0'))),
              bytes + std::string(4, '\0'));
  }
}

TEST(ASCII85DecodeBytes, OutputBoundIsInclusive) {
  EXPECT_EQ(ASCII85DecodeBytes("87cURD]j7BEbo7~>", 11), "Hello world");
  EXPECT_EQ(ASCII85DecodeBytes("87cURD]j7BEbo7~>", 10), "");
  EXPECT_EQ(ASCII85DecodeBytes("zzz~>", 12), std::string(12, '\0'));
  EXPECT_EQ(ASCII85DecodeBytes("zzz~>", 11), "");
  EXPECT_EQ(ASCII85DecodeBytes("~>", 0), "");
}

}  // namespace
}  // namespace kelvorn
