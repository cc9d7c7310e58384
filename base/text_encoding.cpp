#include "base/text_encoding.h"

#include <cstddef>
#include <cstdint>

#include "base/pdf_doc_encoding.h"

namespace kelvorn {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kByteOrderMark = 0xFEFF;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool IsForbidden(char32_t code_point) {
  return code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF) ||
         (code_point >= 0xFDD0 && code_point <= 0xFDEF) || (code_point & 0xFFFE) == 0xFFFE;
}

void AppendUtf16(char32_t code_point, std::u16string& out) {
  if (code_point < 0x10000) {
    out.push_back(static_cast<char16_t>(code_point));
    return;
  }
  const char32_t offset = code_point - 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

// Calls emit with every code point of units: valid surrogate pairs combined, unpaired
// surrogates and forbidden code points given as U+FFFD (one per unit or pair).
template <typename Emit>
void ForEachCodePoint(std::u16string_view units, Emit emit) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t code_point = units[i];
    if (IsHighSurrogate(code_point) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    emit(IsForbidden(code_point) ? kReplacement : code_point);
  }
}

// The code-point-checked UTF-16 form of units.
std::u16string SanitizeUtf16(std::u16string_view units) {
  std::u16string out;
  out.reserve(units.size());
  ForEachCodePoint(units, [&out](char32_t code_point) { AppendUtf16(code_point, out); });
  return out;
}

bool StartsWithUtf16Mark(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFE &&
         static_cast<std::uint8_t>(bytes[1]) == 0xFF;
}

// Bytes that begin FE FF read as UTF-16BE; the FE FF itself is the first unit and is dropped.
std::u16string DecodeUtf16Be(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2 + 1);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto high = static_cast<std::uint8_t>(bytes[i]);
    // An odd count is padded with one zero byte.
    const auto low = i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) : 0;
    units.push_back(static_cast<char16_t>((high << 8) | low));
  }
  std::u16string text = SanitizeUtf16(units);
  text.erase(0, 1);
  return text;
}

bool IsContinuation(std::uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }

struct Utf8Step {
  char32_t code_point;  // kReplacement for an invalid sequence
  std::size_t consumed;
};

// Decodes the sequence starting at bytes[at] (at < size). Invalid sequences consume the lead
// byte, plus every following byte that was inspected and found wrong, except that a sequence
// cut short by the end of the text gives up after the lead byte (or after two bytes for a
// four-byte lead followed by exactly two bytes).
Utf8Step DecodeUtf8Sequence(std::string_view bytes, std::size_t at) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  const std::size_t following = bytes.size() - at - 1;
  if (lead <= 0x7F) {
    return {lead, 1};
  }
  if (lead <= 0xC1 || lead >= 0xF5) {
    return {kReplacement, 1};
  }
  if (lead <= 0xDF) {
    if (following < 1) {
      return {kReplacement, 1};
    }
    if (!IsContinuation(byte(at + 1))) {
      return {kReplacement, 2};
    }
    return {(static_cast<char32_t>(lead & 0x1F) << 6) | (byte(at + 1) & 0x3F), 2};
  }
  if (lead <= 0xEF) {
    if (following < 2) {
      return {kReplacement, 1};
    }
    // E0 excludes overlong forms, ED excludes the surrogates.
    const std::uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
    const std::uint8_t high = lead == 0xED ? 0x9F : 0xBF;
    const std::uint8_t second = byte(at + 1);
    if (second < low || second > high) {
      return {kReplacement, 2};
    }
    if (!IsContinuation(byte(at + 2))) {
      return {kReplacement, 3};
    }
    return {(static_cast<char32_t>(lead & 0x0F) << 12) |
                (static_cast<char32_t>(second & 0x3F) << 6) | (byte(at + 2) & 0x3F),
            3};
  }
  // F0..F4
  if (following < 3) {
    return {kReplacement, following <= 1 ? std::size_t{1} : std::size_t{2}};
  }
  // F0 excludes overlong forms, F4 everything above U+10FFFF.
  const std::uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
  const std::uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
  const std::uint8_t second = byte(at + 1);
  if (second < low || second > high) {
    return {kReplacement, 2};
  }
  if (!IsContinuation(byte(at + 2))) {
    return {kReplacement, 3};
  }
  if (!IsContinuation(byte(at + 3))) {
    return {kReplacement, 4};
  }
  return {(static_cast<char32_t>(lead & 0x07) << 18) |
              (static_cast<char32_t>(second & 0x3F) << 12) |
              (static_cast<char32_t>(byte(at + 2) & 0x3F) << 6) | (byte(at + 3) & 0x3F),
          4};
}

}  // namespace

