// Decodes arbitrary bytes with each stream filter. The first 8 bytes choose the filter, its
// parameters (hostile values included) and the output bound; the rest is the stream data.
//   [0] filter: 0 Flate, 1 Flate + predictor, 2 LZW, 3 ASCII85, 4 Flate round trip
//   [1] predictor, [2] colors, [3] bits per component, [4..5] columns, [6] early change,
//   [7] output bound (255: the default bound)
// Checks: no output passes its bound; a predictor never lengthens Flate output; the LZW
// predictor never changes the length; LZW output equals that of a plain string-per-entry
// decoder; zlib's own output inflates back to its input.
#include <zlib.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/ascii85_decode.h"
#include "filters/decode_limit.h"
#include "filters/flate_decode.h"
#include "filters/pdf_filter_parms.h"
#include "filters/pdf_lzw_decompressor.h"
#include "tests/support/reference_lzw.h"

namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kMaxInput = std::size_t{64} * 1024;

int Pick(std::uint8_t byte, std::initializer_list<int> choices) {
  return choices.begin()[byte % choices.size()];
}

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::string Compress(std::string_view plain, int level) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  Check(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()),
                  level) == Z_OK);
  out.resize(size);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader || size > kMaxInput) {
    return 0;
  }
  using namespace kelvorn;
  const std::uint8_t* h = data;
  const std::string_view body(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);

  TPDFFilterParms parms;
  parms.predictor = (h[1] & 0x80) != 0 ? static_cast<std::int8_t>(h[1])
                                       : Pick(h[1], {1, 2, 10, 11, 12, 13, 14, 15, 9, 0});
  parms.colors = Pick(h[2], {1, 3, 4, 2, 0, -1, INT_MAX, 1 << 16});
  parms.bits_per_component = Pick(h[3], {8, 1, 2, 4, 16, 0, -8, INT_MAX});
  parms.columns = (h[5] & 0x80) != 0 ? INT_MAX - h[4] : (h[5] << 8 | h[4]) - 2;
  parms.early_change = Pick(h[6], {1, 0, 2});
  const bool default_bound = h[7] == 255;
  const std::size_t bound =
      default_bound ? DecodeLimitFor(body.size()) : std::size_t{h[7]} * h[7] * 64;

  switch (h[0] % 5) {
    case 0: {
      const std::string out =
          default_bound ? FlateDecodeBytes(body) : FlateDecodeBytes(body, bound);
      Check(out.size() <= bound);
      break;
    }
    case 1: {
      const std::string plain = FlateDecodeBytes(body, bound);
      const std::string out = default_bound ? FlateDecodePredicted(body, parms)
                                            : FlateDecodePredicted(body, parms, bound);
      Check(out.size() <= plain.size());
      break;
    }
    case 2: {
      const std::string out =
          default_bound ? LZWDecodeBytes(body, parms) : LZWDecodeBytes(body, parms, bound);
      Check(out.size() <= bound);
      TPDFFilterParms plain_parms = parms;
      plain_parms.predictor = 1;
      const std::string plain = LZWDecodeBytes(body, plain_parms, bound);
      Check(plain.size() == out.size());
      if (bound <= (1 << 20)) {
        Check(kelvorn::testing::ReferenceLzwDecode(body, parms.early_change == 1, bound)
                  .value_or("") == plain);
      }
      break;
    }
    case 3: {
      const std::string out =
          default_bound ? ASCII85DecodeBytes(body) : ASCII85DecodeBytes(body, bound);
      Check(out.size() <= bound && out.size() <= body.size() * 4);
      break;
    }
    default: {
      const std::string packed = Compress(body, h[1] % 10);
      Check(FlateDecodeBytes(packed) == body);
      Check(detail::InflateInPieces(packed, body.size(), 1 + h[2] % 64) == body);
      if (!body.empty()) {
        Check(FlateDecodeBytes(packed, body.size() - 1).empty());
      }
      break;
    }
  }
  return 0;
}
