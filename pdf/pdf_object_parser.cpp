#include "pdf/pdf_object_parser.h"

#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <string>

#include "base/byte_string.h"
#include "base/number_text.h"
#include "pdf/pdf_structure.h"

namespace kelvorn {
namespace {

// Byte classes of ISO 32000-1, 7.2.2, as a table: the parser asks for every byte.
// White space: NUL, HT, LF, FF, CR and space (VT is not one of them).
enum : unsigned char { kWhite = 1, kDelimiter = 2 };
constexpr auto kByteClass = [] {
  std::array<unsigned char, 256> table{};
  for (const int c : {0, 9, 10, 12, 13, 32}) {
    table[static_cast<unsigned char>(c)] = kWhite;
  }
  for (const char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) {
    table[static_cast<unsigned char>(c)] = kDelimiter;
  }
  return table;
}();

constexpr bool IsWhitespace(unsigned char c) { return kByteClass[c] == kWhite; }
constexpr bool IsDelimiter(unsigned char c) { return kByteClass[c] == kDelimiter; }

constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Object and generation numbers are 32-bit; out-of-range values saturate (such a reference
// resolves to nothing anyway).
std::int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  const double truncated = std::trunc(value);
  if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(truncated);
}

// Number token to value: integers shorter than 9 bytes as 32-bit integers (first number
// only; a second number of a reference always), everything else through TextToReal.
double TokenValue(std::string_view token, bool has_point, bool integer_any_length) {
  if (!has_point && token.size() < 9) {
    // Up to eight digits after an optional minus always fit: the common case, done inline.
    std::size_t i = token[0] == '-' ? 1 : 0;
    if (i == token.size()) {
      return 0;  // a lone "-"
    }
    std::int32_t value = 0;
    for (; i < token.size(); ++i) {
      value = value * 10 + (token[i] - '0');
    }
    return token[0] == '-' ? -value : value;
  }
  if (!has_point && integer_any_length) {
    return TextToIntDef(token, 0);
  }
  return TextToReal(token);
}

// Literal string content with its escapes undone (ISO 32000-1, 7.3.4.2).
std::string UnescapeLiteral(std::string_view content) {
  std::string out;
  out.reserve(content.size());
  const std::size_t n = content.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = content[i];
    if (c == '\\' && i + 1 < n) {
      const char next = content[i + 1];
      if (IsDigit(static_cast<unsigned char>(next))) {
        // Up to three consecutive digits, 8 and 9 weighted like the others.
        unsigned value = 0;
        std::size_t j = i + 1;
        for (int taken = 0; taken < 3 && j < n && IsDigit(static_cast<unsigned char>(content[j]));
             ++taken, ++j) {
          value = value * 8 + static_cast<unsigned>(content[j] - '0');
        }
        out += static_cast<char>(value & 0xFF);
        i = j;
        continue;
      }
      switch (next) {
        case '\n':
          i += 2;
          continue;
        case '\r':
          i += 2;
          if (i < n && content[i] == '\n') {
            ++i;
          }
          continue;
        case 'n':
          out += '\n';
          i += 2;
          continue;
        case 'r':
          out += '\r';
          i += 2;
          continue;
        case 't':
          out += '\t';
          i += 2;
          continue;
        case 'b':
          out += '\b';
          i += 2;
          continue;
        case 'f':
          out += '\f';
          i += 2;
          continue;
        case '(':
        case ')':
        case '\\':
          out += next;
          i += 2;
          continue;
        default:
          break;  // the backslash stays; the next byte is read normally
      }
    } else if (c == '\r') {
      // An unescaped end of line is a single LF whatever its form.
      out += '\n';
      ++i;
      if (i < n && content[i] == '\n') {
        ++i;
      }
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

void TPDFObjectParser::SkipIgnorable() {
  const std::size_t n = text_.size();
  while (pos_ < n) {
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (IsWhitespace(c)) {
      if (pos_ + 1 == n) {
        return;  // a final blank stays unconsumed
      }
      ++pos_;
    } else if (c == '%') {
      while (pos_ < n && text_[pos_] != '\n' && text_[pos_] != '\r') {
        ++pos_;
      }
      if (pos_ < n && text_[pos_] == '\r') {
        ++pos_;
      }
      if (pos_ < n && text_[pos_] == '\n') {
        ++pos_;
      }
    } else {
      return;
    }
  }
}

bool TPDFObjectParser::MatchKeyword(std::string_view keyword) const {
  if (text_.substr(pos_, keyword.size()) != keyword) {
    return false;
  }
  const std::size_t after = pos_ + keyword.size();
  if (after == text_.size()) {
    return true;
  }
  const auto c = static_cast<unsigned char>(text_[after]);
  return IsWhitespace(c) || IsDelimiter(c);
}

TPDFObject* TPDFObjectParser::ParseTopLevel() {
  SkipIgnorable();
  return ParseValue();
}

TPDFObject* TPDFObjectParser::ParseValue() {
  const std::size_t n = text_.size();
  if (pos_ >= n) {
    return nullptr;
  }
  const std::size_t remaining = n - pos_;  // bytes from the current one on
  const char c = text_[pos_];
  if (c == '<' && remaining >= 4 && text_[pos_ + 1] == '<') {
    return ParseDictionary();
  }
  if (c == '[' && remaining >= 2) {
    return ParseArray();
  }
  if (c == 't' && MatchKeyword("true")) {
    pos_ += 4;
    return store_.NewBoolean(true);
  }
  if (c == 'f' && MatchKeyword("false")) {
    pos_ += 5;
    return store_.NewBoolean(false);
  }
  if (c == 'n' && MatchKeyword("null")) {
    pos_ += 4;
    return store_.NewNull();
  }
  if (c == '-' || c == '.' || IsDigit(static_cast<unsigned char>(c))) {
    return ParseNumberOrReference();
  }
  if (c == '(' && remaining >= 2) {
    return ParseLiteralString();
  }
  if (c == '<' && remaining >= 2) {
    return ParseHexString();
  }
  if (c == '/' && remaining >= 2) {
    return ParseName();
  }
  return nullptr;
}

TPDFObject* TPDFObjectParser::ParseDictionary() {
  if (depth_ >= kMaxDepth) {
    return nullptr;  // too deep: ends the enclosing container like malformed text
  }
  ++depth_;
  pos_ += 2;
  TPDFDictionary* dict = store_.NewDictionary();
  for (;;) {
    SkipIgnorable();
    TPDFObject* key = ParseValue();
    SkipIgnorable();
    TPDFObject* value = ParseValue();
    const bool key_is_name = key != nullptr && key->Kind() == TPDFKind::Name;
    if (!key_is_name || value == nullptr) {
      break;
    }
    dict->SetEntry(static_cast<TPDFName*>(key), value);
  }
  if (pos_ + 1 < text_.size() && text_[pos_] == '>' && text_[pos_ + 1] == '>') {
    pos_ += 2;
  }
  --depth_;
  dict->ShrinkToFit();  // a document holds hundreds of thousands of small dictionaries
  return dict;
}

TPDFObject* TPDFObjectParser::ParseArray() {
  if (depth_ >= kMaxDepth) {
    return nullptr;
  }
  ++depth_;
  ++pos_;
  TPDFArray* array = store_.NewArray();
  for (;;) {
    SkipIgnorable();
    TPDFObject* value = ParseValue();
    if (value == nullptr) {
      break;
    }
    array->Add(value);
    if (array->Count() == 1 && value->Kind() == TPDFKind::IndRef && pos_ + 1 < text_.size() &&
        text_[pos_] != ']') {
      // An array of references (Kids, Annots...): count the "R"s up to the closing "]"
      // and make room for them at once.
      std::size_t references = 0;
      const std::size_t end = std::min(text_.size(), pos_ + 1 + kReserveScanLimit);
      for (std::size_t i = pos_ + 1; i < end; ++i) {
        if (text_[i] == 'R') {
          ++references;
        } else if (text_[i] == ']') {
          break;
        }
      }
      array->Reserve(references);
    }
  }
  if (pos_ < text_.size() && text_[pos_] == ']') {
    ++pos_;
  }
  --depth_;
  array->ShrinkToFit();
  return array;
}

std::string_view TPDFObjectParser::ReadNumberToken(bool& has_point) {
  const std::size_t start = pos_;
  has_point = text_[pos_] == '.';
  ++pos_;
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (IsDigit(static_cast<unsigned char>(c))) {
      ++pos_;
    } else if (c == '.' && !has_point) {
      has_point = true;
      ++pos_;
    } else {
      break;
    }
  }
  return text_.substr(start, pos_ - start);
}

TPDFObject* TPDFObjectParser::ParseNumberOrReference() {
  bool has_point = false;
  std::string_view token = ReadNumberToken(has_point);
  double first;
  if (token.front() == '.' || token.back() == '.') {
    // ".5" reads as "0.5" and "5." as "5.0".
    std::string fixed(token);
    if (fixed.front() == '.') {
      fixed.insert(fixed.begin(), '0');
    }
    if (fixed.back() == '.') {
      fixed.push_back('0');
    }
    first = TokenValue(fixed, has_point, false);
  } else {
    first = TokenValue(token, has_point, false);
  }
  if (has_point) {
    return store_.ParsedNumber(first);
  }
  // "n g R": an integer, another number, then "R".
  const std::size_t end_of_first = pos_;
  SkipIgnorable();
  if (pos_ < text_.size() && IsDigit(static_cast<unsigned char>(text_[pos_]))) {
    bool second_point = false;
    std::string_view second_token = ReadNumberToken(second_point);
    SkipIgnorable();
    if (pos_ < text_.size() && text_[pos_] == 'R') {
      ++pos_;
      std::string fixed;
      if (second_token.back() == '.') {
        fixed.assign(second_token);
        fixed.push_back('0');
        second_token = fixed;
      }
      const double second = TokenValue(second_token, second_point, true);
      return store_.NewReference(TruncateToInt32(first), TruncateToInt32(second));
    }
  }
  pos_ = end_of_first;
  return store_.ParsedNumber(first);
}

TPDFObject* TPDFObjectParser::ParseLiteralString() {
  const std::size_t n = text_.size();
  const std::size_t open = pos_;
  std::size_t i = open;
  int depth = 1;
  while (i < n && depth > 0) {
    ++i;
    if (i >= n) {
      break;
    }
    const char c = text_[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '\\' && i + 2 < n &&
               (text_[i + 1] == '(' || text_[i + 1] == ')' || text_[i + 1] == '\\')) {
      ++i;  // an escaped parenthesis or backslash does not count
    }
  }
  if (depth != 0) {
    return nullptr;  // unbalanced: no value
  }
  const std::string_view content = text_.substr(open + 1, i - open - 1);
  pos_ = i + 1;
  if (content.find_first_of("\\\r") == std::string_view::npos) {
    return store_.NewString(std::string(content), false);
  }
  return store_.NewString(UnescapeLiteral(content), false);
}

TPDFObject* TPDFObjectParser::ParseHexString() {
  const std::size_t n = text_.size();
  const std::size_t open = pos_;
  std::size_t i = open;
  while (i + 1 < n && text_[i] != '>') {
    ++i;
  }
  // Without a ">" the scan stops on the last byte, which is then neither content nor
  // consumed separately.
  const std::string_view content = text_.substr(open + 1, i - open - 1);
  pos_ = i + 1;
  std::string bytes;
  bytes.reserve(content.size() / 2 + 1);
  int high = -1;
  for (const char c : content) {
    const int value = HexDigitValue(static_cast<unsigned char>(c));
    if (value < 0) {
      continue;  // blanks, line ends and junk are dropped
    }
    if (high < 0) {
      high = value;
    } else {
      bytes += static_cast<char>(high * 16 + value);
      high = -1;
    }
  }
  if (high >= 0) {
    bytes += static_cast<char>(high * 16);  // an odd final digit is followed by 0
  }
  return store_.NewString(std::move(bytes), true);
}

TPDFObject* TPDFObjectParser::ParseName() {
  const std::size_t n = text_.size();
  std::size_t i = pos_ + 1;
  while (i < n && kByteClass[static_cast<unsigned char>(text_[i])] == 0) {
    ++i;
  }
  const std::string_view raw = text_.substr(pos_ + 1, i - pos_ - 1);
  pos_ = i;
  if (raw.find('#') == std::string_view::npos) {
    return store_.ParsedName(raw);
  }
  std::string name;
  name.reserve(raw.size());
  for (std::size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] == '#' && k + 2 < raw.size()) {
      const int high = HexDigitValue(static_cast<unsigned char>(raw[k + 1]));
      const int low = HexDigitValue(static_cast<unsigned char>(raw[k + 2]));
      if (high >= 0 && low >= 0) {
        name += static_cast<char>(high * 16 + low);
        k += 2;
        continue;
      }
    }
    name += raw[k];
  }
  return store_.ParsedName(name);
}

TPDFObject* TPDFStructure::ParseObject(std::string_view text, std::size_t& consumed) {
  consumed = 0;
  TPDFObject* value = nullptr;
  if (!text.empty()) {
    try {
      TPDFObjectParser parser(*this, text);
      value = parser.ParseTopLevel();
      consumed = parser.Position();
    } catch (const std::exception&) {
      // Out of memory, or more values than one store can number: no value.
      value = nullptr;
      consumed = 0;
    }
  }
  return value != nullptr ? value : NewNull();
}

}  // namespace kelvorn
