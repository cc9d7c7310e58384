// Throughput of the cryptographic primitives over 1 MiB buffers, the scale of the stream data
// the object encryption pushes through them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "security/tarvel_aes128.h"
#include "security/tarvel_aes256.h"
#include "security/tarvel_md5.h"
#include "security/tarvel_rc4.h"
#include "security/tarvel_sha256.h"
#include "security/tarvel_sha512.h"

namespace kelvorn {
namespace {

// 1,048,576 bytes: a whole number (65,536) of 16-byte AES blocks.
constexpr std::size_t kBufferSize = 1 << 20;

std::vector<std::uint8_t> Buffer() {
  std::vector<std::uint8_t> buffer(kBufferSize);
  std::uint32_t x = 1;
  // Same recurrence as elsewhere with seed 1; the top byte of each state fills the buffer.
  for (std::uint8_t& byte : buffer) {
    x = x * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(x >> 24);
  }
  return buffer;
}

// Used as the 16-byte RC4 key and as the AES-128 key.
constexpr std::array<std::uint8_t, 16> kKey = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                               0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
// NIST SP 800-38A, F.2.5.
constexpr std::array<std::uint8_t, 32> kKey256 = {
    0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae, 0xf0, 0x85, 0x7d, 0x77, 0x81,
    0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61, 0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
// Every CBC pass starts from this same IV.
constexpr std::array<std::uint8_t, 16> kIv = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Rate is iterations times 1 MiB.
void SetThroughput(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBufferSize));
}

void BM_RC4(benchmark::State& state) {
  std::vector<std::uint8_t> buffer = Buffer();
  const std::string key(reinterpret_cast<const char*>(kKey.data()), kKey.size());
  for (auto _ : state) {
    // Works in place, so each pass takes the previous pass's output. ClobberMemory makes the
    // writes count as observed.
    RC4CryptInPlace(key, buffer);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  SetThroughput(state);
}
BENCHMARK(BM_RC4);

void BM_MD5(benchmark::State& state) {
  const std::vector<std::uint8_t> buffer = Buffer();
  for (auto _ : state) {
    TMD5Digest digest = MD5OfBytes(std::span<const std::uint8_t>(buffer));
    benchmark::DoNotOptimize(digest);
  }
  SetThroughput(state);
}
BENCHMARK(BM_MD5);

// SHA-256 on the SHA extensions when the CPU has them, and on the portable code.
void SHA256(benchmark::State& state, TSHAImplementation implementation) {
  // The hardware row is skipped where the CPU cannot run it, so only the portable row remains
  // there.
  if (implementation == TSHAImplementation::Best && !TTarvelSHA256::HardwareAvailable()) {
    state.SkipWithError("this CPU has no SHA extensions");
    return;
  }
  const std::vector<std::uint8_t> buffer = Buffer();
  TTarvelSHA256 sha(implementation);
  for (auto _ : state) {
    // Each pass hashes the whole buffer as one message: one Update, then Final.
    sha.Update(buffer);
    TSHA256Digest digest = sha.Final();
    benchmark::DoNotOptimize(digest);
  }
  SetThroughput(state);
}

void BM_SHA256(benchmark::State& state) { SHA256(state, TSHAImplementation::Best); }
void BM_SHA256_Portable(benchmark::State& state) { SHA256(state, TSHAImplementation::Portable); }
BENCHMARK(BM_SHA256);
BENCHMARK(BM_SHA256_Portable);

void BM_SHA512(benchmark::State& state) {
  const std::vector<std::uint8_t> buffer = Buffer();
  for (auto _ : state) {
    TSHA512Digest digest = SHA512OfBytes(std::span<const std::uint8_t>(buffer));
    benchmark::DoNotOptimize(digest);
  }
  SetThroughput(state);
}
BENCHMARK(BM_SHA512);

bool Usable(benchmark::State& state, TAESImplementation implementation) {
  // AES-NI presence is checked through TTarvelAES128 for both key sizes.
  if (implementation == TAESImplementation::Best && !TTarvelAES128::HardwareAvailable()) {
    state.SkipWithError("this CPU has no AES-NI");
    return false;
  }
  return true;
}

// AES-CBC over a 1 MiB buffer, one key size, direction and implementation per benchmark.
template <class TCipher, std::size_t KeySize>
void AESCBC(benchmark::State& state, const std::array<std::uint8_t, KeySize>& key,
            TAESImplementation implementation, bool encrypt) {
  // TCipher must build from an implementation, take a KeySize-byte key in SetKey and offer
  // in-place CBC encrypt and decrypt.
  if (!Usable(state, implementation)) {
    return;
  }
  std::vector<std::uint8_t> buffer = Buffer();
  TCipher aes(implementation);
  // Key set once before timing, so key set-up is not measured.
  aes.SetKey(key);
  for (auto _ : state) {
    if (encrypt) {
      // In place, so each pass transforms the previous pass's output.
      aes.EncryptCBCInPlace(kIv, buffer);
    } else {
      aes.DecryptCBCInPlace(kIv, buffer);
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  SetThroughput(state);
}

// "Hardware" rows use Best; Usable skips them on CPUs without AES-NI.
void BM_AES128_CBC_Encrypt_Hardware(benchmark::State& state) {
  AESCBC<TTarvelAES128>(state, kKey, TAESImplementation::Best, true);
}
void BM_AES128_CBC_Decrypt_Hardware(benchmark::State& state) {
  AESCBC<TTarvelAES128>(state, kKey, TAESImplementation::Best, false);
}
void BM_AES128_CBC_Encrypt_Portable(benchmark::State& state) {
  AESCBC<TTarvelAES128>(state, kKey, TAESImplementation::Portable, true);
}
void BM_AES128_CBC_Decrypt_Portable(benchmark::State& state) {
  AESCBC<TTarvelAES128>(state, kKey, TAESImplementation::Portable, false);
}
BENCHMARK(BM_AES128_CBC_Encrypt_Hardware);
BENCHMARK(BM_AES128_CBC_Decrypt_Hardware);
BENCHMARK(BM_AES128_CBC_Encrypt_Portable);
BENCHMARK(BM_AES128_CBC_Decrypt_Portable);

void BM_AES256_CBC_Encrypt_Hardware(benchmark::State& state) {
  AESCBC<TTarvelAES256>(state, kKey256, TAESImplementation::Best, true);
}
void BM_AES256_CBC_Decrypt_Hardware(benchmark::State& state) {
  AESCBC<TTarvelAES256>(state, kKey256, TAESImplementation::Best, false);
}
void BM_AES256_CBC_Encrypt_Portable(benchmark::State& state) {
  AESCBC<TTarvelAES256>(state, kKey256, TAESImplementation::Portable, true);
}
void BM_AES256_CBC_Decrypt_Portable(benchmark::State& state) {
  AESCBC<TTarvelAES256>(state, kKey256, TAESImplementation::Portable, false);
}
BENCHMARK(BM_AES256_CBC_Encrypt_Hardware);
BENCHMARK(BM_AES256_CBC_Decrypt_Hardware);
BENCHMARK(BM_AES256_CBC_Encrypt_Portable);
BENCHMARK(BM_AES256_CBC_Decrypt_Portable);

}  // namespace
}  // namespace kelvorn
