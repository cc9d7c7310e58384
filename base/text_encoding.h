// Conversions between PDF text strings, UTF-8 and UTF-16 text. AsciiToText is on no
// product path today (only its tests call it).
//
// PDF text strings (ISO 32000-1, 7.9.2.2) are byte strings in PDFDocEncoding, or UTF-16
// big-endian when they begin with the byte-order mark FE FF. The engine's interface speaks
// UTF-16; file names and information values may arrive as UTF-8. None of these conversions
// fails: malformed input becomes U+FFFD as described at each function.
//
// "Forbidden" code points are replaced by U+FFFD wherever text is decoded or encoded:
// surrogates that are not part of a valid pair, code points above U+10FFFF, the
// noncharacters U+FDD0..U+FDEF, and every code point ending in FFFE or FFFF (in any plane).
//
// Counted text: a UTF-16 string whose first unit has the high byte 0xE7 and whose second unit
// has the high byte 0xF8 carries its own length, (low byte of unit 2) * 256 + (low byte of
// unit 1); its content is that many units after the first two, or fewer when the string is
// shorter. EncodeTextString and EncodeUtf8 encode only the content.
#pragma once

#include <string>
#include <string_view>

namespace kelvorn {

// The content of text under the counted-text rule above (text itself when it is not counted).
std::u16string_view CountedTextContent(std::u16string_view text);

// Bytes of a PDF text string for text: empty content gives empty bytes; unless force_utf16,
// content whose every unit has a PDFDocEncoding byte is written one byte per unit; otherwise
// FE FF followed by the content in UTF-16BE, forbidden code points replaced (a byte-order
// mark at the start of the content is kept, after the one written).
std::string EncodeTextString(std::u16string_view text, bool force_utf16 = false);

// Text of a PDF text string: UTF-16BE when the bytes begin FE FF (an odd last byte is padded
// with a zero byte, the leading byte-order mark dropped, forbidden code points replaced),
// otherwise one unit per byte through PDFDocEncoding.
std::u16string DecodeTextString(std::string_view bytes);

// UTF-16BE as DecodeTextString when the bytes begin FE FF; otherwise UTF-8, a leading
// byte-order mark dropped, every invalid sequence and forbidden code point giving one U+FFFD.
std::u16string DecodeUtf8OrUtf16(std::string_view bytes);

// UTF-8 for the content of text: forbidden code points written as U+FFFD, a byte-order mark at
// the very start dropped, no byte-order mark written.
std::string EncodeUtf8(std::u16string_view text);

// True when bytes are well-formed UTF-8 (no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The bytes for showing to a person: well-formed UTF-8 as it is, every other byte as
// "\xNN" (lower-case hex), so names that are not UTF-8 stay distinguishable.
std::string EscapeNonUtf8(std::string_view bytes);

// One unit per byte; bytes above 126 become U+FFFD.
std::u16string AsciiToText(std::string_view bytes);

// Appends the UTF-8 form of code_point (which must be at most U+10FFFF), without any check
// for surrogates or noncharacters.
void AppendUtf8(char32_t code_point, std::string& out);

}  // namespace kelvorn
