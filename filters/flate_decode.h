// FlateDecode (ISO 32000-1, 7.4.4): zlib-format data, optionally with a predictor.
//
// The decoders never fail: corrupt data, a stream cut short inside a block, a stream that
// asks for a preset dictionary, and output beyond the size bound all give the empty string
// (there is no partial output). Data that ends between two blocks without a final block
// (written with a sync flush and never finished) gives what its blocks hold. Bytes after
// the end of the zlib stream are ignored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "filters/pdf_filter_parms.h"

namespace kelvorn {

// Inflates zlib-format data. The one-argument form bounds the output by
// DecodeLimitFor(data.size()); output longer than max_output bytes gives the empty string
// (exactly max_output bytes is accepted).
std::string FlateDecodeBytes(std::string_view data);
// over_limit, when given, is set to whether the output passed max_output (as opposed to
// corrupt data): a caller with a budget can tell "too large" from "damaged".
std::string FlateDecodeBytes(std::string_view data, std::size_t max_output,
                             bool* over_limit = nullptr);

// Inflates, then applies the predictor of parms (the size bound applies to the inflated
// bytes, before the predictor):
//  - predictor 2..9: the data is cut to whole rows of ceil(colors x bits x columns / 8)
//    bytes; the TIFF differences themselves are left in place. Colors, bits per component
//    or columns of 0 or less describe no row: the inflated bytes are returned unchanged.
//  - predictor 10 and above: PNG rows (a filter-type byte, then the row) are unfiltered
//    and returned without their type bytes; a trailing partial row is dropped. Colors, bits
//    per component or columns of 0 or less give the empty string (rows of no bytes).
//  - in both cases a row longer than the whole inflated data (hostile parameters whose
//    product overflows included) leaves no whole row: the result is empty.
//  - predictor 1 or below: the inflated bytes unchanged.
std::string FlateDecodePredicted(std::string_view data, const TPDFFlateParms& parms);
std::string FlateDecodePredicted(std::string_view data, const TPDFFlateParms& parms,
                                 std::size_t max_output, bool* over_limit = nullptr);

// The first max_output bytes of the inflated data, for a caller that shows a part of a
// stream and must never inflate all of it: inflating stops there. Corrupt data after the
// bytes already inflated end the prefix; *cut, when given, tells whether bytes were left.
std::string FlateDecodePrefix(std::string_view data, std::size_t max_output, bool* cut = nullptr);

namespace detail {

// The inflater behind FlateDecodeBytes with the largest piece handed to zlib per call as a
// parameter (zlib counts its buffers in 32-bit unsigned integers). Exposed so that tests
// can exercise the piece boundaries with tiny pieces.
std::string InflateInPieces(std::string_view data, std::size_t max_output, std::size_t max_piece,
                            bool* over_limit = nullptr, bool keep_prefix = false);

}  // namespace detail

}  // namespace kelvorn
