// SHA-256 message digest (FIPS 180-4), the hash of the AES-256 key derivation of the PDF
// Standard security handler.
//
// Two interchangeable implementations compute the same digests: a portable one and one on the
// x86 SHA extensions, chosen at run time when the CPU has them. Our own code: no platform
// crypto service and no third-party library. Nothing here knows about PDF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvorn {

// The 32 digest bytes in the order SHA-256 emits them (big-endian words).
using TSHA256Digest = std::array<std::uint8_t, 32>;

// Which code computes the hash: Best uses the SHA extensions when the CPU offers them and the
// portable code otherwise; Portable always uses the portable code (tests compare the two).
enum class TSHAImplementation { Best, Portable };

// Incremental SHA-256: feed pieces with Update, take the digest with Final. The digest depends
// only on the concatenation of the pieces, never on where they were split.
class TTarvelSHA256 {
 public:
  static constexpr std::size_t kBlockSize = 64;

  // True when this CPU (and this build) can run the SHA-extension implementation.
  static bool HardwareAvailable();

  explicit TTarvelSHA256(TSHAImplementation implementation = TSHAImplementation::Best);

  bool UsesHardware() const { return hardware_; }

  void Update(std::span<const std::uint8_t> data);
  void Update(std::string_view data);

  // Pads, returns the digest of everything fed since construction or the last Final, and
  // starts over with an empty message.
  TSHA256Digest Final();

 private:
  void Reset();
  void ProcessBlocks(const std::uint8_t* data, std::size_t count);

  std::array<std::uint32_t, 8> state_{};
  std::uint64_t length_ = 0;  // bytes fed so far; the padding holds the bit count mod 2^64
  std::array<std::uint8_t, kBlockSize> buffer_{};
  std::size_t buffered_ = 0;  // bytes of buffer_ in use, always below 64
  bool hardware_ = false;
};

TSHA256Digest SHA256OfBytes(std::string_view data);
TSHA256Digest SHA256OfBytes(std::span<const std::uint8_t> data);

}  // namespace kelvorn
