/*
 * Runs AES block and CBC encryption and decryption on the x86 AES instructions, for 10-round keys
 * (176-byte schedules) and 14-round keys (240-byte schedules). Public overloads pick the template
 * by the schedule's span extent. Each call first copies the byte schedule into registers, then
 * applies the rounds. Decryption relies on aesdec, which performs the inverse MixColumns itself,
 * so it needs the equivalent-inverse-cipher schedule listed in the order it is applied.
 * Supported() checks the CPU once; callers must consult it before any other function here, since
 * non-x86 builds abort in all of them.
 */
#include "security/tarvel_aes_ni.h"

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <smmintrin.h>  // SSE4.1
#include <wmmintrin.h>  // AES-NI
// Set only on x86, where the intrinsic headers above exist; every other build compiles the
// aborting stubs below instead.
#define KELVORN_AES_NI 1
#else
#define KELVORN_AES_NI 0
#endif

namespace kelvorn::aes_ni {

#if KELVORN_AES_NI

// Only these functions may use the AES instructions; the attribute compiles them for the
// feature without raising the baseline of the rest of the program.
#define KELVORN_TARGET_AES __attribute__((target("aes,sse4.1")))

namespace {

// Rounds is Nr: 10 for AES-128, 14 for AES-256; the schedule holds Nr + 1 round keys.
template <std::size_t Rounds>
using TSchedule = std::span<const std::uint8_t, 16 * (Rounds + 1)>;

// Holds the whole schedule as register-sized values, so the round loops never go back to the byte
// array.
template <std::size_t Rounds>
struct TRoundKeys {
  __m128i k[Rounds + 1];
};

// Uses unaligned loads, so the byte schedule may start at any address even though the class
// members are 16-byte aligned.
template <std::size_t Rounds>
KELVORN_TARGET_AES inline TRoundKeys<Rounds> LoadRoundKeys(TSchedule<Rounds> bytes) {
  TRoundKeys<Rounds> keys;
  for (std::size_t n = 0; n <= Rounds; ++n) {
    keys.k[n] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + 16 * n));
  }
  return keys;
}

// For AES-128 this applies one key XOR with k[0], nine aesenc rounds with k[1] to k[9], and a
// final round without MixColumns using k[10], which uses all 11 keys.
template <std::size_t Rounds>
KELVORN_TARGET_AES inline __m128i Encrypt(const TRoundKeys<Rounds>& keys, __m128i block) {
  block = _mm_xor_si128(block, keys.k[0]);
  for (std::size_t n = 1; n < Rounds; ++n) {
    block = _mm_aesenc_si128(block, keys.k[n]);
  }
  return _mm_aesenclast_si128(block, keys.k[Rounds]);
}

// Same shape as Encrypt, so k[0] must be the key that decryption applies first, i.e. the schedule
// is in decryption order.
template <std::size_t Rounds>
KELVORN_TARGET_AES inline __m128i Decrypt(const TRoundKeys<Rounds>& keys, __m128i block) {
  block = _mm_xor_si128(block, keys.k[0]);
  for (std::size_t n = 1; n < Rounds; ++n) {
    block = _mm_aesdec_si128(block, keys.k[n]);
  }
  return _mm_aesdeclast_si128(block, keys.k[Rounds]);
}

KELVORN_TARGET_AES inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KELVORN_TARGET_AES inline void Store(std::uint8_t* p, __m128i value) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), value);
}

// Reloads the schedule on every call; the chain functions below load it once for all their blocks.
template <std::size_t Rounds>
KELVORN_TARGET_AES void EncryptOneBlock(TSchedule<Rounds> round_keys, const std::uint8_t* in,
                                        std::uint8_t* out) {
  const TRoundKeys<Rounds> keys = LoadRoundKeys<Rounds>(round_keys);
  Store(out, Encrypt(keys, Load(in)));
}

template <std::size_t Rounds>
KELVORN_TARGET_AES void DecryptOneBlock(TSchedule<Rounds> decrypt_round_keys,
                                        const std::uint8_t* in, std::uint8_t* out) {
  const TRoundKeys<Rounds> keys = LoadRoundKeys<Rounds>(decrypt_round_keys);
  Store(out, Decrypt(keys, Load(in)));
}

