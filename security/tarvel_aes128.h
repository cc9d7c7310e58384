// AES-128 (FIPS-197) with CBC chaining (NIST SP 800-38A), and the whole-string form the PDF
// AESV2 crypt filter uses: a random IV in front of the cipher text and PKCS#5 padding
// (ISO 32000-1, 7.6.2).
//
// Two interchangeable implementations compute the same results: a portable one built on
// 32-bit lookup tables and one on the x86 AES-NI instructions, chosen at run time when the CPU
// has them. The table implementation's memory accesses depend on key and data; the hardware
// path has no such timing leak. Nothing here knows about PDF objects.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "security/tarvel_aes_block.h"
#include "security/tarvel_random_source.h"

namespace kelvorn {

// The AES-128 block cipher under one key, and CBC over whole blocks. Holds only the key and
// its expansions; instances are cheap to make and are not shared between threads.
class TTarvelAES128 {
 public:
  static constexpr std::size_t kBlockSize = 16;

  // True when this CPU (and this build) can run the AES-NI implementation.
  static bool HardwareAvailable();

  // Starts with the all-zero key.
  explicit TTarvelAES128(TAESImplementation implementation = TAESImplementation::Best);

  bool UsesHardware() const { return hardware_; }

  // FIPS-197 key expansion (Nk = 4, Nr = 10), plus the round keys of the equivalent inverse
  // cipher (FIPS-197, 5.3.5) used for decryption.
  void SetKey(std::span<const std::uint8_t, 16> key);

  TAESBlock EncryptBlock(std::span<const std::uint8_t, 16> block) const;
  TAESBlock DecryptBlock(std::span<const std::uint8_t, 16> block) const;

  // CBC under the key last set, in place over the whole 16-byte blocks of data. Bytes of an
  // incomplete last block are set to zero: they are neither encrypted nor left as plain text.
  void EncryptCBCInPlace(std::span<const std::uint8_t, 16> iv, std::span<std::uint8_t> data) const;
  void DecryptCBCInPlace(std::span<const std::uint8_t, 16> iv, std::span<std::uint8_t> data) const;

  // Sets the key, then returns the CBC result of data (same length; an incomplete last block
  // comes out as zero bytes, as above).
  std::string EncryptCBC(std::span<const std::uint8_t, 16> key,
                         std::span<const std::uint8_t, 16> iv, std::string_view data);
  std::string DecryptCBC(std::span<const std::uint8_t, 16> key,
                         std::span<const std::uint8_t, 16> iv, std::string_view data);

 private:
  alignas(16) std::array<std::uint8_t, 176> round_keys_{};          // 11 round keys, FIPS-197 order
  alignas(16) std::array<std::uint8_t, 176> decrypt_round_keys_{};  // equivalent inverse cipher
  bool hardware_ = false;
};

// The AESV2 form of one string: 16 bytes of IV from random, then the AES-128-CBC encryption of
// data padded with n bytes of value n (n = 1..16, so a whole block is added when data already
// fills whole blocks). Result length: 16 + (data length rounded up to the next multiple of 16,
// or 16 more when it is one). Raises what random.Fill raises.
std::string AESEncryptData(std::span<const std::uint8_t, 16> key, std::string_view data,
                           TTarvelRandomSource& random = SystemRandomSource(),
                           TAESImplementation implementation = TAESImplementation::Best);

// Reverses AESEncryptData: the first 16 bytes are the IV, the whole 16-byte blocks after it
// are decrypted (trailing bytes of an incomplete block are ignored), then as many bytes are
// dropped from the end as the last byte's value says (none for 0; the result is empty when the
// value is at least the decrypted length). The other padding bytes are not checked, so damaged
// data or a wrong key yield garbage rather than an error; 16 bytes or fewer give an empty
// result.
std::string AESDecryptData(std::span<const std::uint8_t, 16> key, std::string_view data,
                           TAESImplementation implementation = TAESImplementation::Best);

}  // namespace kelvorn
