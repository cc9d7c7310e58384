// Words assembled from bytes in a fixed order, independent of the host's byte order, and one
// load or store on x86. Little-endian for MD5 (RFC 1321, 3.4) and the portable AES, big-endian
// for SHA-2 (FIPS 180-4, 3.1).
#pragma once

#include <cstdint>

namespace kelvorn {

inline std::uint32_t LoadLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void StoreLE32(std::uint32_t value, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}

inline std::uint32_t LoadBE32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

inline void StoreBE32(std::uint32_t value, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(value >> 24);
  p[1] = static_cast<std::uint8_t>(value >> 16);
  p[2] = static_cast<std::uint8_t>(value >> 8);
  p[3] = static_cast<std::uint8_t>(value);
}

inline std::uint64_t LoadBE64(const std::uint8_t* p) {
  return (static_cast<std::uint64_t>(LoadBE32(p)) << 32) | LoadBE32(p + 4);
}

inline void StoreBE64(std::uint64_t value, std::uint8_t* p) {
  StoreBE32(static_cast<std::uint32_t>(value >> 32), p);
  StoreBE32(static_cast<std::uint32_t>(value), p + 4);
}

}  // namespace kelvorn
