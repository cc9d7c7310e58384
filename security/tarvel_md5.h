// MD5 message digest (RFC 1321), from which every key of the PDF Standard security handler is
// derived and which also makes new file identifiers.
//
// Our own implementation: no platform crypto service and no third-party library. Nothing here
// knows about PDF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kelvorn {

// The 16 digest bytes in the order MD5 emits them.
using TMD5Digest = std::array<std::uint8_t, 16>;

// Incremental MD5: feed pieces with Update, take the digest with Final. The digest depends only
// on the concatenation of the pieces, never on where they were split.
class TTarvelMD5 {
 public:
  TTarvelMD5();

  void Update(std::span<const std::uint8_t> data);
  void Update(std::string_view data);

  // Pads, returns the digest of everything fed since construction or the last Final, and
  // starts over with an empty message.
  TMD5Digest Final();

 private:
  void Reset();

  std::array<std::uint32_t, 4> state_{};
  std::uint64_t length_ = 0;  // bytes fed so far; RFC 1321 keeps the bit count mod 2^64
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;  // bytes of buffer_ in use, always below 64
};

// The size of the pieces MD5OfStream reads, so a large stream never needs a second copy.
inline constexpr std::size_t kMD5StreamChunkSize = 8000;

// Reads up to buffer.size() bytes into the front of buffer and returns how many it read;
// 0 means the end of the stream.
using TMD5StreamReader = std::function<std::size_t(std::span<std::uint8_t> buffer)>;

TMD5Digest MD5OfBytes(std::string_view data);
TMD5Digest MD5OfBytes(std::span<const std::uint8_t> data);

// Digest of every byte read until read reports the end, asked for in pieces of
// kMD5StreamChunkSize bytes. The caller positions the stream (normally at its start) before the
// call. Returns the 16 digest bytes, or an empty string when read claims more bytes than it
// was asked for.
std::string MD5OfStream(const TMD5StreamReader& read);

// The 16 digest bytes as a byte string.
std::string DigestToBytes(const TMD5Digest& digest);

// 32 lowercase hexadecimal digits, two per byte, high nibble first.
std::string DigestToHex(const TMD5Digest& digest);

}  // namespace kelvorn
