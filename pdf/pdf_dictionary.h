// TPDFDictionary: a PDF dictionary (ISO 32000-1, 7.3.7), its pairs in insertion order.
//
// Holds plain pointers to keys (names) and values of its own store, which owns them; keys
// are unique by their bytes, and setting a key again replaces its value in place. A
// dictionary of more than kIndexThreshold pairs keeps a hash index of its keys, so that
// building one of n keys costs O(n). Writes itself as "<<", one pair per line and ">>";
// a pair that cannot be written becomes the comment line "% bug ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/pdf_object.h"

namespace kelvorn {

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

}  // namespace kelvorn
