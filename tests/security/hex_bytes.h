// Hexadecimal test data for the security tests, so known-answer tables read like the
// standards they come from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvorn::testing {

// "6bc1be..." -> the bytes it spells. Rejects odd lengths and non-hex characters so a typo in a
// table fails loudly instead of testing the wrong data.
inline std::string HexToBytes(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("bad hex digit in test data");
  };
  if (hex.size() % 2 != 0) {
    throw std::invalid_argument("odd hex length in test data");
  }
  std::string bytes;
  for (std::size_t n = 0; n < hex.size(); n += 2) {
    bytes.push_back(static_cast<char>(nibble(hex[n]) * 16 + nibble(hex[n + 1])));
  }
  return bytes;
}

inline std::string BytesToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

// A 16-byte key, IV or block from 16 bytes.
inline std::array<std::uint8_t, 16> BytesToBlock(std::string_view bytes) {
  if (bytes.size() != 16) {
    throw std::invalid_argument("test block is not 16 bytes");
  }
  std::array<std::uint8_t, 16> block{};
  for (std::size_t n = 0; n < 16; ++n) {
    block[n] = static_cast<std::uint8_t>(bytes[n]);
  }
  return block;
}

// A 16-byte key, IV or block from 32 hex digits.
inline std::array<std::uint8_t, 16> HexToBlock(std::string_view hex) {
  return BytesToBlock(HexToBytes(hex));
}

inline std::string BlockToBytes(const std::array<std::uint8_t, 16>& block) {
  return std::string(reinterpret_cast<const char*>(block.data()), block.size());
}

// N bytes (a key, IV or digest) from 2N hex digits.
template <std::size_t N>
std::array<std::uint8_t, N> HexToArray(std::string_view hex) {
  const std::string bytes = HexToBytes(hex);
  if (bytes.size() != N) {
    throw std::invalid_argument("test hex has the wrong length");
  }
  std::array<std::uint8_t, N> array{};
  for (std::size_t n = 0; n < N; ++n) {
    array[n] = static_cast<std::uint8_t>(bytes[n]);
  }
  return array;
}

// A digest, key or block as hex, so it compares against the tables directly.
template <std::size_t N>
std::string ArrayToHex(const std::array<std::uint8_t, N>& array) {
  return BytesToHex(std::string_view(reinterpret_cast<const char*>(array.data()), N));
}

}  // namespace kelvorn::testing
