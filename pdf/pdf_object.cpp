#include "pdf/pdf_object.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/number_text.h"
#include "pdf/pdf_structure.h"

namespace kelvorn {
namespace {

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
  if (!AppendText(out, 0)) {
    out = "null";
  }
  return out;
}

TPDFStructure& TPDFObject::Store() const { return TPDFStructure::OwnerOf(this); }

void TPDFObject::Release() { Store().ReleaseObject(this); }

void TPDFObject::ShiftObjectNumbers(std::int32_t) {}

bool TPDFObject::References(const TPDFObject*) const { return false; }

void TPDFObject::Hold(TPDFObject* part) {
  if (part != nullptr) {
    ++part->holders_;
  }
}

void TPDFObject::Unhold(TPDFObject* part) {
  if (part != nullptr && part->holders_ > 0) {
    --part->holders_;
  }
}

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
  if (std::isnan(value_)) {
    return 0;
  }
  const double rounded = std::nearbyint(value_);  // default rounding: nearest, ties to even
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
    if (escape != nullptr) {
      out.append(value_, run, i - run);
      out += escape;
      run = i + 1;
    }
  }
  out.append(value_, run, std::string::npos);
  out += ')';
  return true;
}

void TPDFName::SetValue(std::string value) {
  Store().ForgetParsedName(this);
  value_ = std::move(value);
  Store().name_epoch_++;
}

bool TPDFName::AppendText(std::string& out, int) const {
  out += '/';
  for (const char c : value_) {
    const auto byte = static_cast<unsigned char>(c);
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

// ---------------------------------------------------------------------------------------
// TPDFArray

void TPDFArray::Add(TPDFObject* object) {
  if (object == nullptr) {
    return;
  }
  elements_.push_back(object);
  Hold(object);
}

TPDFObject* TPDFArray::GetResolved(std::size_t i) const {
  TPDFObject* element = Get(i);
  if (element != nullptr && element->Kind() == TPDFKind::IndRef) {
    return static_cast<TPDFIndRef*>(element)->Resolve();
  }
  return element;
}

void TPDFArray::SetElement(std::size_t i, TPDFObject* object) {
  if (i >= elements_.size() || object == nullptr) {
    return;
  }
  Unhold(elements_[i]);
  elements_[i] = object;
  Hold(object);
}

void TPDFArray::Reserve(std::size_t n) { elements_.reserve(elements_.size() + n); }

void TPDFArray::Release() {
  for (TPDFObject* element : elements_) {
    Store().ReleaseObject(element);
  }
  Store().ReleaseObject(this);
}

void TPDFArray::ShiftObjectNumbers(std::int32_t delta) {
  for (TPDFObject* element : elements_) {
    element->ShiftObjectNumbers(delta);
  }
}

bool TPDFArray::References(const TPDFObject* object) const {
  for (const TPDFObject* element : elements_) {
    if (element == object) {
      return true;
    }
  }
  return false;
}

bool TPDFArray::AppendText(std::string& out, int depth) const {
  if (depth > kMaxWriteDepth) {
    return false;
  }
  std::size_t mark = out.size();  // where the current line of this array's text began
  out += "[ ";
  for (const TPDFObject* element : elements_) {
    if (!element->AppendText(out, depth + 1)) {
      return false;
    }
    if (out.back() != '\n') {
      out += ' ';
    }
    if (out.size() - mark > 80) {
      out += '\n';
      mark = out.size();
    }
  }
  out += ']';
  return true;
}

// ---------------------------------------------------------------------------------------
// TPDFDictionary

bool TPDFDictionary::IndexUsable() const {
  return index_ != nullptr && index_->positions.size() == pairs_.size() &&
         index_->epoch == Store().NameEpoch();
}

std::ptrdiff_t TPDFDictionary::IndexOfKey(std::string_view name) const {
  if (pairs_.size() <= kIndexThreshold) {
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
      if (pairs_[i].first->Value() == name) {
        return static_cast<std::ptrdiff_t>(i);
      }
    }
    return -1;
  }
  if (!IndexUsable()) {
    index_ = std::make_unique<KeyIndex>();
    index_->positions.reserve(pairs_.size());
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
      index_->positions.emplace(pairs_[i].first->Value(), i);
    }
    index_->epoch = Store().NameEpoch();
  }
  const auto found = index_->positions.find(name);
  return found == index_->positions.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
}

