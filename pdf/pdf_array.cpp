/*
 * Keeps an array's elements as plain pointers into its store: each element taken in is passed to
 * Hold and each one replaced to Unhold, and null elements are ignored. Release offers every
 * element and then the array itself to the store's ReleaseObject. References compares direct
 * elements by pointer only, without looking inside nested values. Writing recurses into elements
 * with a growing depth and stops with false once the depth passes kMaxWriteDepth.
 */
#include "pdf/pdf_array.h"

#include <algorithm>
#include <stdexcept>

#include "pdf/pdf_structure.h"

namespace kelvorn {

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
    // An element whose text already ends in a line break, such as a dictionary ending in ">>\n",
    // gets no space after it.
    if (out.back() != '\n') {
      out += ' ';
    }
    // mark moves to each new line, so a line breaks after the first element that takes it past 80
    // bytes. Example: "[ " (2) plus a 100-byte string plus a space gives 103 bytes, so a break
    // follows that string.
    if (out.size() - mark > 80) {
      out += '\n';
      mark = out.size();
    }
  }
  out += ']';
  return true;
}

}  // namespace kelvorn
