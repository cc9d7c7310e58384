// The code behind TTarvelAES128 and TTarvelAES256 that only the number of rounds tells apart:
// the portable cipher on 32-bit lookup tables (FIPS-197), its key expansion, CBC over whole
// blocks (NIST SP 800-38A, 6.2), and the whole-string layout of an IV in front of PKCS#5-padded
// cipher text. Used only by security/tarvel_aes128.cpp and security/tarvel_aes256.cpp.
//
// Everything is a template over the round count, so each key size gets code with its loops
// fixed at compile time, as fast as code written for that size alone.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/byte_order.h"
#include "security/tarvel_aes_block.h"
#include "security/tarvel_random_source.h"

namespace kelvorn::aes_shared {

inline constexpr std::size_t kBlockSize = 16;

// Nr of FIPS-197, 5 (Figure 4), for a key of key_bytes bytes: 10, 12 or 14.
constexpr std::size_t RoundsForKey(std::size_t key_bytes) { return key_bytes / 4 + 6; }

// Bytes of the expanded key of a cipher with the given number of rounds: Nr + 1 round keys.
constexpr std::size_t ScheduleBytes(std::size_t rounds) { return kBlockSize * (rounds + 1); }

// ---- Tables --------------------------------------------------------------------------------
// The S-box of FIPS-197, 5.1.1 (Figure 7); everything else is derived from it at compile time.
inline constexpr std::array<std::uint8_t, 256> kSBox = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

constexpr std::array<std::uint8_t, 256> MakeInverseSBox() {
  std::array<std::uint8_t, 256> inverse{};
  for (std::size_t n = 0; n < 256; ++n) {
    inverse[kSBox[n]] = static_cast<std::uint8_t>(n);
  }
  return inverse;
}
inline constexpr std::array<std::uint8_t, 256> kInverseSBox = MakeInverseSBox();

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (FIPS-197, 4.2).
constexpr std::uint8_t GfMul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (b & 1) {
      product = static_cast<std::uint8_t>(product ^ a);
    }
    const bool carry = (a & 0x80) != 0;
    a = static_cast<std::uint8_t>(a << 1);
    if (carry) {
      a = static_cast<std::uint8_t>(a ^ 0x1b);
    }
    b = static_cast<std::uint8_t>(b >> 1);
  }
  return product;
}

// A state column is held as a little-endian word: row 0 in the low byte. Table r gives, for
// the byte entering row r of a column, its contribution to the whole mixed column, so one
// round is 16 lookups and XORs. Tables 1..3 are table 0 rotated by 8, 16 and 24 bits.
using TTable = std::array<std::uint32_t, 256>;

constexpr std::uint32_t Column(std::uint8_t r0, std::uint8_t r1, std::uint8_t r2, std::uint8_t r3) {
  return static_cast<std::uint32_t>(r0) | (static_cast<std::uint32_t>(r1) << 8) |
         (static_cast<std::uint32_t>(r2) << 16) | (static_cast<std::uint32_t>(r3) << 24);
}

// SubBytes then MixColumns (coefficients 2, 1, 1, 3 down the column for row 0).
constexpr std::array<TTable, 4> MakeEncryptTables() {
  std::array<TTable, 4> tables{};
  for (std::size_t n = 0; n < 256; ++n) {
    const std::uint8_t s = kSBox[n];
    const std::uint32_t word = Column(GfMul(s, 2), s, s, GfMul(s, 3));
    for (std::size_t r = 0; r < 4; ++r) {
      tables[r][n] = std::rotl(word, static_cast<int>(8 * r));
    }
  }
  return tables;
}

// InvSubBytes then InvMixColumns (coefficients 14, 9, 13, 11 down the column for row 0).
constexpr std::array<TTable, 4> MakeDecryptTables() {
  std::array<TTable, 4> tables{};
  for (std::size_t n = 0; n < 256; ++n) {
    const std::uint8_t s = kInverseSBox[n];
    const std::uint32_t word = Column(GfMul(s, 14), GfMul(s, 9), GfMul(s, 13), GfMul(s, 11));
    for (std::size_t r = 0; r < 4; ++r) {
      tables[r][n] = std::rotl(word, static_cast<int>(8 * r));
    }
  }
  return tables;
}

