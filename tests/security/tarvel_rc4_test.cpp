/*
 * Checks the RC4 cipher against RFC 6229 key streams. It then checks that the one-shot string
 * form, the in-place forms and incremental Process calls give the same output, and that applying
 * the cipher twice restores the data. It also covers how the key schedule treats short and long
 * keys, and that an empty key is rejected with std::invalid_argument.
 */
#include "security/tarvel_rc4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace kelvorn {
namespace {

using testing::BytesToHex;
using testing::HexToBytes;

// RFC 6229, section 2: key-stream bytes at given offsets (encrypting zeros shows the key
// stream itself).
struct TKeyStreamCase {
  const char* name;
  const char* key;
  std::size_t offset;
  const char* stream;
};

// Each case gives a key in hex, a byte offset into its key stream and the 16 stream bytes expected
// there; offsets such as 1520 and 4096 reach far past the 256-byte state.
constexpr TKeyStreamCase kRfc6229[] = {
    {"40-bit key 1 @0", "0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"40-bit key 1 @16", "0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"40-bit key 1 @240", "0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"40-bit key 1 @1520", "0102030405", 1520, "3294f744d8f9790507e70f62e5bbceea"},
    {"40-bit key 1 @4096", "0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
    {"56-bit key 1 @0", "01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b"},
    {"56-bit key 1 @1520", "01020304050607", 1520, "d2aa902bd42d0d7cfd340cd45810529f"},
    {"128-bit key 1 @0", "0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"128-bit key 1 @256", "0102030405060708090a0b0c0d0e0f10", 256,
     "d39d566bc6bce3010768151549f3873f"},
    {"128-bit key 1 @1520", "0102030405060708090a0b0c0d0e0f10", 1520,
     "b40110c4190b5622a96116b0017ed297"},
    {"128-bit key 1 @4080", "0102030405060708090a0b0c0d0e0f10", 4080,
     "ff38265c1642c1abe8d3c2fe5e572bf8"},
    {"256-bit key 1 @0", "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0,
     "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"256-bit key 1 @1520", "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20",
     1520, "40f250b26d1f096a4afd4c340a588815"},
    {"256-bit key 1 @4096", "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20",
     4096, "f3e4c0a2e02d1d01f7f0a74618af2b48"},
    {"40-bit key 2 @0", "833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
    {"40-bit key 2 @1520", "833222772a", 1520, "adb89cea9a15fbe617295bd04b8ca05c"},
};

TEST(TarvelRC4, MatchesRfc6229KeyStreams) {
  for (const TKeyStreamCase& c : kRfc6229) {
    // Encrypting offset+16 zero bytes yields the raw key stream, so only the last 16 bytes are
    // compared; for example, offset 240 encrypts 256 zeros and checks bytes 240..255.
    const std::string zeros(c.offset + 16, '\0');
    const std::string stream = RC4Crypt(HexToBytes(c.key), zeros);
    ASSERT_EQ(stream.size(), zeros.size()) << c.name;
    EXPECT_EQ(BytesToHex(stream.substr(c.offset)), c.stream) << c.name;
  }
}

// Deterministic filler with every byte value, longer than the 256-byte state.
std::string PatternBytes(std::size_t length) {
  std::string data(length, '\0');
  std::uint32_t x = 0x12345678;
  for (char& c : data) {
    // Unsigned arithmetic wraps modulo 2^32, and each output byte is taken from bits 24..31 of the
    // updated state.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

TEST(TarvelRC4, InPlaceAndPiecewiseMatchOneShot) {
  const std::string key = HexToBytes("0102030405060708090a0b0c0d0e0f10");
  const std::string data = PatternBytes(5000);
  const std::string expected = RC4Crypt(key, data);

  std::string in_place = data;
  RC4CryptInPlace(key, in_place);
  EXPECT_EQ(in_place, expected);

  // The same bytes held in a std::uint8_t vector exercise the vector form of RC4CryptInPlace.
  std::vector<std::uint8_t> bytes(data.begin(), data.end());
  RC4CryptInPlace(key, bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

  // The key stream must continue across Process calls of odd sizes, including empty ones.
  TTarvelRC4 cipher(key);
  std::string pieces = data;
  // Sizes cycle through 0, 1 and both sides of 256; the last take is clipped to what remains of
  // the 5000 bytes.
  const std::size_t sizes[] = {1, 0, 255, 256, 257, 3, 1000};
  std::size_t at = 0;
  for (std::size_t n = 0; at < pieces.size(); ++n) {
    const std::size_t take = std::min(sizes[n % std::size(sizes)], pieces.size() - at);
    cipher.Process(
        std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(pieces.data()) + at, take));
    at += take;
  }
  EXPECT_EQ(pieces, expected);
}

TEST(TarvelRC4, IsItsOwnInverse) {
  const std::string data = PatternBytes(1000);
  // The round trip is checked for keys of 1, 5 and 16 bytes, including one made of NUL characters.
  const std::string keys[] = {std::string(1, '\x01'), "k5key", "a sixteen byte k",
                              std::string(5, '\0')};
  for (const std::string& key : keys) {
    const std::string once = RC4Crypt(key, data);
    // This guards against a cipher that returns its input unchanged, which would pass the inverse
    // check trivially.
    EXPECT_NE(once, data) << BytesToHex(key);
    EXPECT_EQ(RC4Crypt(key, once), data) << BytesToHex(key);
  }
}

TEST(TarvelRC4, KeyScheduleUsesKeyCyclicallyAndAtMost256Bytes) {
  const std::string data = PatternBytes(300);
  // K[i] = key[i mod length]: a 5-byte key schedules exactly like itself repeated.
  EXPECT_EQ(RC4Crypt("abcde", data), RC4Crypt("abcdeabcdeabcde", data));

  // Bytes past the 256th never reach the schedule...
  const std::string long_key = PatternBytes(300);
  EXPECT_EQ(RC4Crypt(long_key, data), RC4Crypt(long_key.substr(0, 256), data));
  // ...but the 256th does.
  std::string changed = long_key;
  // Flipping the low bit of index 255, the last byte within the first 256, must change the output.
  changed[255] = static_cast<char>(changed[255] ^ 1);
  EXPECT_NE(RC4Crypt(changed, data), RC4Crypt(long_key, data));
}

TEST(TarvelRC4, EmptyDataAndEmptyKey) {
  // Empty data with a valid key gives empty output, while an empty key throws from both the
  // one-shot function and the constructor.
  EXPECT_EQ(RC4Crypt("key", ""), "");
  EXPECT_THROW(RC4Crypt("", "data"), std::invalid_argument);
  EXPECT_THROW(TTarvelRC4(""), std::invalid_argument);
}

}  // namespace
}  // namespace kelvorn
