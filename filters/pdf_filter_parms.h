// Parameters of the FlateDecode and LZWDecode filters (ISO 32000-1, 7.4.4.4, table 8).
//
// One plain record serves both filters: the caller fills it from a stream's DecodeParms
// dictionary (numbers rounded to the nearest integer, ties to even; any key that is missing
// or not a number keeps its default) and passes it to FlateDecodePredicted or
// LZWDecodeBytes. The record holds the raw numbers exactly as the file gave them: hostile
// values (zero, negative, huge) are checked by the decoders, never here.
#pragma once

#include <cstdint>

namespace kelvorn {

struct TPDFFilterParms {
  // "Predictor": 1 none, 2 TIFF predictor 2, 10..15 PNG predictors.
  std::int32_t predictor = 1;
  // "Colors": interleaved colour components per sample.
  std::int32_t colors = 1;
  // "BitsPerComponent".
  std::int32_t bits_per_component = 8;
  // "Columns": samples per row.
  std::int32_t columns = 1;
  // "EarlyChange", LZW only: 1 widens the code one code early, any other number does not.
  std::int32_t early_change = 1;
};

using TPDFFlateParms = TPDFFilterParms;
using TPDFLZWParms = TPDFFilterParms;

}  // namespace kelvorn