template <std::size_t Rounds>
KELVORN_TARGET_AES void EncryptChain(TSchedule<Rounds> round_keys,
                                     std::span<const std::uint8_t, 16> iv, std::uint8_t* data,
                                     std::size_t blocks) {
  // CBC encryption is a chain: each block needs the previous cipher text, so blocks go one by
  // one and the speed is bound by the latency of the AES rounds.
  const TRoundKeys<Rounds> keys = LoadRoundKeys<Rounds>(round_keys);
  __m128i prev = Load(iv.data());
  // prev starts as the IV and then carries each cipher block into the next XOR. Output overwrites
  // input in the same buffer.
  for (std::size_t n = 0; n < blocks; ++n, data += 16) {
    prev = Encrypt(keys, _mm_xor_si128(Load(data), prev));
    Store(data, prev);
  }
}

template <std::size_t Rounds>
KELVORN_TARGET_AES void DecryptChain(TSchedule<Rounds> decrypt_round_keys,
                                     std::span<const std::uint8_t, 16> iv, std::uint8_t* data,
                                     std::size_t blocks) {
  // CBC decryption has no chain through the cipher, so four blocks run interleaved to keep the
  // AES unit busy. Every cipher block is loaded before its plain text overwrites it.
  const TRoundKeys<Rounds> keys = LoadRoundKeys<Rounds>(decrypt_round_keys);
  __m128i prev = Load(iv.data());
  std::size_t n = 0;
  // Works in groups of four. For 10 blocks this covers blocks 0 to 7 in two passes and leaves
  // blocks 8 and 9 to the tail loop.
  for (; n + 4 <= blocks; n += 4, data += 64) {
    const __m128i c0 = Load(data);
    const __m128i c1 = Load(data + 16);
    const __m128i c2 = Load(data + 32);
    const __m128i c3 = Load(data + 48);
    __m128i b0 = _mm_xor_si128(c0, keys.k[0]);
    __m128i b1 = _mm_xor_si128(c1, keys.k[0]);
    __m128i b2 = _mm_xor_si128(c2, keys.k[0]);
    __m128i b3 = _mm_xor_si128(c3, keys.k[0]);
    for (std::size_t r = 1; r < Rounds; ++r) {
      b0 = _mm_aesdec_si128(b0, keys.k[r]);
      b1 = _mm_aesdec_si128(b1, keys.k[r]);
      b2 = _mm_aesdec_si128(b2, keys.k[r]);
      b3 = _mm_aesdec_si128(b3, keys.k[r]);
    }
    b0 = _mm_aesdeclast_si128(b0, keys.k[Rounds]);
    b1 = _mm_aesdeclast_si128(b1, keys.k[Rounds]);
    b2 = _mm_aesdeclast_si128(b2, keys.k[Rounds]);
    b3 = _mm_aesdeclast_si128(b3, keys.k[Rounds]);
    // Block 0 chains to prev, which is the IV or the last cipher block of the previous group.
    // Blocks 1 to 3 chain to c0 to c2, which were kept in registers because memory now holds plain
    // text.
    Store(data, _mm_xor_si128(b0, prev));
    Store(data + 16, _mm_xor_si128(b1, c0));
    Store(data + 32, _mm_xor_si128(b2, c1));
    Store(data + 48, _mm_xor_si128(b3, c2));
    // Carries the chain into the next group or into the tail loop.
    prev = c3;
  }
  for (; n < blocks; ++n, data += 16) {
    // Keeps the cipher block before the store overwrites it, since the next block needs it as its
    // chaining value.
    const __m128i cipher = Load(data);
    Store(data, _mm_xor_si128(Decrypt(keys, cipher), prev));
    prev = cipher;
  }
}

}  // namespace

bool Supported() {
  // A function-local static, initialised once and thread-safely, so the CPU query runs a single
  // time per process.
  static const bool supported = [] {
    // Initialises the CPU data that __builtin_cpu_supports reads, so the check is correct even if
    // this first runs during static initialisation.
    __builtin_cpu_init();
    // Both features are required because the target attribute compiles these functions for aes and
    // sse4.1 together.
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
  }();
  return supported;
}