inline constexpr std::array<TTable, 4> kEncrypt = MakeEncryptTables();
inline constexpr std::array<TTable, 4> kDecrypt = MakeDecryptTables();

// ---- Portable block functions --------------------------------------------------------------

inline std::uint8_t Byte(std::uint32_t word, int row) {
  return static_cast<std::uint8_t>(word >> (8 * row));
}

// Four columns of a state.
struct TState {
  std::uint32_t c[4];
};

inline TState LoadState(const std::uint8_t* p) {
  return {{LoadLE32(p), LoadLE32(p + 4), LoadLE32(p + 8), LoadLE32(p + 12)}};
}

inline void StoreState(const TState& s, std::uint8_t* p) {
  for (std::size_t n = 0; n < 4; ++n) {
    StoreLE32(s.c[n], p + 4 * n);
  }
}

inline void AddRoundKey(TState& s, const std::uint8_t* round_key) {
  for (std::size_t n = 0; n < 4; ++n) {
    s.c[n] ^= LoadLE32(round_key + 4 * n);
  }
}

// FIPS-197, 5.1: ShiftRows moves row r of column c + r into column c.
template <std::size_t Rounds>
inline TState EncryptState(TState s, const std::uint8_t* rk) {
  const auto& t = kEncrypt;
  AddRoundKey(s, rk);
  for (std::size_t round = 1; round < Rounds; ++round) {
    TState next;
    for (int c = 0; c < 4; ++c) {
      next.c[c] = t[0][Byte(s.c[c], 0)] ^ t[1][Byte(s.c[(c + 1) & 3], 1)] ^
                  t[2][Byte(s.c[(c + 2) & 3], 2)] ^ t[3][Byte(s.c[(c + 3) & 3], 3)];
    }
    s = next;
    AddRoundKey(s, rk + 16 * round);
  }
  TState last;
  for (int c = 0; c < 4; ++c) {
    last.c[c] = Column(kSBox[Byte(s.c[c], 0)], kSBox[Byte(s.c[(c + 1) & 3], 1)],
                       kSBox[Byte(s.c[(c + 2) & 3], 2)], kSBox[Byte(s.c[(c + 3) & 3], 3)]);
  }
  AddRoundKey(last, rk + 16 * Rounds);
  return last;
}

// FIPS-197, 5.3.5 (equivalent inverse cipher): InvShiftRows moves row r of column c - r into
// column c; dk holds the decryption round keys in the order they are used.
template <std::size_t Rounds>
inline TState DecryptState(TState s, const std::uint8_t* dk) {
  const auto& t = kDecrypt;
  AddRoundKey(s, dk);
  for (std::size_t round = 1; round < Rounds; ++round) {
    TState next;
    for (int c = 0; c < 4; ++c) {
      next.c[c] = t[0][Byte(s.c[c], 0)] ^ t[1][Byte(s.c[(c + 3) & 3], 1)] ^
                  t[2][Byte(s.c[(c + 2) & 3], 2)] ^ t[3][Byte(s.c[(c + 1) & 3], 3)];
    }
    s = next;
    AddRoundKey(s, dk + 16 * round);
  }
  TState last;
  for (int c = 0; c < 4; ++c) {
    last.c[c] =
        Column(kInverseSBox[Byte(s.c[c], 0)], kInverseSBox[Byte(s.c[(c + 3) & 3], 1)],
               kInverseSBox[Byte(s.c[(c + 2) & 3], 2)], kInverseSBox[Byte(s.c[(c + 1) & 3], 3)]);
  }
  AddRoundKey(last, dk + 16 * Rounds);
  return last;
}

