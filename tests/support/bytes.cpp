/*
 * Converts test data between hex text, byte strings and 16-byte arrays, builds byte strings from
 * integer lists or a seeded generator, and collects what a stream returns. Malformed input throws
 * std::invalid_argument so a bad table stops the test; HexToBlock chains HexToBytes into
 * BytesToBlock.
 */
#include "support/bytes.h"

#include <stdexcept>

namespace kelvorn::testing {

namespace {

// Accepts either case, so "Af" and "aF" give the same value.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  throw std::invalid_argument("bad hex digit in test data");
}

}  // namespace

std::string HexToBytes(std::string_view hex) {
  if (hex.size() % 2 != 0) {
    throw std::invalid_argument("odd hex length in test data");
  }
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t n = 0; n < hex.size(); n += 2) {
    // High digit times 16 plus low: "6b" gives 6*16+11 = 107.
    bytes.push_back(static_cast<char>(HexDigitValue(hex[n]) * 16 + HexDigitValue(hex[n + 1])));
  }
  return bytes;
}

std::string BytesToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // High nibble first: byte 0xA5 gives 'a' then '5'.
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

std::array<std::uint8_t, 16> BytesToBlock(std::string_view bytes) {
  if (bytes.size() != 16) {
    throw std::invalid_argument("test block is not 16 bytes");
  }
  std::array<std::uint8_t, 16> block{};
  for (std::size_t n = 0; n < 16; ++n) {
    block[n] = static_cast<std::uint8_t>(bytes[n]);
  }
  return block;
}

std::array<std::uint8_t, 16> HexToBlock(std::string_view hex) {
  return BytesToBlock(HexToBytes(hex));
}

std::string BlockToBytes(const std::array<std::uint8_t, 16>& block) {
  std::string bytes;
  bytes.reserve(block.size());
  for (const std::uint8_t byte : block) {
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  out.reserve(values.size());
  for (const int v : values) {
    out.push_back(static_cast<char>(v));
  }
  return out;
}

std::string PseudoRandomBytes(std::size_t size, std::uint32_t seed, int alphabet) {
  if (alphabet < 1 || alphabet > 256) {
    throw std::invalid_argument("the alphabet holds 1 to 256 byte values");
  }
  std::string out(size, '\0');
  for (char& c : out) {
    // Each byte advances the 32-bit state, which wraps modulo 2^32, so one seed always yields the
    // same string.
    seed = seed * 1664525u + 1013904223u;
    // Takes the state's upper 16 bits; the mask wraps values past 0xFF, so alphabet 256 reaches
    // every byte while alphabet 3 gives only 'a', 'b' and 'c'.
    c = static_cast<char>(('a' + (seed >> 16) % static_cast<std::uint32_t>(alphabet)) & 0xFF);
  }
  return out;
}

std::string ReadString(TTarvelStream& stream, std::size_t count) {
  std::string out(count, '?');
  // Shrinks to the count Read reports, dropping the '?' fill when the stream ends early.
  out.resize(stream.Read(out.data(), count));
  return out;
}

}  // namespace kelvorn::testing
