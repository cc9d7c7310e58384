// ASCII85Decode (ISO 32000-1, 7.4.3): base-85 text, four bytes per five characters.
//
// Only the characters "!" to "u", "z" and "~" count; whitespace and every other byte are
// skipped. "z" stands for "!!!!!" wherever it appears. When the counted characters end
// with the end marker "~>" it is removed; any other "~" is an ordinary digit (value 93).
// A group above 2^32 - 1 gives four zero bytes. The final partial group of r characters is
// padded with "u" and gives its first r - 1 bytes (a value of 2^32 - 1 or more gives zeros).
//
// Data without the end marker decodes exactly as if the marker followed it. A missing
// marker is the commonest defect of ASCII85 data (cut streams, careless writers), and
// readers generally return what is there; treating it as corrupt would throw away data
// that is otherwise intact.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvorn {

// The one-argument form bounds the output by DecodeLimitFor(data.size()); output longer
// than max_output bytes gives the empty string (exactly max_output bytes is accepted).
std::string ASCII85DecodeBytes(std::string_view data);
// over_limit, when given, is set to whether the output would pass max_output.
std::string ASCII85DecodeBytes(std::string_view data, std::size_t max_output,
                               bool* over_limit = nullptr);

}  // namespace kelvorn
