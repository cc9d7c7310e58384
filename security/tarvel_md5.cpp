/*
 * Computes MD5 digests incrementally. Update gathers input into 64-byte blocks and hands whole
 * blocks to ProcessBlocks, which runs the 64 steps of the compression function over the four
 * chaining words. Blocks already whole in the caller's memory are compressed where they lie, and
 * only the leftover bytes are copied into buffer_. Final pushes the padding and bit length through
 * Update itself, writes the four words little-endian and resets the object. MD5OfBytes and
 * MD5OfStream each wrap one TTarvelMD5, and DigestToBytes and DigestToHex format the 16 digest
 * bytes.
 */
#include "security/tarvel_md5.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "base/byte_order.h"

namespace kelvorn {
namespace {

// The four auxiliary functions of RFC 1321, 3.4, in forms with fewer operations.
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  // Bitwise select: where x has a 1 the result is y (z ^ y ^ z), where it has a 0 it is z, the
  // same as (x & y) | (~x & z).
  return z ^ (x & (y ^ z));
}
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  // The same select with z as the chooser: x where z has a 1, y where it has a 0.
  return y ^ (z & (x ^ y));
}
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// One step: a = b + ((a + fn(b, c, d) + word + constant) <<< shift).
template <std::uint32_t (*Fn)(std::uint32_t, std::uint32_t, std::uint32_t)>
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t word, std::uint32_t constant, int shift) {
  // Unsigned additions wrap mod 2^32 as MD5 requires. The callers rotate the order of a, b, c, d
  // from one step to the next, so each word takes every role in turn.
  a = b + std::rotl(a + Fn(b, c, d) + word + constant, shift);
}

