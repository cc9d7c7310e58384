/*
 * Implements TTarvelAES128 by sending each block or CBC operation either to the AES-NI routines or
 * to the portable table templates. The choice is fixed in the constructor and kept in hardware_.
 * SetKey fills both schedules at once, so every encrypt or decrypt path, in either implementation,
 * reads round keys that match the last key set. The whole-string AESV2 functions hand off to
 * shared templates built on this class, passing along the caller's implementation choice.
 */
#include "security/tarvel_aes128.h"

#include "security/tarvel_aes_ni.h"
#include "security/tarvel_aes_shared.h"

namespace kelvorn {
namespace {

// Round count for a 16-byte key. It parameterises the portable templates and must agree with the
// 176-byte schedules, which hold 11 round keys of 16 bytes.
constexpr std::size_t kRounds = aes_shared::RoundsForKey(16);  // Nr = 10

}  // namespace

// ---- TTarvelAES128 -------------------------------------------------------------------------

bool TTarvelAES128::HardwareAvailable() { return aes_ni::Supported(); }

// Portable forces the table code even on an AES-NI CPU. Best takes hardware only when Supported()
// confirms it, and hardware_ never changes afterwards.
TTarvelAES128::TTarvelAES128(TAESImplementation implementation)
    : hardware_(implementation == TAESImplementation::Best && aes_ni::Supported()) {
  // Runs a real key expansion at once, so both schedules are consistent with each other before the
  // first SetKey call.
  SetKey(TAESBlock{});
}

void TTarvelAES128::SetKey(std::span<const std::uint8_t, 16> key) {
  round_keys_ = aes_shared::ExpandKey(key);
  // Derived from round_keys_, so it must come after the line above. Both the portable and the
  // AES-NI decryption read this schedule, never round_keys_.
  decrypt_round_keys_ = aes_shared::InverseCipherKeys<kRounds>(round_keys_);
}

TAESBlock TTarvelAES128::EncryptBlock(std::span<const std::uint8_t, 16> block) const {
  TAESBlock out;
  if (hardware_) {
    aes_ni::EncryptBlock(round_keys_, block.data(), out.data());
  } else {
    aes_shared::StoreState(
        aes_shared::EncryptState<kRounds>(aes_shared::LoadState(block.data()), round_keys_.data()),
        out.data());
  }
  return out;
}

TAESBlock TTarvelAES128::DecryptBlock(std::span<const std::uint8_t, 16> block) const {
  TAESBlock out;
  if (hardware_) {
    aes_ni::DecryptBlock(decrypt_round_keys_, block.data(), out.data());
  } else {
    aes_shared::StoreState(aes_shared::DecryptState<kRounds>(aes_shared::LoadState(block.data()),
                                                             decrypt_round_keys_.data()),
                           out.data());
  }
  return out;
}

void TTarvelAES128::EncryptCBCInPlace(std::span<const std::uint8_t, 16> iv,
                                      std::span<std::uint8_t> data) const {
  // Counts whole blocks only: for 35 bytes it gives 2, so bytes 0 to 31 are chained and bytes 32
  // to 34 come out zero.
  const std::size_t blocks = aes_shared::ClearIncompleteBlock(data);
  if (hardware_) {
    aes_ni::EncryptCBC(round_keys_, iv, data.data(), blocks);
  } else {
    aes_shared::EncryptCBC<kRounds>(round_keys_.data(), iv, data.data(), blocks);
  }
}

void TTarvelAES128::DecryptCBCInPlace(std::span<const std::uint8_t, 16> iv,
                                      std::span<std::uint8_t> data) const {
  const std::size_t blocks = aes_shared::ClearIncompleteBlock(data);
  if (hardware_) {
    aes_ni::DecryptCBC(decrypt_round_keys_, iv, data.data(), blocks);
  } else {
    aes_shared::DecryptCBC<kRounds>(decrypt_round_keys_.data(), iv, data.data(), blocks);
  }
}

std::string TTarvelAES128::EncryptCBC(std::span<const std::uint8_t, 16> key,
                                      std::span<const std::uint8_t, 16> iv, std::string_view data) {
  // Replaces the instance's key, so later EncryptBlock or in-place calls also use it. The copy in
  // result is what gets encrypted, leaving data untouched.
  SetKey(key);
  std::string result(data);
  EncryptCBCInPlace(iv, std::span<std::uint8_t>(aes_shared::Bytes(result), result.size()));
  return result;
}

std::string TTarvelAES128::DecryptCBC(std::span<const std::uint8_t, 16> key,
                                      std::span<const std::uint8_t, 16> iv, std::string_view data) {
  SetKey(key);
  std::string result(data);
  DecryptCBCInPlace(iv, std::span<std::uint8_t>(aes_shared::Bytes(result), result.size()));
  return result;
}

// ---- Whole strings (PDF AESV2 layout: IV, then padded cipher text) -------------------------

std::string AESEncryptData(std::span<const std::uint8_t, 16> key, std::string_view data,
                           TTarvelRandomSource& random, TAESImplementation implementation) {
  return aes_shared::EncryptPaddedData<TTarvelAES128>(key, data, random, implementation);
}

std::string AESDecryptData(std::span<const std::uint8_t, 16> key, std::string_view data,
                           TAESImplementation implementation) {
  return aes_shared::DecryptPaddedData<TTarvelAES128>(key, data, implementation);
}

}  // namespace kelvorn