void TPDFDictionary::SetEntry(TPDFName* key, TPDFObject* value) {
  if (key == nullptr || value == nullptr) {
    return;
  }
  const std::ptrdiff_t at = IndexOfKey(key->Value());
  if (at >= 0) {
    TPDFObject*& slot = pairs_[static_cast<std::size_t>(at)].second;
    if (slot != value) {
      Unhold(slot);
      slot = value;
      Hold(value);
    }
    return;
  }
  const bool keep_index = IndexUsable();
  pairs_.emplace_back(key, value);
  Hold(key);
  Hold(value);
  if (keep_index) {
    index_->positions.emplace(key->Value(), pairs_.size() - 1);
  }
}

void TPDFDictionary::SetValue(std::string_view name, TPDFObject* value) {
  if (value == this || value == nullptr) {
    return;
  }
  SetEntry(Store().SharedName(name), value);
}

TPDFObject* TPDFDictionary::GetValue(std::string_view name, bool resolve) const {
  const std::ptrdiff_t at = IndexOfKey(name);
  if (at < 0) {
    return nullptr;
  }
  TPDFObject* value = pairs_[static_cast<std::size_t>(at)].second;
  if (resolve && value->Kind() == TPDFKind::IndRef) {
    return static_cast<TPDFIndRef*>(value)->Resolve();
  }
  return value;
}

std::int32_t TPDFDictionary::GetInteger(std::string_view name, std::int32_t fallback) const {
  const TPDFObject* value = GetValue(name, true);
  if (value != nullptr && value->Kind() == TPDFKind::Numeric) {
    return static_cast<const TPDFNumeric*>(value)->AsInteger();
  }
  return fallback;
}

std::string_view TPDFDictionary::GetType() const {
  const TPDFObject* value = GetValue("Type", false);
  if (value != nullptr && value->Kind() == TPDFKind::Name) {
    return static_cast<const TPDFName*>(value)->Value();
  }
  return {};
}

void TPDFDictionary::RemoveKey(std::string_view name) {
  const std::ptrdiff_t at = IndexOfKey(name);
  if (at < 0) {
    return;
  }
  Unhold(pairs_[static_cast<std::size_t>(at)].first);
  Unhold(pairs_[static_cast<std::size_t>(at)].second);
  pairs_.erase(pairs_.begin() + at);
  InvalidateIndex();
}

void TPDFDictionary::DeleteKey(std::string_view name) {
  const std::ptrdiff_t at = IndexOfKey(name);
  if (at < 0) {
    return;
  }
  // Both are still held by this dictionary while they are offered, so both stay in the
  // store; removing the pair then only drops the hold.
  TPDFObject* value = pairs_[static_cast<std::size_t>(at)].second;
  if (value->Kind() == TPDFKind::Dictionary || value->Kind() == TPDFKind::Array) {
    value->Release();
  }
  if (!TPDFStructure::IsCommonName(name)) {
    Store().ReleaseObject(pairs_[static_cast<std::size_t>(at)].first);
  }
  RemoveKey(name);
}

void TPDFDictionary::ClearPairs() {
  for (const Pair& pair : pairs_) {
    Store().ReleaseObject(pair.first);
    Store().ReleaseObject(pair.second);
  }
  for (const Pair& pair : pairs_) {
    Unhold(pair.first);
    Unhold(pair.second);
  }
  pairs_.clear();
  InvalidateIndex();
}

void TPDFDictionary::Assign(const TPDFDictionary& other) {
  if (&other == this) {
    return;
  }
  const TPDFDictionary* source = &other;
  if (&other.Store() != &Store()) {
    TPDFObject* parsed = Store().ParseObject(other.WriteText());
    source = parsed->As<TPDFDictionary>();
    if (source == nullptr) {
      return;
    }
  }
  for (const Pair& pair : pairs_) {
    Unhold(pair.first);
    Unhold(pair.second);
  }
  pairs_ = source->pairs_;
  for (const Pair& pair : pairs_) {
    Hold(pair.first);
    Hold(pair.second);
  }
  InvalidateIndex();
}