// Runs the compression function over count 64-byte blocks at data.
void ProcessBlocks(std::array<std::uint32_t, 4>& state, const std::uint8_t* data,
                   std::size_t count) {
  std::uint32_t a = state[0];
  std::uint32_t b = state[1];
  std::uint32_t c = state[2];
  std::uint32_t d = state[3];
  for (std::size_t block = 0; block < count; ++block, data += 64) {
    std::uint32_t x[16];
    for (std::size_t n = 0; n < 16; ++n) {
      x[n] = LoadLE32(data + 4 * n);
    }
    // The chaining values from before this block are added back after all 64 steps.
    const std::uint32_t aa = a;
    const std::uint32_t bb = b;
    const std::uint32_t cc = c;
    const std::uint32_t dd = d;

    // Round 1; the constants are floor(2^32 * abs(sin(i))) for i = 1..64 (RFC 1321, 3.4).
    Step<F>(a, b, c, d, x[0], 0xd76aa478, 7);
    Step<F>(d, a, b, c, x[1], 0xe8c7b756, 12);
    Step<F>(c, d, a, b, x[2], 0x242070db, 17);
    Step<F>(b, c, d, a, x[3], 0xc1bdceee, 22);
    Step<F>(a, b, c, d, x[4], 0xf57c0faf, 7);
    Step<F>(d, a, b, c, x[5], 0x4787c62a, 12);
    Step<F>(c, d, a, b, x[6], 0xa8304613, 17);
    Step<F>(b, c, d, a, x[7], 0xfd469501, 22);
    Step<F>(a, b, c, d, x[8], 0x698098d8, 7);
    Step<F>(d, a, b, c, x[9], 0x8b44f7af, 12);
    Step<F>(c, d, a, b, x[10], 0xffff5bb1, 17);
    Step<F>(b, c, d, a, x[11], 0x895cd7be, 22);
    Step<F>(a, b, c, d, x[12], 0x6b901122, 7);
    Step<F>(d, a, b, c, x[13], 0xfd987193, 12);
    Step<F>(c, d, a, b, x[14], 0xa679438e, 17);
    Step<F>(b, c, d, a, x[15], 0x49b40821, 22);

    // Round 2.
    Step<G>(a, b, c, d, x[1], 0xf61e2562, 5);
    Step<G>(d, a, b, c, x[6], 0xc040b340, 9);
    Step<G>(c, d, a, b, x[11], 0x265e5a51, 14);
    Step<G>(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    Step<G>(a, b, c, d, x[5], 0xd62f105d, 5);
    Step<G>(d, a, b, c, x[10], 0x02441453, 9);
    Step<G>(c, d, a, b, x[15], 0xd8a1e681, 14);
    Step<G>(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    Step<G>(a, b, c, d, x[9], 0x21e1cde6, 5);
    Step<G>(d, a, b, c, x[14], 0xc33707d6, 9);
    Step<G>(c, d, a, b, x[3], 0xf4d50d87, 14);
    Step<G>(b, c, d, a, x[8], 0x455a14ed, 20);
    Step<G>(a, b, c, d, x[13], 0xa9e3e905, 5);
    Step<G>(d, a, b, c, x[2], 0xfcefa3f8, 9);
    Step<G>(c, d, a, b, x[7], 0x676f02d9, 14);
    Step<G>(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // Round 3.
    Step<H>(a, b, c, d, x[5], 0xfffa3942, 4);
    Step<H>(d, a, b, c, x[8], 0x8771f681, 11);
    Step<H>(c, d, a, b, x[11], 0x6d9d6122, 16);
    Step<H>(b, c, d, a, x[14], 0xfde5380c, 23);
    Step<H>(a, b, c, d, x[1], 0xa4beea44, 4);
    Step<H>(d, a, b, c, x[4], 0x4bdecfa9, 11);
    Step<H>(c, d, a, b, x[7], 0xf6bb4b60, 16);
    Step<H>(b, c, d, a, x[10], 0xbebfbc70, 23);
    Step<H>(a, b, c, d, x[13], 0x289b7ec6, 4);
    Step<H>(d, a, b, c, x[0], 0xeaa127fa, 11);
    Step<H>(c, d, a, b, x[3], 0xd4ef3085, 16);
    Step<H>(b, c, d, a, x[6], 0x04881d05, 23);
    Step<H>(a, b, c, d, x[9], 0xd9d4d039, 4);
    Step<H>(d, a, b, c, x[12], 0xe6db99e5, 11);
    Step<H>(c, d, a, b, x[15], 0x1fa27cf8, 16);
    Step<H>(b, c, d, a, x[2], 0xc4ac5665, 23);

    // Round 4.
    Step<I>(a, b, c, d, x[0], 0xf4292244, 6);
    Step<I>(d, a, b, c, x[7], 0x432aff97, 10);
    Step<I>(c, d, a, b, x[14], 0xab9423a7, 15);
    Step<I>(b, c, d, a, x[5], 0xfc93a039, 21);
    Step<I>(a, b, c, d, x[12], 0x655b59c3, 6);
    Step<I>(d, a, b, c, x[3], 0x8f0ccc92, 10);
    Step<I>(c, d, a, b, x[10], 0xffeff47d, 15);
    Step<I>(b, c, d, a, x[1], 0x85845dd1, 21);
    Step<I>(a, b, c, d, x[8], 0x6fa87e4f, 6);
    Step<I>(d, a, b, c, x[15], 0xfe2ce6e0, 10);
    Step<I>(c, d, a, b, x[6], 0xa3014314, 15);
    Step<I>(b, c, d, a, x[13], 0x4e0811a1, 21);
    Step<I>(a, b, c, d, x[4], 0xf7537e82, 6);
    Step<I>(d, a, b, c, x[11], 0xbd3af235, 10);
    Step<I>(c, d, a, b, x[2], 0x2ad7d2bb, 15);
    Step<I>(b, c, d, a, x[9], 0xeb86d391, 21);

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  // state is written only once, after all count blocks have been compressed.
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

}  // namespace

TTarvelMD5::TTarvelMD5() { Reset(); }

void TTarvelMD5::Reset() {
  // Initial chaining values, RFC 1321, 3.3.
  state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  length_ = 0;
  buffered_ = 0;
}

void TTarvelMD5::Update(std::span<const std::uint8_t> data) {
  // Counts bytes. Final multiplies by 8, so the bit length wraps mod 2^64 as RFC 1321 specifies.
  length_ += data.size();
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();

  // Complete a partly filled block first.
  if (buffered_ > 0) {
    // Example: with 60 bytes buffered and 10 new, take is 4. The full buffer is compressed, and
    // the other 6 bytes go through the whole-block path (0 blocks) into the buffer.
    const std::size_t take = std::min(left, buffer_.size() - buffered_);
    std::copy_n(p, take, buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
    buffered_ += take;
    p += take;
    left -= take;
    // The input did not fill the block, so buffered_ stays below 64 and nothing is compressed yet.
    if (buffered_ < buffer_.size()) {
      return;
    }
    ProcessBlocks(state_, buffer_.data(), 1);
    buffered_ = 0;
  }

  // Whole blocks straight from the caller's memory, without copying.
  const std::size_t blocks = left / 64;
  if (blocks > 0) {
    ProcessBlocks(state_, p, blocks);
    p += blocks * 64;
    left -= blocks * 64;
  }

  // left is below 64 here, and buffered_ is 0 at this point (it was never set or was just
  // cleared), so the tail fits at the front of buffer_.
  std::copy_n(p, left, buffer_.begin());
  buffered_ = left;
}

void TTarvelMD5::Update(std::string_view data) {
  Update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()),
                                       data.size()));
}

TMD5Digest TTarvelMD5::Final() {
  // Padding (RFC 1321, 3.1 and 3.2): a 1 bit, zeros up to 56 mod 64 bytes, then the message
  // length in bits as a 64-bit little-endian number.
  const std::uint64_t bit_length = length_ * 8;
  std::array<std::uint8_t, 72> tail{};
  tail[0] = 0x80;
  // Example: buffered_ 55 gives pad 1, and 55 + 9 = 64. buffered_ 56 gives pad 64, and 56 + 72 =
  // 128. pad never exceeds 64, so the 72-byte tail always holds the 0x80 byte, the zeros and the 8
  // length bytes.
  const std::size_t pad = (buffered_ < 56) ? (56 - buffered_) : (120 - buffered_);
  for (int n = 0; n < 8; ++n) {
    tail[pad + static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(bit_length >> (8 * n));
  }
  // The tail ends exactly on a block boundary, so this leaves buffered_ at 0 with every byte
  // compressed.
  Update(std::span<const std::uint8_t>(tail.data(), pad + 8));

  TMD5Digest digest;
  for (std::size_t n = 0; n < 4; ++n) {
    StoreLE32(state_[n], digest.data() + 4 * n);
  }
  // Leaves the object ready for a new message, as the Final contract promises.
  Reset();
  return digest;
}

TMD5Digest MD5OfBytes(std::span<const std::uint8_t> data) {
  TTarvelMD5 md5;
  md5.Update(data);
  return md5.Final();
}

TMD5Digest MD5OfBytes(std::string_view data) {
  TTarvelMD5 md5;
  md5.Update(data);
  return md5.Final();
}

std::string MD5OfStream(const TMD5StreamReader& read) {
  std::vector<std::uint8_t> chunk(kMD5StreamChunkSize);
  TTarvelMD5 md5;
  // Ends when the reader reports the end of its stream; a stream is finite, and each round
  // consumes at least one byte of it.
  for (;;) {
    // A reader may return fewer bytes than chunk holds. Only 0 ends the loop, so short reads just
    // take more rounds.
    const std::size_t got = read(std::span<std::uint8_t>(chunk));
    if (got == 0) {
      break;
    }
    // A count above the chunk size has no bytes behind it to hash, so the function returns no
    // digest at all.
    if (got > chunk.size()) {
      return {};
    }
    md5.Update(std::span<const std::uint8_t>(chunk.data(), got));
  }
  return DigestToBytes(md5.Final());
}

std::string DigestToBytes(const TMD5Digest& digest) {
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::string DigestToHex(const TMD5Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    // High nibble first: byte 0xa5 becomes "a5".
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

}  // namespace kelvorn
