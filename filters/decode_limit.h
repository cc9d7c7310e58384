// The bound on how many bytes one decode may produce.
//
// Stream data comes from untrusted files, and a few kilobytes of Flate or LZW data can
// describe gigabytes. Every decoder therefore takes a maximum output size and treats output
// beyond it as corrupt data: the decode gives the empty string, as for any other broken
// stream. The functions that take no explicit limit use DecodeLimitFor(input length).
#pragma once

#include <cstddef>
#include <string>

namespace kelvorn {

// Streams whose data is small may still decode to this much: large enough for any
// cross-reference stream, object stream or page content a real file holds.
inline constexpr std::size_t kDecodeLimitFloor = std::size_t{64} << 20;  // 64 MiB

// Nothing decodes to more than this, however large its input: the whole decoded stream
// is held in memory at once.
inline constexpr std::size_t kDecodeLimitCeiling = std::size_t{1} << 30;  // 1 GiB

// Above the largest expansion a single well-formed filter reaches (deflate about 1032:1,
// LZW with 12-bit codes about 2600:1), so one filter alone is refused only by the ceiling.
// The ratio matters for filter chains such as [/FlateDecode /FlateDecode]: a caller that
// computes the limit once from the stream's raw length and passes it to every filter of the
// chain keeps a small stream from multiplying its expansion.
inline constexpr std::size_t kDecodeLimitRatio = 4096;

// min(ceiling, max(floor, ratio x encoded_size)), without overflow.
constexpr std::size_t DecodeLimitFor(std::size_t encoded_size) {
  if (encoded_size >= kDecodeLimitCeiling / kDecodeLimitRatio) {
    return kDecodeLimitCeiling;
  }
  const std::size_t scaled = encoded_size * kDecodeLimitRatio;
  return scaled < kDecodeLimitFloor ? kDecodeLimitFloor : scaled;
}

// Resizes out to n bytes with room for no more than n: std::string's own growth doubles
// the old capacity, so a buffer grown up to a size bound could hold up to twice the bound.
// The old bytes are copied once, as doubling would copy them.
inline void ResizeWithinBound(std::string& out, std::size_t n) {
  if (n <= out.capacity()) {
    out.resize(n);
    return;
  }
  std::string grown;
  grown.reserve(n);  // from an empty string: exactly n (beyond the small-string size)
  grown.append(out);
  grown.resize(n);
  out.swap(grown);
}

}  // namespace kelvorn
