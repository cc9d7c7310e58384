// The RC4 stream cipher, used by the PDF Standard security handler for 40- to 128-bit
// encryption of strings and streams and for the O and U password entries.
//
// RC4 is its own inverse: the same call encrypts and decrypts. Nothing here knows about PDF.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvorn {

// One RC4 key stream. The state lives as long as the object; successive Process calls continue
// the key stream where the previous one stopped, so a large buffer may be handled in pieces.
class TTarvelRC4 {
 public:
  // Runs the key schedule. Only the first 256 key bytes take part (the schedule reads
  // key[i mod length] for i < 256). An empty key has no schedule: raises std::invalid_argument.
  explicit TTarvelRC4(std::string_view key);

  // XORs the next data.size() key-stream bytes into data.
  void Process(std::span<std::uint8_t> data);
  void Process(std::string& data);

 private:
  // Entries hold 0..255; 32-bit cells avoid partial-register stalls in the hot loop.
  std::array<std::uint32_t, 256> state_{};
  std::uint32_t i_ = 0;
  std::uint32_t j_ = 0;
};

// data XOR the key stream of key, starting from a fresh key schedule on every call.
// Raises std::invalid_argument for an empty key.
std::string RC4Crypt(std::string_view key, std::string_view data);

// The same, transforming data where it lies (no second copy of a large stream).
void RC4CryptInPlace(std::string_view key, std::string& data);
void RC4CryptInPlace(std::string_view key, std::span<std::uint8_t> data);

}  // namespace kelvorn
