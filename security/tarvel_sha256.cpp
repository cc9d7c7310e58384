#include "security/tarvel_sha256.h"

#include <algorithm>
#include <bit>

#include "base/byte_order.h"
#include "security/tarvel_sha256_constants.h"
#include "security/tarvel_sha256_ni.h"

namespace kelvorn {
namespace {

// FIPS 180-4, 5.3.3: the first 32 bits of the fractional parts of the square roots of the
// first 8 primes.
constexpr std::array<std::uint32_t, 8> kInitialHash = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The functions of FIPS 180-4, 4.1.2; Ch and Maj in forms with fewer operations.
inline std::uint32_t Ch(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return z ^ (x & (y ^ z));
}
inline std::uint32_t Maj(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & y) | (z & (x | y));
}
inline std::uint32_t BigSigma0(std::uint32_t x) {
  return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
inline std::uint32_t BigSigma1(std::uint32_t x) {
  return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
inline std::uint32_t SmallSigma0(std::uint32_t x) {
  return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
inline std::uint32_t SmallSigma1(std::uint32_t x) {
  return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}

// One round of FIPS 180-4, 6.2.2 step 3, written so the working variables never move: the
// caller names them rotated by one place per round, and only d and h change.
inline void Round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d,
                  std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t& h,
                  std::uint32_t constant_plus_word) {
  const std::uint32_t t1 = h + BigSigma1(e) + Ch(e, f, g) + constant_plus_word;
  d += t1;
  h = t1 + BigSigma0(a) + Maj(a, b, c);
}

// Runs the compression function over count 64-byte blocks at data.
void ProcessBlocksPortable(std::array<std::uint32_t, 8>& state, const std::uint8_t* data,
                           std::size_t count) {
  for (std::size_t block = 0; block < count; ++block, data += 64) {
    // The message schedule, FIPS 180-4, 6.2.2 step 1.
    std::array<std::uint32_t, 64> w;
    for (std::size_t t = 0; t < 16; ++t) {
      w[t] = LoadBE32(data + 4 * t);
    }
    for (std::size_t t = 16; t < 64; ++t) {
      w[t] = SmallSigma1(w[t - 2]) + w[t - 7] + SmallSigma0(w[t - 15]) + w[t - 16];
    }

    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];
    std::uint32_t e = state[4];
    std::uint32_t f = state[5];
    std::uint32_t g = state[6];
    std::uint32_t h = state[7];
    for (std::size_t t = 0; t < 64; t += 8) {
      Round(a, b, c, d, e, f, g, h, kSHA256RoundConstants[t] + w[t]);
      Round(h, a, b, c, d, e, f, g, kSHA256RoundConstants[t + 1] + w[t + 1]);
      Round(g, h, a, b, c, d, e, f, kSHA256RoundConstants[t + 2] + w[t + 2]);
      Round(f, g, h, a, b, c, d, e, kSHA256RoundConstants[t + 3] + w[t + 3]);
      Round(e, f, g, h, a, b, c, d, kSHA256RoundConstants[t + 4] + w[t + 4]);
      Round(d, e, f, g, h, a, b, c, kSHA256RoundConstants[t + 5] + w[t + 5]);
      Round(c, d, e, f, g, h, a, b, kSHA256RoundConstants[t + 6] + w[t + 6]);
      Round(b, c, d, e, f, g, h, a, kSHA256RoundConstants[t + 7] + w[t + 7]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

}  // namespace

bool TTarvelSHA256::HardwareAvailable() { return sha_ni::Supported(); }

TTarvelSHA256::TTarvelSHA256(TSHAImplementation implementation)
    : hardware_(implementation == TSHAImplementation::Best && sha_ni::Supported()) {
  Reset();
}

void TTarvelSHA256::Reset() {
  state_ = kInitialHash;
  length_ = 0;
  buffered_ = 0;
}

void TTarvelSHA256::ProcessBlocks(const std::uint8_t* data, std::size_t count) {
  if (hardware_) {
    sha_ni::ProcessBlocks(state_, data, count);
  } else {
    ProcessBlocksPortable(state_, data, count);
  }
}

void TTarvelSHA256::Update(std::span<const std::uint8_t> data) {
  length_ += data.size();
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();

  // Complete a partly filled block first.
  if (buffered_ > 0) {
    const std::size_t take = std::min(left, buffer_.size() - buffered_);
    std::copy_n(p, take, buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
    buffered_ += take;
    p += take;
    left -= take;
    if (buffered_ < buffer_.size()) {
      return;
    }
    ProcessBlocks(buffer_.data(), 1);
    buffered_ = 0;
  }

  // Whole blocks straight from the caller's memory, without copying.
  const std::size_t blocks = left / kBlockSize;
  if (blocks > 0) {
    ProcessBlocks(p, blocks);
    p += blocks * kBlockSize;
    left -= blocks * kBlockSize;
  }

  std::copy_n(p, left, buffer_.begin());
  buffered_ = left;
}

void TTarvelSHA256::Update(std::string_view data) {
  Update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()),
                                       data.size()));
}

TSHA256Digest TTarvelSHA256::Final() {
  // Padding (FIPS 180-4, 5.1.1): a 1 bit, zeros up to 56 mod 64 bytes, then the message length
  // in bits as a 64-bit big-endian number.
  const std::uint64_t bit_length = length_ * 8;
  std::array<std::uint8_t, 72> tail{};
  tail[0] = 0x80;
  const std::size_t pad = (buffered_ < 56) ? (56 - buffered_) : (120 - buffered_);
  StoreBE64(bit_length, tail.data() + pad);
  Update(std::span<const std::uint8_t>(tail.data(), pad + 8));

  TSHA256Digest digest;
  for (std::size_t n = 0; n < state_.size(); ++n) {
    StoreBE32(state_[n], digest.data() + 4 * n);
  }
  Reset();
  return digest;
}

TSHA256Digest SHA256OfBytes(std::span<const std::uint8_t> data) {
  TTarvelSHA256 sha;
  sha.Update(data);
  return sha.Final();
}

TSHA256Digest SHA256OfBytes(std::string_view data) {
  TTarvelSHA256 sha;
  sha.Update(data);
  return sha.Final();
}

}  // namespace kelvorn