// InvMixColumns of one column word: table r maps S[b] to InvMixColumns' column for byte b in
// row r, since its InvSubBytes step undoes the S-box.
inline std::uint32_t InvMixColumn(std::uint32_t word) {
  return kDecrypt[0][kSBox[Byte(word, 0)]] ^ kDecrypt[1][kSBox[Byte(word, 1)]] ^
         kDecrypt[2][kSBox[Byte(word, 2)]] ^ kDecrypt[3][kSBox[Byte(word, 3)]];
}

inline std::uint32_t SubWord(std::uint32_t word) {
  return Column(kSBox[Byte(word, 0)], kSBox[Byte(word, 1)], kSBox[Byte(word, 2)],
                kSBox[Byte(word, 3)]);
}

// The Nr + 1 round keys of a cipher with Rounds rounds, one after the other.
template <std::size_t Rounds>
using TSchedule = std::array<std::uint8_t, ScheduleBytes(Rounds)>;

// FIPS-197, 5.2, for any key size: words 0..Nk-1 are the key; word i = word i-Nk XOR temp,
// where temp is word i-1, passed through RotWord, SubWord and the round constant when i is a
// multiple of Nk, and through SubWord alone when Nk > 6 and i is 4 more than a multiple.
template <std::size_t KeyBytes>
TSchedule<RoundsForKey(KeyBytes)> ExpandKey(std::span<const std::uint8_t, KeyBytes> key) {
  constexpr std::size_t kKeyWords = KeyBytes / 4;
  constexpr std::size_t kWords = ScheduleBytes(RoundsForKey(KeyBytes)) / 4;
  std::array<std::uint32_t, kWords> w{};
  for (std::size_t i = 0; i < kKeyWords; ++i) {
    w[i] = LoadLE32(key.data() + 4 * i);
  }
  std::uint8_t rcon = 0x01;
  for (std::size_t i = kKeyWords; i < kWords; ++i) {
    std::uint32_t temp = w[i - 1];
    if (i % kKeyWords == 0) {
      // RotWord moves byte 0 to the end: with byte 0 in the low bits, a right rotation.
      temp = SubWord(std::rotr(temp, 8)) ^ rcon;
      rcon = GfMul(rcon, 2);  // 01, 02, 04, ..., 80, 1b, 36
    } else if (kKeyWords > 6 && i % kKeyWords == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - kKeyWords] ^ temp;
  }
  TSchedule<RoundsForKey(KeyBytes)> round_keys;
  for (std::size_t i = 0; i < kWords; ++i) {
    StoreLE32(w[i], round_keys.data() + 4 * i);
  }
  return round_keys;
}

// The round keys of the equivalent inverse cipher (FIPS-197, 5.3.5): the same keys in reverse
// order, with InvMixColumns applied to all but the first and last. AESDEC expects the same
// layout.
template <std::size_t Rounds>
TSchedule<Rounds> InverseCipherKeys(const TSchedule<Rounds>& round_keys) {
  TSchedule<Rounds> decrypt_round_keys;
  for (std::size_t round = 0; round <= Rounds; ++round) {
    for (std::size_t c = 0; c < 4; ++c) {
      std::uint32_t word = LoadLE32(round_keys.data() + 16 * (Rounds - round) + 4 * c);
      if (round != 0 && round != Rounds) {
        word = InvMixColumn(word);
      }
      StoreLE32(word, decrypt_round_keys.data() + 16 * round + 4 * c);
    }
  }
  return decrypt_round_keys;
}

// ---- CBC over whole blocks -----------------------------------------------------------------

// Sets the bytes after the last whole block of data to zero, so they are neither encrypted nor
// left as plain text, and returns the number of whole blocks.
inline std::size_t ClearIncompleteBlock(std::span<std::uint8_t> data) {
  const std::size_t blocks = data.size() / kBlockSize;
  std::fill(data.begin() + static_cast<std::ptrdiff_t>(blocks * kBlockSize), data.end(),
            std::uint8_t{0});
  return blocks;
}

