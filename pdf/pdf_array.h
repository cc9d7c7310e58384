// TPDFArray: a PDF array (ISO 32000-1, 7.3.6), its elements in order.
//
// Holds plain pointers to values of its own store, which owns them; an element replaced
// or removed stays in the store. Writes itself as "[ ", the elements with a space after
// each and a line break after every 80 bytes or so, and "]".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/pdf_object.h"

namespace kelvorn {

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

}  // namespace kelvorn
