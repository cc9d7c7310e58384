#include "filters/flate_decode.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "filters/decode_limit.h"

namespace kelvorn {

namespace {

// Ends the inflate state on every way out, including a std::bad_alloc while growing.
class InflateStream {
 public:
  InflateStream() = default;
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  ~InflateStream() {
    if (ready_) {
      inflateEnd(&stream_);
    }
  }

  bool Init() {
    ready_ = inflateInit(&stream_) == Z_OK;
    return ready_;
  }
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

// Room the output needs so that one byte past the bound can be seen: max_output + 1.
std::size_t RoomFor(std::size_t max_output) {
  return max_output == std::numeric_limits<std::size_t>::max() ? max_output : max_output + 1;
}

// Row geometry of the predictor parameters, computed in 64 bits so that values from a
// hostile file (each up to 2^31 - 1) cannot overflow.
struct RowGeometry {
  bool positive = false;        // colors, bits per component and columns all above 0
  std::uint64_t row_bytes = 0;  // bytes per row; UINT64_MAX when the product overflows
  std::uint64_t pixel_bytes = 1;
};

RowGeometry GeometryOf(const TPDFFlateParms& parms) {
  RowGeometry g;
  if (parms.colors <= 0 || parms.bits_per_component <= 0 || parms.columns <= 0) {
    return g;
  }
  g.positive = true;
  const auto colors = static_cast<std::uint64_t>(parms.colors);
  const auto bits = static_cast<std::uint64_t>(parms.bits_per_component);
  const auto columns = static_cast<std::uint64_t>(parms.columns);
  const std::uint64_t pixel_bits = colors * bits;  // below 2^62: no overflow
  std::uint64_t row_bits = 0;
  if (__builtin_mul_overflow(pixel_bits, columns, &row_bits)) {
    g.row_bytes = std::numeric_limits<std::uint64_t>::max();
  } else {
    g.row_bytes = row_bits / 8 + (row_bits % 8 != 0 ? 1 : 0);
  }
  g.pixel_bytes = std::max<std::uint64_t>(pixel_bits / 8, 1);
  // 12-bit pixels (three 4-bit components) use a two-byte distance for PNG filtering.
  if (parms.predictor >= 10 && parms.bits_per_component == 4 && parms.colors == 3) {
    g.pixel_bytes = 2;
  }
  return g;
}

unsigned char Paeth(unsigned char left, unsigned char up, unsigned char up_left) {
  // PNG, ISO/IEC 15948, 9.4: the neighbour closest to left + up - up_left, ties in the
  // order left, up, up-left.
  const int a = left;
  const int b = up;
  const int c = up_left;
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) {
    return left;
  }
  return pb <= pc ? up : up_left;
}

// Undoes the PNG row filters in place. Row r's type byte sits at r * (row + 1) and its
// bytes right after; the decoded row is written at r * row. Writing never overtakes
// reading: every byte written lies at or before the byte of the same row just read.
void UnfilterPngRows(std::string& data, std::size_t row, std::size_t pixel) {
  const std::size_t rows = data.size() / (row + 1);
  auto* base = reinterpret_cast<unsigned char*>(data.data());
  const unsigned char* prior = nullptr;  // the previous decoded row; none for the first
  for (std::size_t r = 0; r < rows; ++r) {
    const unsigned char type = base[r * (row + 1)];
    const unsigned char* src = base + r * (row + 1) + 1;
    unsigned char* dst = base + r * row;
    switch (type) {
      case 1:  // Sub
        for (std::size_t i = 0; i < row; ++i) {
          dst[i] = static_cast<unsigned char>(src[i] + (i >= pixel ? dst[i - pixel] : 0));
        }
        break;
      case 2:  // Up
        if (prior == nullptr) {
          std::memmove(dst, src, row);
        } else {
          for (std::size_t i = 0; i < row; ++i) {
            dst[i] = static_cast<unsigned char>(src[i] + prior[i]);
          }
        }
        break;
      case 3:  // Average
        for (std::size_t i = 0; i < row; ++i) {
          const unsigned left = i >= pixel ? dst[i - pixel] : 0;
          const unsigned up = prior != nullptr ? prior[i] : 0;
          dst[i] = static_cast<unsigned char>(src[i] + (left + up) / 2);
        }
        break;
      case 4:  // Paeth
        for (std::size_t i = 0; i < row; ++i) {
          const unsigned char left = i >= pixel ? dst[i - pixel] : 0;
          const unsigned char up = prior != nullptr ? prior[i] : 0;
          const unsigned char up_left = prior != nullptr && i >= pixel ? prior[i - pixel] : 0;
          dst[i] = static_cast<unsigned char>(src[i] + Paeth(left, up, up_left));
        }
        break;
      default:  // None, and unknown types, which are taken as None
        std::memmove(dst, src, row);
        break;
    }
    prior = dst;
  }
  data.resize(rows * row);
}

}  // namespace

namespace detail {

std::string InflateInPieces(std::string_view data, std::size_t max_output, std::size_t max_piece,
                            bool* over_limit, bool keep_prefix) {
  if (over_limit != nullptr) {
    *over_limit = false;
  }
  if (data.empty()) {
    return {};
  }
  max_piece = std::clamp<std::size_t>(max_piece, 1, std::numeric_limits<uInt>::max());
  InflateStream inflater;
  if (!inflater.Init()) {
    return {};
  }
  z_stream& zs = inflater.get();
  const std::size_t room = RoomFor(max_output);
  // The first buffer is the input length rounded up to 256 bytes; it then doubles, so a
  // highly compressed stream costs linear time.
  const std::size_t first_size = (std::min(data.size(), room) + 255) / 256 * 256;
  std::string out;
  std::size_t produced = 0;
  std::size_t fed = 0;
  bool at_block_boundary = false;  // the last call stopped between two blocks
  // Each pass either ends the stream, fails, or lets zlib make progress (Z_OK means some
  // input was consumed or some output produced); input and output are both bounded.
  for (;;) {
    if (zs.avail_in == 0 && fed < data.size()) {
      const std::size_t piece = std::min(data.size() - fed, max_piece);
      zs.next_in = reinterpret_cast<const Bytef*>(data.data() + fed);
      zs.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    if (produced == out.size()) {
      if (out.size() >= room) {
        if (over_limit != nullptr) {
          *over_limit = true;
        }
        if (keep_prefix) {
          out.resize(max_output);
          return out;
        }
        return {};  // one byte more than the bound: corrupt by definition
      }
      const std::size_t grown = out.empty() ? first_size : out.size() * 2;
      ResizeWithinBound(out, std::min(std::max(grown, out.size()), room));
    }
    const std::size_t space = std::min(out.size() - produced, max_piece);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = static_cast<uInt>(space);
    // Z_BLOCK stops at each block boundary, so that running out of input there can be told
    // from running out inside a block (data_type bit 128 of the call that stopped there;
    // a further call without input clears it).
    const int result = inflate(&zs, Z_BLOCK);
    produced += space - zs.avail_out;
    if (result == Z_STREAM_END) {
      break;
    }
    // All input used, stopped between two blocks: data written with a sync flush and never
    // finished (macOS Preview saves cross-reference streams so). zlib and PDF readers take
    // what was decoded; a stream cut inside a block stays corrupt.
    if (result == Z_BUF_ERROR && fed == data.size() && zs.avail_in == 0 && zs.avail_out != 0 &&
        at_block_boundary) {
      break;
    }
    // Bit 128: stopped after a block; bit 64: that was the final block (the checksum is
    // then still due, and missing it is a cut).
    at_block_boundary = (zs.data_type & 128) != 0 && (zs.data_type & 64) == 0;
    // Negative results are corrupt data, memory failure, or Z_BUF_ERROR: no progress
    // possible, which with output space free means the input ran out before the stream's
    // end. Z_NEED_DICT asks for a preset dictionary, which PDF never supplies.
    if (result != Z_OK) {
      if (keep_prefix) {
        break;
      }
      return {};
    }
  }
  if (produced > max_output) {
    if (over_limit != nullptr) {
      *over_limit = true;
    }
    if (!keep_prefix) {
      return {};
    }
    produced = max_output;
  }
  out.resize(produced);
  return out;
}

}  // namespace detail

std::string FlateDecodeBytes(std::string_view data) {
  return FlateDecodeBytes(data, DecodeLimitFor(data.size()));
}

std::string FlateDecodeBytes(std::string_view data, std::size_t max_output, bool* over_limit) {
  return detail::InflateInPieces(data, max_output, std::numeric_limits<uInt>::max(), over_limit);
}

std::string FlateDecodePrefix(std::string_view data, std::size_t max_output, bool* cut) {
  return detail::InflateInPieces(data, max_output, std::numeric_limits<uInt>::max(), cut, true);
}

std::string FlateDecodePredicted(std::string_view data, const TPDFFlateParms& parms) {
  return FlateDecodePredicted(data, parms, DecodeLimitFor(data.size()));
}

std::string FlateDecodePredicted(std::string_view data, const TPDFFlateParms& parms,
                                 std::size_t max_output, bool* over_limit) {
  std::string out = FlateDecodeBytes(data, max_output, over_limit);
  if (parms.predictor < 2) {
    return out;
  }
  const RowGeometry g = GeometryOf(parms);
  if (parms.predictor <= 9) {
    // TIFF predictor 2 (and the undefined 3..9): only whole rows are kept.
    if (!g.positive) {
      return out;
    }
    if (g.row_bytes > out.size()) {
      return {};
    }
    const auto row = static_cast<std::size_t>(g.row_bytes);
    out.resize(out.size() / row * row);
    return out;
  }
  // PNG predictors: a row of no bytes still has its type byte, so every row decodes to
  // nothing.
  if (!g.positive || g.row_bytes >= out.size()) {
    return {};
  }
  const auto row = static_cast<std::size_t>(g.row_bytes);
  const auto pixel = static_cast<std::size_t>(std::min(g.pixel_bytes, g.row_bytes));
  UnfilterPngRows(out, row, pixel);
  return out;
}

}  // namespace kelvorn
