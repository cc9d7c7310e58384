// JSON text for --json (RFC 8259): quoted strings and a small object builder that keeps
// the members in the order they are added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvorn {

// text (UTF-8; invalid sequences become U+FFFD) as a JSON string with its quotes.
std::string JsonString(std::string_view text);

class TJsonObject {
 public:
  TJsonObject& Add(std::string_view key, std::string_view text);
  TJsonObject& Add(std::string_view key, const char* text) {
    return Add(key, std::string_view(text));
  }
  TJsonObject& Add(std::string_view key, std::int64_t number);
  TJsonObject& Add(std::string_view key, int number) {
    return Add(key, static_cast<std::int64_t>(number));
  }
  TJsonObject& Add(std::string_view key, bool value);
  TJsonObject& Add(std::string_view key, const std::vector<std::string>& texts);
  TJsonObject& Add(std::string_view key, const TJsonObject& object);
  std::string Text() const { return "{" + members_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string members_;
};

}  // namespace kelvorn
