/*
 * SHA-512 and SHA-384 hashing, both built on one shared core that differs only in its starting
 * hash words and in how many output bytes Final keeps. Update fills a 128-byte buffer and sends
 * whole blocks to the compression function, reading straight from the caller's memory where it
 * can. Final pads by feeding a tail through Update, writes the eight state words big-endian, and
 * then resets. The core keeps a pointer to its initial hash array, so that array must outlive the
 * core.
 */
#include "security/tarvel_sha512.h"

#include <algorithm>
#include <bit>

#include "base/byte_order.h"

namespace kelvorn {
namespace {

// FIPS 180-4, 4.2.3: the first 64 bits of the fractional parts of the cube roots of the first
// 80 primes.
constexpr std::array<std::uint64_t, 80> kRoundConstants = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

// FIPS 180-4, 5.3.5 and 5.3.4: the first 64 bits of the fractional parts of the square roots
// of the first 8 primes for SHA-512, of the 9th to 16th primes for SHA-384.
constexpr std::array<std::uint64_t, 8> kSHA512InitialHash = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
// Both initial-hash arrays live at namespace scope, so the pointer that TSHA512Core keeps to them
// stays valid for the whole run.
constexpr std::array<std::uint64_t, 8> kSHA384InitialHash = {
    0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
    0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};

// The functions of FIPS 180-4, 4.1.3; Ch and Maj in forms with fewer operations.
inline std::uint64_t Ch(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
  // For each bit, this yields y where x is 1 and z where x is 0; for example, x=1, y=1, z=0 gives
  // 0^(1&1)=1, which is y.
  return z ^ (x & (y ^ z));
}
inline std::uint64_t Maj(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
  // A bit is set when at least two of x, y and z are set: x&y covers x and y together, and z&(x|y)
  // covers z with either of them.
  return (x & y) | (z & (x | y));
}
inline std::uint64_t BigSigma0(std::uint64_t x) {
  return std::rotr(x, 28) ^ std::rotr(x, 34) ^ std::rotr(x, 39);
}
inline std::uint64_t BigSigma1(std::uint64_t x) {
  return std::rotr(x, 14) ^ std::rotr(x, 18) ^ std::rotr(x, 41);
}
inline std::uint64_t SmallSigma0(std::uint64_t x) {
  return std::rotr(x, 1) ^ std::rotr(x, 8) ^ (x >> 7);
}
inline std::uint64_t SmallSigma1(std::uint64_t x) {
  return std::rotr(x, 19) ^ std::rotr(x, 61) ^ (x >> 6);
}

// One round of FIPS 180-4, 6.4.2 step 3, written so the working variables never move: the
// caller names them rotated by one place per round, and only d and h change.
inline void Round(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& d,
                  std::uint64_t e, std::uint64_t f, std::uint64_t g, std::uint64_t& h,
                  std::uint64_t constant_plus_word) {
  // All sums wrap mod 2^64 through unsigned arithmetic, as the standard requires.
  const std::uint64_t t1 = h + BigSigma1(e) + Ch(e, f, g) + constant_plus_word;
  d += t1;
  // The updated d becomes the next round's e and the updated h becomes its a, through the caller's
  // rotation of the argument names.
  h = t1 + BigSigma0(a) + Maj(a, b, c);
}

// Runs the compression function over count 128-byte blocks at data.
void ProcessBlocks(std::array<std::uint64_t, 8>& state, const std::uint8_t* data,
                   std::size_t count) {
  // With count 0 the loop body never runs and state is left unchanged.
  for (std::size_t block = 0; block < count; ++block, data += 128) {
    // The message schedule, FIPS 180-4, 6.4.2 step 1.
    std::array<std::uint64_t, 80> w;
    for (std::size_t t = 0; t < 16; ++t) {
      w[t] = LoadBE64(data + 8 * t);
    }
    // w[t] reads w[t-16] through w[t-2], so the words must be computed in ascending order.
    for (std::size_t t = 16; t < 80; ++t) {
      w[t] = SmallSigma1(w[t - 2]) + w[t - 7] + SmallSigma0(w[t - 15]) + w[t - 16];
    }

    std::uint64_t a = state[0];
    std::uint64_t b = state[1];
    std::uint64_t c = state[2];
    std::uint64_t d = state[3];
    std::uint64_t e = state[4];
    std::uint64_t f = state[5];
    std::uint64_t g = state[6];
    std::uint64_t h = state[7];
    // 80 rounds make ten passes of eight, and after eight one-place rotations the names line up
    // with a..h again.
    for (std::size_t t = 0; t < 80; t += 8) {
      Round(a, b, c, d, e, f, g, h, kRoundConstants[t] + w[t]);
      Round(h, a, b, c, d, e, f, g, kRoundConstants[t + 1] + w[t + 1]);
      Round(g, h, a, b, c, d, e, f, kRoundConstants[t + 2] + w[t + 2]);
      Round(f, g, h, a, b, c, d, e, kRoundConstants[t + 3] + w[t + 3]);
      Round(e, f, g, h, a, b, c, d, kRoundConstants[t + 4] + w[t + 4]);
      Round(d, e, f, g, h, a, b, c, kRoundConstants[t + 5] + w[t + 5]);
      Round(c, d, e, f, g, h, a, b, kRoundConstants[t + 6] + w[t + 6]);
      Round(b, c, d, e, f, g, h, a, kRoundConstants[t + 7] + w[t + 7]);
    }
    // The feed-forward addition of the compressed block into the running hash, wrapping mod 2^64.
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

// ---- TSHA512Core ---------------------------------------------------------------------------

TSHA512Core::TSHA512Core(const std::array<std::uint64_t, 8>& initial_hash)
    : initial_hash_(&initial_hash) {
  // Loading the initial hash here lets Final reuse Reset to start a fresh message.
  Reset();
}

void TSHA512Core::Reset() {
  state_ = *initial_hash_;
  length_ = 0;
  buffered_ = 0;
}

// length_ is counted in bytes and wraps after 2^64 bytes; Final turns it into the bit count.
void TSHA512Core::Update(std::span<const std::uint8_t> data) {
  length_ += data.size();
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();

  // Complete a partly filled block first.
  if (buffered_ > 0) {
    // For example, with buffered_=100 and 50 new bytes, take is 28, which fills the block and
    // leaves 22 bytes for later.
    const std::size_t take = std::min(left, buffer_.size() - buffered_);
    std::copy_n(p, take, buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
    buffered_ += take;
    p += take;
    left -= take;
    // The block is still partial, so nothing is compressed, and buffered_ stays below 128.
    if (buffered_ < buffer_.size()) {
      return;
    }
    ProcessBlocks(state_, buffer_.data(), 1);
    buffered_ = 0;
  }

  // Whole blocks straight from the caller's memory, without copying.
  const std::size_t blocks = left / kBlockSize;
  if (blocks > 0) {
    ProcessBlocks(state_, p, blocks);
    p += blocks * kBlockSize;
    left -= blocks * kBlockSize;
  }

  // buffered_ is 0 at this point, so the remainder (below 128 bytes) starts at the front of the
  // buffer.
  std::copy_n(p, left, buffer_.begin());
  buffered_ = left;
}

void TSHA512Core::Final(std::span<std::uint8_t> out) {
  // Padding (FIPS 180-4, 5.1.2): a 1 bit, zeros up to 112 mod 128 bytes, then the message
  // length in bits as a 128-bit big-endian number; a byte count needs at most 67 bits of it.
  std::array<std::uint8_t, 144> tail{};
  tail[0] = 0x80;
  // With buffered_=100, pad is 12 and 100+12+16=128, which is one block; with buffered_=115, pad
  // is 125 and the total of 256 is two blocks. The largest tail is 128+16=144 bytes, when
  // buffered_=112, and pad is never 0, so the 0x80 byte always fits.
  const std::size_t pad = (buffered_ < 112) ? (112 - buffered_) : (240 - buffered_);
  // length_>>61 holds the top three bits of the 67-bit bit count, and length_<<3 holds the low 64
  // bits; for example, length_=2^61 gives a high word of 1 and a low word of 0.
  StoreBE64(length_ >> 61, tail.data() + pad);
  StoreBE64(length_ << 3, tail.data() + pad + 8);
  // The tail brings the total to a multiple of 128, so this Update compresses it completely. The
  // growth of length_ it causes is dropped by the Reset below.
  Update(std::span<const std::uint8_t>(tail.data(), pad + 16));

  std::array<std::uint8_t, 64> hash;
  for (std::size_t n = 0; n < state_.size(); ++n) {
    StoreBE64(state_[n], hash.data() + 8 * n);
  }
  // SHA-384 passes a 48-byte span and so receives only the first six state words; SHA-512 receives
  // all 64 bytes.
  std::copy_n(hash.begin(), std::min(out.size(), hash.size()), out.begin());
  Reset();
}

// ---- TTarvelSHA512, TTarvelSHA384 ----------------------------------------------------------

TTarvelSHA512::TTarvelSHA512() : core_(kSHA512InitialHash) {}

// Reinterpreting the chars as unsigned bytes lets the string feed the span overload without
// copying.
void TTarvelSHA512::Update(std::string_view data) {
  core_.Update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()),
                                             data.size()));
}

TSHA512Digest TTarvelSHA512::Final() {
  // Left uninitialised on purpose, because the core writes all 64 bytes.
  TSHA512Digest digest;
  core_.Final(digest);
  return digest;
}

TTarvelSHA384::TTarvelSHA384() : core_(kSHA384InitialHash) {}

void TTarvelSHA384::Update(std::string_view data) {
  core_.Update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()),
                                             data.size()));
}

TSHA384Digest TTarvelSHA384::Final() {
  TSHA384Digest digest;
  core_.Final(digest);
  return digest;
}

// Each helper hashes one whole message on a fresh object, so no state carries over between calls.
TSHA512Digest SHA512OfBytes(std::span<const std::uint8_t> data) {
  TTarvelSHA512 sha;
  sha.Update(data);
  return sha.Final();
}

TSHA512Digest SHA512OfBytes(std::string_view data) {
  TTarvelSHA512 sha;
  sha.Update(data);
  return sha.Final();
}

TSHA384Digest SHA384OfBytes(std::span<const std::uint8_t> data) {
  TTarvelSHA384 sha;
  sha.Update(data);
  return sha.Final();
}

TSHA384Digest SHA384OfBytes(std::string_view data) {
  TTarvelSHA384 sha;
  sha.Update(data);
  return sha.Final();
}

}  // namespace kelvorn