template <std::size_t Rounds>
void EncryptCBC(const std::uint8_t* round_keys, std::span<const std::uint8_t, 16> iv,
                std::uint8_t* data, std::size_t blocks) {
  TState prev = LoadState(iv.data());
  for (std::size_t n = 0; n < blocks; ++n, data += kBlockSize) {
    TState s = LoadState(data);
    for (int c = 0; c < 4; ++c) {
      s.c[c] ^= prev.c[c];
    }
    prev = EncryptState<Rounds>(s, round_keys);
    StoreState(prev, data);
  }
}

template <std::size_t Rounds>
void DecryptCBC(const std::uint8_t* decrypt_round_keys, std::span<const std::uint8_t, 16> iv,
                std::uint8_t* data, std::size_t blocks) {
  TState prev = LoadState(iv.data());
  for (std::size_t n = 0; n < blocks; ++n, data += kBlockSize) {
    const TState cipher = LoadState(data);
    TState s = DecryptState<Rounds>(cipher, decrypt_round_keys);
    for (int c = 0; c < 4; ++c) {
      s.c[c] ^= prev.c[c];
    }
    StoreState(s, data);
    prev = cipher;
  }
}

// ---- Whole strings: IV, then padded cipher text --------------------------------------------

inline std::uint8_t* Bytes(std::string& text) {
  // std::uint8_t is unsigned char, which may alias the string's chars.
  return reinterpret_cast<std::uint8_t*>(text.data());
}

// The IV from random, then the CBC encryption of data with PKCS#5 padding (RFC 8018, 6.1.1):
// always 1..16 bytes, each holding the count. TCipher is TTarvelAES128 or TTarvelAES256.
template <class TCipher, std::size_t KeyBytes>
std::string EncryptPaddedData(std::span<const std::uint8_t, KeyBytes> key, std::string_view data,
                              TTarvelRandomSource& random, TAESImplementation implementation) {
  const std::size_t pad = kBlockSize - data.size() % kBlockSize;
  if (data.size() > std::numeric_limits<std::size_t>::max() - kBlockSize - pad) {
    throw std::length_error("AESEncryptData: data too large");
  }
  std::string result(kBlockSize + data.size() + pad, '\0');
  std::uint8_t* out = Bytes(result);

  TAESBlock iv;
  random.Fill(iv);
  std::copy(iv.begin(), iv.end(), out);
  std::copy(data.begin(), data.end(), result.begin() + static_cast<std::ptrdiff_t>(kBlockSize));
  std::fill(out + kBlockSize + data.size(), out + result.size(), static_cast<std::uint8_t>(pad));

  TCipher cipher(implementation);
  cipher.SetKey(key);
  cipher.EncryptCBCInPlace(iv,
                           std::span<std::uint8_t>(out + kBlockSize, result.size() - kBlockSize));
  return result;
}

// Reverses EncryptPaddedData as the AESDecryptData functions describe: garbage rather than an
// error for damaged data or a wrong key, an empty result for 16 bytes or fewer.
template <class TCipher, std::size_t KeyBytes>
std::string DecryptPaddedData(std::span<const std::uint8_t, KeyBytes> key, std::string_view data,
                              TAESImplementation implementation) {
  if (data.size() <= kBlockSize) {
    return {};
  }
  const std::span<const std::uint8_t, 16> iv(reinterpret_cast<const std::uint8_t*>(data.data()),
                                             kBlockSize);
  // Bytes after the last whole block cannot be decrypted; they are dropped rather than left in
  // the result, so the padding byte below always comes from decrypted data.
  const std::size_t whole = (data.size() - kBlockSize) / kBlockSize * kBlockSize;
  std::string result(data.substr(kBlockSize, whole));

  TCipher cipher(implementation);
  cipher.SetKey(key);
  cipher.DecryptCBCInPlace(iv, std::span<std::uint8_t>(Bytes(result), result.size()));

  if (!result.empty()) {
    const std::size_t pad = static_cast<std::uint8_t>(result.back());
    result.resize(pad >= result.size() ? 0 : result.size() - pad);
  }
  return result;
}

}  // namespace kelvorn::aes_shared
