// PDF values: TPDFObject, the scalar value classes (null, boolean, number, string, name,
// reference) and the exact text each one writes; the containers have headers of their own
// (pdf_array.h, pdf_dictionary.h, pdf_stream.h), which this one includes.
//
// Every value is created by, and owned by, one TPDFStructure (the document's store); values
// never free their parts. Containers hold plain pointers to values of the same store. The
// store keeps, for every value, the number of container slots that hold it, so that a value
// is only ever destroyed when no container of the store can still reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvorn {

class TPDFStructure;
class TPDFDictionary;

// The one-byte kind tags of the value classes.
enum class TPDFKind : char {
  Null = '0',
  Boolean = 'B',
  Numeric = 'n',
  String = 's',
  Name = 'N',
  Array = 'A',
  Dictionary = 'D',
  Stream = 'S',
  IndRef = 'I',
};

class TPDFObject {
 public:
  TPDFObject(const TPDFObject&) = delete;
  TPDFObject& operator=(const TPDFObject&) = delete;
  virtual ~TPDFObject() = default;

  // The store that made the value: found through the header of the memory block the value
  // lives in, so that no value carries a pointer of its own to it.
  TPDFStructure& Store() const;
  TPDFKind Kind() const { return kind_; }
  char KindTag() const { return static_cast<char>(kind_); }

  bool Indirect() const { return indirect_; }
  std::int32_t ObjectNumber() const { return object_number_; }
  std::int32_t GenerationNumber() const { return generation_number_; }
  void SetIndirect(std::int32_t number, std::int32_t generation);

  // The value's PDF text.
  std::string WriteText() const;
  // Appends the value's PDF text to out. False when the value cannot be written (nested
  // deeper than kMaxWriteDepth, which only a cycle made through the API can reach); out
  // then holds a partial text that the caller discards or replaces.
  virtual bool AppendText(std::string& out, int depth) const = 0;

  // Offers the value back to its store: containers first offer their parts, then
  // themselves. Values still held by a container stay.
  virtual void Release();
  // Adds delta to every reference target number inside the value.
  virtual void ShiftObjectNumbers(std::int32_t delta);
  // True when object is a direct part of this value (a key, value or element; for a
  // stream, a direct part of its dictionary). Deeper nesting does not count.
  virtual bool References(const TPDFObject* object) const;

  // Checked downcasts by kind tag; nothing when the value is of another kind.
  template <typename T>
  T* As() {
    return kind_ == T::kKind ? static_cast<T*>(this) : nullptr;
  }
  template <typename T>
  const T* As() const {
    return kind_ == T::kKind ? static_cast<const T*>(this) : nullptr;
  }

  // Deepest nesting that AppendText follows; the parser never builds values this deep.
  static constexpr int kMaxWriteDepth = 2000;

 protected:
  TPDFObject(TPDFStructure&, TPDFKind kind) : kind_(kind) {}

  // Container bookkeeping: a part gained or lost one holding slot.
  // Inline: containers call them for every part they take or let go of.
  static void Hold(TPDFObject* part) {
    if (part != nullptr) {
      ++part->holders_;
    }
  }
  static void Unhold(TPDFObject* part) {
    if (part != nullptr && part->holders_ > 0) {
      --part->holders_;
    }
  }

 private:
  friend class TPDFStructure;

  // Packed: a large document holds millions of values.
  TPDFKind kind_;
  bool indirect_ = false;
  std::int32_t object_number_ = 0;
  std::int32_t generation_number_ = 0;
  std::uint32_t slot_ = 0;     // position in the store's object list
  std::uint32_t holders_ = 0;  // container slots that hold this value
};

class TPDFNull final : public TPDFObject {
 public:
  static constexpr TPDFKind kKind = TPDFKind::Null;
  explicit TPDFNull(TPDFStructure& store) : TPDFObject(store, kKind) {}
  bool AppendText(std::string& out, int depth) const override;
};

class TPDFBoolean final : public TPDFObject {
 public:
  static constexpr TPDFKind kKind = TPDFKind::Boolean;
  TPDFBoolean(TPDFStructure& store, bool value) : TPDFObject(store, kKind), value_(value) {}
  bool Value() const { return value_; }
  void SetValue(bool value) { value_ = value; }
  bool AppendText(std::string& out, int depth) const override;

 private:
  bool value_;
};

class TPDFNumeric final : public TPDFObject {
 public:
  static constexpr TPDFKind kKind = TPDFKind::Numeric;
  TPDFNumeric(TPDFStructure& store, double value) : TPDFObject(store, kKind), value_(value) {}
  double GetValue() const { return value_; }
  // Changes the number. A number the parser made may stand in several containers at once
  // (Parsed()): changing it would change all of them, so that is refused; set a new number
  // where the change belongs instead.
  void SetValue(double value);
  // True for the parser's numbers, which are shared between the places that hold them.
  bool Parsed() const { return parsed_; }
  // Rounded to the nearest integer, ties to even; saturated to the int32 range.
  std::int32_t AsInteger() const;
  bool AppendText(std::string& out, int depth) const override;

 private:
  friend class TPDFStructure;
  double value_;
  bool parsed_ = false;  // in the store's table of parsed numbers
};

class TPDFString final : public TPDFObject {
 public:
  static constexpr TPDFKind kKind = TPDFKind::String;
  TPDFString(TPDFStructure& store, std::string value, bool hex_form)
      : TPDFObject(store, kKind), value_(std::move(value)), hex_form_(hex_form) {}
  const std::string& Value() const { return value_; }
  std::string& MutableValue() { return value_; }
  void SetValue(std::string value) { value_ = std::move(value); }
  bool HexForm() const { return hex_form_; }
  void SetHexForm(bool hex_form) { hex_form_ = hex_form; }
  bool AppendText(std::string& out, int depth) const override;

 private:
  std::string value_;
  bool hex_form_;
};

class TPDFName final : public TPDFObject {
 public:
  static constexpr TPDFKind kKind = TPDFKind::Name;
  TPDFName(TPDFStructure& store, std::string value)
      : TPDFObject(store, kKind), value_(std::move(value)) {}
  // The name's bytes without "/" and with "#" escapes decoded.
  const std::string& Value() const { return value_; }
  void SetValue(std::string value);
  bool Shared() const { return shared_; }
  // True for the parser's names, which are shared between the places that hold them.
  bool Parsed() const { return parsed_; }
  bool AppendText(std::string& out, int depth) const override;

 private:
  friend class TPDFStructure;
  std::string value_;
  bool shared_ = false;
  bool parsed_ = false;  // in the store's table of parsed names
};

class TPDFIndRef final : public TPDFObject {
 public:
  static constexpr TPDFKind kKind = TPDFKind::IndRef;
  TPDFIndRef(TPDFStructure& store, std::int32_t number, std::int32_t generation)
      : TPDFObject(store, kKind), target_number_(number), target_generation_(generation) {}
  std::int32_t TargetNumber() const { return target_number_; }
  std::int32_t TargetGeneration() const { return target_generation_; }
  void SetTarget(std::int32_t number, std::int32_t generation) {
    target_number_ = number;
    target_generation_ = generation;
  }
  // The referenced value through the store's resolve hook; nothing without a hook.
  TPDFObject* Resolve();
  void ShiftObjectNumbers(std::int32_t delta) override;
  bool AppendText(std::string& out, int depth) const override;

 private:
  std::int32_t target_number_;
  std::int32_t target_generation_;
};

}  // namespace kelvorn

// The containers, so that this header gives every value class.
#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_stream.h"
