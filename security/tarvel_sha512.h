// SHA-512 and SHA-384 message digests (FIPS 180-4), which the AES-256 key derivation of the
// PDF Standard security handler uses beside SHA-256.
//
// SHA-384 is SHA-512 started from other initial values and cut to its first 48 bytes, so both
// run on one compression core. Portable code of our own: no platform crypto service and no
// third-party library. Nothing here knows about PDF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvorn {

// The digest bytes in the order the hashes emit them (big-endian words).
using TSHA512Digest = std::array<std::uint8_t, 64>;
using TSHA384Digest = std::array<std::uint8_t, 48>;

// The SHA-512 compression, buffering and padding (FIPS 180-4, 5.1.2 and 6.4) from a given
// initial hash value; the state of TTarvelSHA512 and TTarvelSHA384.
class TSHA512Core {
 public:
  static constexpr std::size_t kBlockSize = 128;

  explicit TSHA512Core(const std::array<std::uint64_t, 8>& initial_hash);

  void Update(std::span<const std::uint8_t> data);

  // Pads, writes the first out.size() bytes (at most 64) of the hash of everything fed since
  // construction or the last Final, and starts over with an empty message.
  void Final(std::span<std::uint8_t> out);

 private:
  void Reset();

  const std::array<std::uint64_t, 8>* initial_hash_;
  std::array<std::uint64_t, 8> state_{};
  std::uint64_t length_ = 0;  // bytes fed so far; the padding holds the 128-bit bit count
  std::array<std::uint8_t, kBlockSize> buffer_{};
  std::size_t buffered_ = 0;  // bytes of buffer_ in use, always below 128
};

// Incremental SHA-512: feed pieces with Update, take the digest with Final. The digest depends
// only on the concatenation of the pieces, never on where they were split.
class TTarvelSHA512 {
 public:
  TTarvelSHA512();

  void Update(std::span<const std::uint8_t> data) { core_.Update(data); }
  void Update(std::string_view data);

  // Returns the digest and starts over with an empty message.
  TSHA512Digest Final();

 private:
  TSHA512Core core_;
};

// Incremental SHA-384, as TTarvelSHA512.
class TTarvelSHA384 {
 public:
  TTarvelSHA384();

  void Update(std::span<const std::uint8_t> data) { core_.Update(data); }
  void Update(std::string_view data);

  // Returns the digest and starts over with an empty message.
  TSHA384Digest Final();

 private:
  TSHA512Core core_;
};

TSHA512Digest SHA512OfBytes(std::string_view data);
TSHA512Digest SHA512OfBytes(std::span<const std::uint8_t> data);
TSHA384Digest SHA384OfBytes(std::string_view data);
TSHA384Digest SHA384OfBytes(std::span<const std::uint8_t> data);

}  // namespace kelvorn
