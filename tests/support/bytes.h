// Bytes for test data: hexadecimal both ways (so known-answer tables read like the standards
// they come from), 16-byte blocks, byte strings written as numbers, repeatable pseudo-random
// bytes, and what a stream hands back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/tarvel_stream.h"

namespace kelvorn::testing {

// "6bc1be..." -> the bytes it spells. Throws std::invalid_argument on an odd length or a
// character that is not a hex digit, so a typo in a table fails loudly instead of testing the
// wrong data.
std::string HexToBytes(std::string_view hex);

// The bytes as lower-case hex digits, two per byte.
std::string BytesToHex(std::string_view bytes);

// A 16-byte key, IV or block from 16 bytes (std::invalid_argument for any other length).
std::array<std::uint8_t, 16> BytesToBlock(std::string_view bytes);

// A 16-byte key, IV or block from 32 hex digits.
std::array<std::uint8_t, 16> HexToBlock(std::string_view hex);

std::string BlockToBytes(const std::array<std::uint8_t, 16>& block);

// N bytes (a key, IV or digest) from 2N hex digits (std::invalid_argument for another length).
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
  std::string bytes;
  bytes.reserve(N);
  for (const std::uint8_t byte : array) {
    bytes.push_back(static_cast<char>(byte));
  }
  return BytesToHex(bytes);
}

// A byte string from byte values, for data with NULs and high bytes: Bytes({0x80, 0, 'a'}).
std::string Bytes(std::initializer_list<int> values);

// Repeatable bytes from a linear congruential generator started at seed, drawn from
// `alphabet` consecutive byte values from 'a' on (1 to 256; 256 gives every byte value, a few
// give data with long repeats for dictionary coders).
std::string PseudoRandomBytes(std::size_t size, std::uint32_t seed, int alphabet = 256);

// Up to count bytes read from the stream at its position (fewer at its end).
std::string ReadString(TTarvelStream& stream, std::size_t count);

}  // namespace kelvorn::testing