void TPDFDictionary::Release() {
  for (const Pair& pair : pairs_) {
    Store().ReleaseObject(pair.first);
    Store().ReleaseObject(pair.second);
  }
  Store().ReleaseObject(this);
}

void TPDFDictionary::ShiftObjectNumbers(std::int32_t delta) {
  for (const Pair& pair : pairs_) {
    pair.second->ShiftObjectNumbers(delta);
  }
}

bool TPDFDictionary::References(const TPDFObject* object) const {
  for (const Pair& pair : pairs_) {
    if (pair.first == object || pair.second == object) {
      return true;
    }
  }
  return false;
}

bool TPDFDictionary::AppendText(std::string& out, int depth) const {
  if (depth > kMaxWriteDepth) {
    return false;
  }
  out += "<<\n";
  for (const Pair& pair : pairs_) {
    const std::size_t before = out.size();
    bool written = pair.first->AppendText(out, depth + 1);
    if (written) {
      out += ' ';
      written = pair.second->AppendText(out, depth + 1);
    }
    if (!written) {
      // A pair that cannot be written is replaced by a comment line, and the rest goes on.
      out.resize(before);
      out += "% bug \n";
      continue;
    }
    if (out.back() != '\n') {
      out += '\n';
    }
  }
  out += ">>\n";
  return true;
}

// ---------------------------------------------------------------------------------------
// TPDFStream

TPDFStream::TPDFStream(TPDFStructure& store, TPDFDictionary* dict)
    : TPDFObject(store, kKind), dict_(dict) {
  Hold(dict_);
}

void TPDFStream::SetDictionary(TPDFDictionary* dict) {
  if (dict == nullptr || dict == dict_) {
    return;
  }
  TPDFDictionary* previous = dict_;
  dict_ = dict;
  Hold(dict_);
  Unhold(previous);
  Store().ReleaseObject(previous);
}

void TPDFStream::SetLength(std::size_t size) {
  const double count = static_cast<double>(size);
  TPDFObject* length = dict_->GetValue("Length", false);
  auto* number = length != nullptr ? length->As<TPDFNumeric>() : nullptr;
  if (number != nullptr && !number->Parsed()) {
    number->SetValue(count);
  } else {
    // A parsed number may stand elsewhere too, and anything else is replaced.
    dict_->SetValue("Length", Store().NewNumber(count));
  }
}

std::string& TPDFStream::MutableData() {
  if (!owned_) {
    data_.assign(view_);
    view_ = {};
    owned_ = true;
  }
  return data_;
}

void TPDFStream::SetRawData(std::string bytes) {
  data_ = std::move(bytes);
  view_ = {};
  owned_ = true;
  UpdateLength();
}

void TPDFStream::SetRawDataView(std::string_view bytes) {
  data_.clear();
  data_.shrink_to_fit();
  view_ = bytes;
  owned_ = false;
  UpdateLength();
}

void TPDFStream::SetData(std::string bytes) {
  SetRawData(std::move(bytes));
  dict_->DeleteKey("Filter");
}

void TPDFStream::Release() {
  // The dictionary goes with the stream; while the stream itself stays (held elsewhere),
  // its dictionary stays too.
  Store().ReleaseObject(this);
}

void TPDFStream::ShiftObjectNumbers(std::int32_t delta) { dict_->ShiftObjectNumbers(delta); }

bool TPDFStream::References(const TPDFObject* object) const { return dict_->References(object); }

bool TPDFStream::AppendText(std::string& out, int depth) const {
  if (!AppendTextBeforeData(out, depth)) {
    return false;
  }
  out += Data();
  AppendTextAfterData(out);
  return true;
}

bool TPDFStream::AppendTextBeforeData(std::string& out, int depth) const {
  if (!dict_->AppendText(out, depth + 1)) {
    return false;
  }
  out.reserve(out.size() + DataSize() + 18);
  out += "stream\n";
  return true;
}

}  // namespace kelvorn
