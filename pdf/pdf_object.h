// PDF values: the nine value classes and the exact text each one writes.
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
  static void Hold(TPDFObject* part);
  static void Unhold(TPDFObject* part);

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

class TPDFArray final : public TPDFObject {
 public:
  static constexpr TPDFKind kKind = TPDFKind::Array;
  explicit TPDFArray(TPDFStructure& store) : TPDFObject(store, kKind) {}

  void Add(TPDFObject* object);
  std::size_t Count() const { return elements_.size(); }
  // Element i, or nothing outside 0..Count-1.
  TPDFObject* Get(std::size_t i) const { return i < elements_.size() ? elements_[i] : nullptr; }
  // Element i resolved through its reference when it is one.
  TPDFObject* GetResolved(std::size_t i) const;
  // Replaces element i (ignored outside the range); the previous element stays in the store.
  void SetElement(std::size_t i, TPDFObject* object);
  // Ensures at least n free entries after the last element.
  void Reserve(std::size_t n);
  std::size_t SpareSlots() const { return elements_.capacity() - elements_.size(); }
  // Gives back the room kept for more elements (the parser calls it on finished arrays).
  void ShrinkToFit() { elements_.shrink_to_fit(); }
  const std::vector<TPDFObject*>& Elements() const { return elements_; }

  void Release() override;
  void ShiftObjectNumbers(std::int32_t delta) override;
  bool References(const TPDFObject* object) const override;
  bool AppendText(std::string& out, int depth) const override;

 private:
  friend class TPDFStructure;
  std::vector<TPDFObject*> elements_;
};

class TPDFDictionary final : public TPDFObject {
 public:
  static constexpr TPDFKind kKind = TPDFKind::Dictionary;
  using Pair = std::pair<TPDFName*, TPDFObject*>;

  explicit TPDFDictionary(TPDFStructure& store) : TPDFObject(store, kKind) {}

  // Replaces the value of the pair whose key has the same bytes (keeping its position; the
  // old value stays in the store), or appends the pair.
  void SetEntry(TPDFName* key, TPDFObject* value);
  // SetEntry with the store's shared name as key; ignored when value is this dictionary.
  void SetValue(std::string_view name, TPDFObject* value);
  // Position of the pair whose key equals name byte for byte, else -1.
  std::ptrdiff_t IndexOfKey(std::string_view name) const;
  // The value under name; with resolve, a reference is replaced by what it resolves to.
  TPDFObject* GetValue(std::string_view name, bool resolve = false) const;
  // The number under name (resolved) rounded to nearest, ties to even; else fallback.
  std::int32_t GetInteger(std::string_view name, std::int32_t fallback) const;
  // The bytes of the name under "Type", or empty.
  std::string_view GetType() const;
  std::size_t PairCount() const { return pairs_.size(); }
  // Pair i, or (nothing, nothing) out of range.
  Pair PairAt(std::size_t i) const { return i < pairs_.size() ? pairs_[i] : Pair{}; }
  const std::vector<Pair>& Pairs() const { return pairs_; }
  // Removes the pair; key and value stay in the store.
  void RemoveKey(std::string_view name);
  // Offers the value and key to the store, then removes the pair.
  void DeleteKey(std::string_view name);
  // Offers every key and value to the store, then removes all pairs.
  void ClearPairs();
  // Copies other's pairs (same objects when other is of this store; a parsed copy of its
  // text otherwise).
  void Assign(const TPDFDictionary& other);
  // Gives back the room kept for more pairs (the parser calls it on finished dictionaries).
  void ShrinkToFit() { pairs_.shrink_to_fit(); }

  void Release() override;
  void ShiftObjectNumbers(std::int32_t delta) override;
  bool References(const TPDFObject* object) const override;
  bool AppendText(std::string& out, int depth) const override;

  // Dictionaries with more pairs than this keep a hash index of their keys, so that
  // building a dictionary of n keys (a hostile file can hold millions) costs O(n).
  static constexpr std::size_t kIndexThreshold = 24;

 private:
  friend class TPDFStructure;
  void InvalidateIndex() { index_.reset(); }
  bool IndexUsable() const;

  std::vector<Pair> pairs_;
  struct KeyIndex {
    std::unordered_map<std::string_view, std::size_t> positions;
    std::uint64_t epoch = 0;
  };
  // Only large dictionaries have one; most dictionaries hold a handful of pairs.
  mutable std::unique_ptr<KeyIndex> index_;
};

class TPDFStream final : public TPDFObject {
 public:
  static constexpr TPDFKind kKind = TPDFKind::Stream;
  TPDFStream(TPDFStructure& store, TPDFDictionary* dict);

  TPDFDictionary* Dict() const { return dict_; }
  // Uses dict as the stream's dictionary; the previous one goes back to the store.
  void SetDictionary(TPDFDictionary* dict);
  // The bytes exactly as stored in the file (still encoded by the stream's filters).
  std::string_view Data() const { return owned_ ? std::string_view(data_) : view_; }
  std::size_t DataSize() const { return Data().size(); }
  // The data as a string of the stream's own, copied from the file on first use.
  std::string& MutableData();
  // Data := bytes, and "Length" := their count (a number in place, or a new number
  // replacing whatever else was there, a reference for example).
  void SetRawData(std::string bytes);
  // The same over bytes that stay where they are (the document's copy of the file, which
  // lives as long as the store): loading a stream copies nothing.
  void SetRawDataView(std::string_view bytes);
  // SetRawData, then "Filter" deleted.
  void SetData(std::string bytes);
  // Updates "Length" to the current data size the way SetRawData does.
  void UpdateLength() { SetLength(DataSize()); }
  // "Length" := size, as a number in place or a new number replacing whatever else was there
  // (a reference, or a number the parser shares).
  void SetLength(std::size_t size);
  // The data with its filters undone (Flate, LZW, ASCII85; others skipped).
  std::string Decoded() const;
  // The same, with the output of the filter chain bounded by max_output as well; over_limit
  // tells a decode refused for its size from damaged data.
  std::string Decoded(std::size_t max_output, bool& over_limit) const;
  // At most the first max_output bytes of the decoded data, never decoding more than that
  // for data without a filter or with Flate alone (the filters text is kept in); any other
  // chain is decoded within max_output and gives nothing when longer. cut tells whether
  // bytes were left out.
  std::string DecodedPrefix(std::size_t max_output, bool& cut) const;

  // Not owned; used by the document's object-stream cache.
  void* Attachment() const { return attachment_; }
  void SetAttachment(void* attachment) { attachment_ = attachment; }

  void Release() override;
  void ShiftObjectNumbers(std::int32_t delta) override;
  bool References(const TPDFObject* object) const override;
  bool AppendText(std::string& out, int depth) const override;
  // The two halves of that text around the data, for a writer that appends the data itself:
  // the dictionary's text and "stream" with its line feed (false when the dictionary cannot
  // be written), then a line feed and "endstream".
  bool AppendTextBeforeData(std::string& out, int depth) const;
  static void AppendTextAfterData(std::string& out) { out += "\nendstream"; }

 private:
  friend class TPDFStructure;

  TPDFDictionary* dict_;
  // The data is owned (data_) or a view into the document's file text (view_).
  std::string data_;
  std::string_view view_;
  bool owned_ = true;
  void* attachment_ = nullptr;
};

}  // namespace kelvorn
