// The AES-NI half of TTarvelAES128 and TTarvelAES256; used only by security/tarvel_aes128.cpp
// and security/tarvel_aes256.cpp.
//
// Kept in its own translation unit so that only these functions are compiled for the AES
// instructions; everything else in the program still runs on any x86-64 CPU. Callers must
// check Supported() first. The size of the key schedule picks the key size: 176 bytes are the
// 11 round keys of AES-128, 240 bytes the 15 of AES-256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvorn::aes_ni {

// True when the build targets x86 and the running CPU has AES-NI and SSE4.1.
bool Supported();

// round_keys: the FIPS-197 round keys; decrypt_round_keys: those of the equivalent inverse
// cipher (InvMixColumns applied to all but the first and last, in decryption order).
void EncryptBlock(std::span<const std::uint8_t, 176> round_keys, const std::uint8_t* in,
                  std::uint8_t* out);
void DecryptBlock(std::span<const std::uint8_t, 176> decrypt_round_keys, const std::uint8_t* in,
                  std::uint8_t* out);
void EncryptBlock(std::span<const std::uint8_t, 240> round_keys, const std::uint8_t* in,
                  std::uint8_t* out);
void DecryptBlock(std::span<const std::uint8_t, 240> decrypt_round_keys, const std::uint8_t* in,
                  std::uint8_t* out);

// CBC over blocks whole 16-byte blocks at data, in place.
void EncryptCBC(std::span<const std::uint8_t, 176> round_keys, std::span<const std::uint8_t, 16> iv,
                std::uint8_t* data, std::size_t blocks);
void DecryptCBC(std::span<const std::uint8_t, 176> decrypt_round_keys,
                std::span<const std::uint8_t, 16> iv, std::uint8_t* data, std::size_t blocks);
void EncryptCBC(std::span<const std::uint8_t, 240> round_keys, std::span<const std::uint8_t, 16> iv,
                std::uint8_t* data, std::size_t blocks);
void DecryptCBC(std::span<const std::uint8_t, 240> decrypt_round_keys,
                std::span<const std::uint8_t, 16> iv, std::uint8_t* data, std::size_t blocks);

}  // namespace kelvorn::aes_ni
