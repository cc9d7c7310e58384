// Throughput of the cryptographic primitives over 1 MiB buffers, the scale of the stream data
// the object encryption pushes through them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "security/tarvel_aes128.h"
#include "security/tarvel_md5.h"
#include "security/tarvel_rc4.h"

namespace kelvorn {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

std::vector<std::uint8_t> Buffer() {
  std::vector<std::uint8_t> buffer(kBufferSize);
  std::uint32_t x = 1;
  for (std::uint8_t& byte : buffer) {
    x = x * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(x >> 24);
  }
  return buffer;
}

constexpr std::array<std::uint8_t, 16> kKey = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                               0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
constexpr std::array<std::uint8_t, 16> kIv = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void SetThroughput(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBufferSize));
}

void BM_RC4(benchmark::State& state) {
  std::vector<std::uint8_t> buffer = Buffer();
  const std::string key(reinterpret_cast<const char*>(kKey.data()), kKey.size());
  for (auto _ : state) {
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

bool Usable(benchmark::State& state, TAESImplementation implementation) {
  if (implementation == TAESImplementation::Best && !TTarvelAES128::HardwareAvailable()) {
    state.SkipWithError("this CPU has no AES-NI");
    return false;
  }
  return true;
}

// AES-128-CBC over a 1 MiB buffer, one direction and one implementation per benchmark.
void AESCBC(benchmark::State& state, TAESImplementation implementation, bool encrypt) {
  if (!Usable(state, implementation)) {
    return;
  }
  std::vector<std::uint8_t> buffer = Buffer();
  TTarvelAES128 aes(implementation);
  aes.SetKey(kKey);
  for (auto _ : state) {
    if (encrypt) {
      aes.EncryptCBCInPlace(kIv, buffer);
    } else {
      aes.DecryptCBCInPlace(kIv, buffer);
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  SetThroughput(state);
}

void BM_AES128_CBC_Encrypt_Hardware(benchmark::State& state) {
  AESCBC(state, TAESImplementation::Best, true);
}
void BM_AES128_CBC_Decrypt_Hardware(benchmark::State& state) {
  AESCBC(state, TAESImplementation::Best, false);
}
void BM_AES128_CBC_Encrypt_Portable(benchmark::State& state) {
  AESCBC(state, TAESImplementation::Portable, true);
}
void BM_AES128_CBC_Decrypt_Portable(benchmark::State& state) {
  AESCBC(state, TAESImplementation::Portable, false);
}
BENCHMARK(BM_AES128_CBC_Encrypt_Hardware);
BENCHMARK(BM_AES128_CBC_Decrypt_Hardware);
BENCHMARK(BM_AES128_CBC_Encrypt_Portable);
BENCHMARK(BM_AES128_CBC_Decrypt_Portable);

}  // namespace
}  // namespace kelvorn
