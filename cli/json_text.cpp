/*
 * Builds JSON text. JsonString quotes and escapes one string. TJsonObject collects members as text
 * in members_ through chained Add calls, and Key places the commas. Arrays and nested objects are
 * written from their own escaped text.
 */
#include "cli/json_text.h"

#include "base/text_encoding.h"

namespace kelvorn {

std::string JsonString(std::string_view text) {
  // Through UTF-16 so that every invalid byte sequence (a file name need not be UTF-8)
  // comes out as U+FFFD and the result is always valid UTF-8.
  const std::string utf8 = EncodeUtf8(DecodeUtf8OrUtf16(text));
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void TJsonObject::Key(std::string_view key) {
  // A comma goes before every member but the first, so members_ never starts or ends with one.
  if (!members_.empty()) {
    members_ += ',';
  }
  members_ += JsonString(key) + ":";
}

TJsonObject& TJsonObject::Add(std::string_view key, std::string_view text) {
  Key(key);
  members_ += JsonString(text);
  return *this;
}

TJsonObject& TJsonObject::Add(std::string_view key, std::int64_t number) {
  Key(key);
  members_ += std::to_string(number);
  return *this;
}

TJsonObject& TJsonObject::Add(std::string_view key, bool value) {
  Key(key);
  members_ += value ? "true" : "false";
  return *this;
}

TJsonObject& TJsonObject::Add(std::string_view key, const std::vector<std::string>& texts) {
  Key(key);
  members_ += '[';
  // Each element is escaped on its own; an empty vector gives "[]".
  for (std::size_t i = 0; i < texts.size(); ++i) {
    members_ += (i == 0 ? "" : ",") + JsonString(texts[i]);
  }
  members_ += ']';
  return *this;
}

TJsonObject& TJsonObject::Add(std::string_view key, const TJsonObject& object) {
  Key(key);
  // The nested object's keys and strings were already escaped when they were added to it.
  members_ += object.Text();
  return *this;
}

}  // namespace kelvorn