std::u16string_view CountedTextContent(std::u16string_view text) {
  if (text.size() < 2 || (text[0] >> 8) != 0xE7 || (text[1] >> 8) != 0xF8) {
    return text;
  }
  const std::size_t count = static_cast<std::size_t>(text[1] & 0xFF) * 256 + (text[0] & 0xFF);
  return text.substr(2, count);  // substr clips a count beyond the end
}

std::string EncodeTextString(std::u16string_view text, bool force_utf16) {
  const std::u16string_view content = CountedTextContent(text);
  if (content.empty()) {
    return {};
  }
  if (!force_utf16) {
    std::string single;
    single.reserve(content.size());
    bool all_mapped = true;
    for (const char16_t unit : content) {
      const int byte = PdfDocByteOf(unit);
      if (byte < 0) {
        all_mapped = false;
        break;
      }
      single.push_back(static_cast<char>(byte));
    }
    // Text that starts with "þÿ" would begin with the bytes FE FF, which every reader
    // takes for a UTF-16 byte-order mark: such text is written as UTF-16 instead.
    const bool looks_like_utf16 = single.size() >= 2 &&
                                  static_cast<unsigned char>(single[0]) == 0xFE &&
                                  static_cast<unsigned char>(single[1]) == 0xFF;
    if (all_mapped && !looks_like_utf16) {
      return single;
    }
  }
  const std::u16string units = SanitizeUtf16(content);
  std::string out;
  out.reserve(2 + 2 * units.size());
  out.push_back(static_cast<char>(0xFE));
  out.push_back(static_cast<char>(0xFF));
  for (const char16_t unit : units) {
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xFF));
  }
  return out;
}

std::u16string DecodeTextString(std::string_view bytes) {
  if (StartsWithUtf16Mark(bytes)) {
    return DecodeUtf16Be(bytes);
  }
  std::u16string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    out.push_back(PdfDocUnitOf(static_cast<std::uint8_t>(c)));
  }
  return out;
}

std::u16string DecodeUtf8OrUtf16(std::string_view bytes) {
  if (StartsWithUtf16Mark(bytes)) {
    return DecodeUtf16Be(bytes);
  }
  std::u16string out;
  out.reserve(bytes.size());
  bool first = true;
  // Every step consumes at least one byte, so the loop ends after at most size steps.
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = DecodeUtf8Sequence(bytes, at);
    at += step.consumed;
    const char32_t code_point = IsForbidden(step.code_point) ? kReplacement : step.code_point;
    if (!(first && code_point == kByteOrderMark)) {
      AppendUtf16(code_point, out);
    }
    first = false;
  }
  return out;
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  const std::u16string_view content = CountedTextContent(text);
  out.reserve(content.size());
  bool first = true;
  ForEachCodePoint(content, [&out, &first](char32_t code_point) {
    if (!(first && code_point == kByteOrderMark)) {
      AppendUtf8(code_point, out);
    }
    first = false;
  });
  return out;
}

namespace {

// A real U+FFFD in the text decodes as the replacement too; only its own bytes are valid.
bool IsValidStep(std::string_view bytes, std::size_t at, const Utf8Step& step) {
  return step.code_point != kReplacement || bytes.substr(at, step.consumed) == "\xEF\xBF\xBD";
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  // Every step consumes at least one byte.
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = DecodeUtf8Sequence(bytes, at);
    if (!IsValidStep(bytes, at, step)) {
      return false;
    }
    at += step.consumed;
  }
  return true;
}

std::string EscapeNonUtf8(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  // Every step consumes at least one byte.
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = DecodeUtf8Sequence(bytes, at);
    if (IsValidStep(bytes, at, step)) {
      out.append(bytes.substr(at, step.consumed));
      at += step.consumed;
    } else {
      const auto byte = static_cast<std::uint8_t>(bytes[at]);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      ++at;
    }
  }
  return out;
}

std::u16string AsciiToText(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    out.push_back(byte > 126 ? static_cast<char16_t>(kReplacement) : static_cast<char16_t>(byte));
  }
  return out;
}

void AppendUtf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace kelvorn