// The 176-byte extent selects the 10-round templates; the 240-byte overloads below select 14
// rounds.
KELVORN_TARGET_AES void EncryptBlock(std::span<const std::uint8_t, 176> round_keys,
                                     const std::uint8_t* in, std::uint8_t* out) {
  EncryptOneBlock<10>(round_keys, in, out);
}
KELVORN_TARGET_AES void DecryptBlock(std::span<const std::uint8_t, 176> decrypt_round_keys,
                                     const std::uint8_t* in, std::uint8_t* out) {
  DecryptOneBlock<10>(decrypt_round_keys, in, out);
}
KELVORN_TARGET_AES void EncryptBlock(std::span<const std::uint8_t, 240> round_keys,
                                     const std::uint8_t* in, std::uint8_t* out) {
  EncryptOneBlock<14>(round_keys, in, out);
}
KELVORN_TARGET_AES void DecryptBlock(std::span<const std::uint8_t, 240> decrypt_round_keys,
                                     const std::uint8_t* in, std::uint8_t* out) {
  DecryptOneBlock<14>(decrypt_round_keys, in, out);
}

KELVORN_TARGET_AES void EncryptCBC(std::span<const std::uint8_t, 176> round_keys,
                                   std::span<const std::uint8_t, 16> iv, std::uint8_t* data,
                                   std::size_t blocks) {
  EncryptChain<10>(round_keys, iv, data, blocks);
}
KELVORN_TARGET_AES void DecryptCBC(std::span<const std::uint8_t, 176> decrypt_round_keys,
                                   std::span<const std::uint8_t, 16> iv, std::uint8_t* data,
                                   std::size_t blocks) {
  DecryptChain<10>(decrypt_round_keys, iv, data, blocks);
}
KELVORN_TARGET_AES void EncryptCBC(std::span<const std::uint8_t, 240> round_keys,
                                   std::span<const std::uint8_t, 16> iv, std::uint8_t* data,
                                   std::size_t blocks) {
  EncryptChain<14>(round_keys, iv, data, blocks);
}
KELVORN_TARGET_AES void DecryptCBC(std::span<const std::uint8_t, 240> decrypt_round_keys,
                                   std::span<const std::uint8_t, 16> iv, std::uint8_t* data,
                                   std::size_t blocks) {
  DecryptChain<14>(decrypt_round_keys, iv, data, blocks);
}

#else  // not x86: there is no hardware path, and Supported() keeps callers away from it.

// Leads callers to the portable code, so the stubs below are reached only when a caller skips this
// check.
bool Supported() { return false; }

void EncryptBlock(std::span<const std::uint8_t, 176>, const std::uint8_t*, std::uint8_t*) {
  // Stops the program rather than return the buffer untouched, which would pass it off as cipher
  // text.
  std::abort();
}
void DecryptBlock(std::span<const std::uint8_t, 176>, const std::uint8_t*, std::uint8_t*) {
  std::abort();
}
void EncryptBlock(std::span<const std::uint8_t, 240>, const std::uint8_t*, std::uint8_t*) {
  std::abort();
}
void DecryptBlock(std::span<const std::uint8_t, 240>, const std::uint8_t*, std::uint8_t*) {
  std::abort();
}
void EncryptCBC(std::span<const std::uint8_t, 176>, std::span<const std::uint8_t, 16>,
                std::uint8_t*, std::size_t) {
  std::abort();
}
void DecryptCBC(std::span<const std::uint8_t, 176>, std::span<const std::uint8_t, 16>,
                std::uint8_t*, std::size_t) {
  std::abort();
}
void EncryptCBC(std::span<const std::uint8_t, 240>, std::span<const std::uint8_t, 16>,
                std::uint8_t*, std::size_t) {
  std::abort();
}
void DecryptCBC(std::span<const std::uint8_t, 240>, std::span<const std::uint8_t, 16>,
                std::uint8_t*, std::size_t) {
  std::abort();
}

#endif

}  // namespace kelvorn::aes_ni
