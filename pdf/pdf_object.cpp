/*
 * Writes the PDF text of the scalar values and handles their few state changes. Each AppendText
 * appends to a caller's buffer and returns true, ignoring depth; WriteText starts a fresh buffer
 * at depth 0 and turns a failed write into "null". Store() finds the owning TPDFStructure through
 * OwnerOf, and Release, name changes and Resolve all go through that store. Literal strings and
 * names escape the bytes their syntax reserves, while hex strings write two uppercase digits for
 * each byte.
 */
#include "pdf/pdf_object.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/number_text.h"
#include "pdf/pdf_structure.h"

namespace kelvorn {
namespace {

// Indexed by a nibble: the byte 0xA7 writes as 'A' then '7'.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Bytes a name writes as "#xx": blanks and controls, 0x7F and above, "#" and the delimiters.
constexpr bool NameNeedsEscape(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) {
    return true;
  }
  switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
    case '#':
      return true;
    default:
      return false;
  }
}

void AppendInteger(std::string& out, std::int64_t value) {
  char buffer[24];
  // A 24-byte buffer holds any int64 with its sign (at most 20 characters), so to_chars cannot run
  // out of room here.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TPDFObject

void TPDFObject::SetIndirect(std::int32_t number, std::int32_t generation) {
  indirect_ = true;
  object_number_ = number;
  generation_number_ = generation;
}

std::string TPDFObject::WriteText() const {
  std::string out;
  // On false, out holds a partial text from a container nested beyond kMaxWriteDepth; the whole
  // result is replaced by "null".
  if (!AppendText(out, 0)) {
    out = "null";
  }
  return out;
}

TPDFStructure& TPDFObject::Store() const { return TPDFStructure::OwnerOf(this); }

void TPDFObject::Release() { Store().ReleaseObject(this); }

// Scalars hold no target numbers, so the base does nothing; only TPDFIndRef overrides it among the
// values here.
void TPDFObject::ShiftObjectNumbers(std::int32_t) {}

bool TPDFObject::References(const TPDFObject*) const { return false; }

// ---------------------------------------------------------------------------------------
// Scalars

bool TPDFNull::AppendText(std::string& out, int) const {
  out += "null";
  return true;
}

bool TPDFBoolean::AppendText(std::string& out, int) const {
  out += value_ ? "true" : "false";
  return true;
}

void TPDFNumeric::SetValue(double value) {
  if (parsed_) {
    throw std::logic_error("a parsed number is shared; set a new number instead");
  }
  value_ = value;
}

std::int32_t TPDFNumeric::AsInteger() const {
  // NaN has no integer value and gives 0.
  if (std::isnan(value_)) {
    return 0;
  }
  const double rounded = std::nearbyint(value_);  // default rounding: nearest, ties to even
  // The comparisons are done as doubles before the cast, which keeps the conversion defined: 3e9
  // gives 2147483647, and 2.5 rounds to 2.
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

bool TPDFNumeric::AppendText(std::string& out, int) const {
  // Whole numbers below 1e15 are by far the most common; they write as plain digits.
  if (value_ == std::trunc(value_) && std::fabs(value_) < 1e15) {
    // The 1e15 bound keeps the cast well inside the int64 range; -3.0 writes "-3".
    AppendInteger(out, static_cast<std::int64_t>(value_));
    return true;
  }
  // Reals keep their value exactly: a matrix of 0.000008 written as 0 makes a pattern
  // vanish, and truncating to a few decimals shifts boxes and coordinates.
  out += FormatExactNumber(value_);
  return true;
}

bool TPDFString::AppendText(std::string& out, int) const {
  if (hex_form_) {
    out.reserve(out.size() + value_.size() * 2 + 2);
    out += '<';
    for (const char c : value_) {
      const auto byte = static_cast<unsigned char>(c);
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0F];
    }
    out += '>';
    return true;
  }
  out.reserve(out.size() + value_.size() + 2);
  out += '(';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < value_.size(); ++i) {
    const char c = value_[i];
    const char* escape = nullptr;
    switch (c) {
      case '\b':
        escape = "\\b";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\f':
        escape = "\\f";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '(':
        escape = "\\(";
        break;
      case ')':
        escape = "\\)";
        break;
      case '\\':
        escape = "\\\\";
        break;
      default:
        break;
    }
    // The bytes between escapes are copied in one append rather than one at a time; "a(b" writes
    // "(a\(b)".
    if (escape != nullptr) {
      out.append(value_, run, i - run);
      out += escape;
      run = i + 1;
    }
  }
  // Copies the tail after the last escape, or the whole value when nothing needed escaping.
  out.append(value_, run, std::string::npos);
  out += ')';
  return true;
}

void TPDFName::SetValue(std::string value) {
  // Done before value_ changes, while the name still holds the text it was parsed with;
  // name_epoch_ rises only after the new text is in place.
  Store().ForgetParsedName(this);
  value_ = std::move(value);
  Store().name_epoch_++;
}

bool TPDFName::AppendText(std::string& out, int) const {
  out += '/';
  for (const char c : value_) {
    const auto byte = static_cast<unsigned char>(c);
    // A space (0x20) writes as "#20", so "A B" writes "/A#20B".
    if (NameNeedsEscape(byte)) {
      out += '#';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return true;
}

TPDFObject* TPDFIndRef::Resolve() {
  const auto& hook = Store().GetResolveHook();
  // Without a hook, nullptr is returned and no lookup takes place.
  return hook ? hook(this, target_number_, target_generation_) : nullptr;
}

void TPDFIndRef::ShiftObjectNumbers(std::int32_t delta) {
  // Wraps like the 32-bit arithmetic of the file format's object numbers; never UB.
  target_number_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(target_number_) +
                                             static_cast<std::uint32_t>(delta));
}

bool TPDFIndRef::AppendText(std::string& out, int) const {
  AppendInteger(out, target_number_);
  out += ' ';
  AppendInteger(out, target_generation_);
  out += " R";
  return true;
}

}  // namespace kelvorn
