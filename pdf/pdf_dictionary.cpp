/*
 * Stores a dictionary as key/value pairs in insertion order. Lookups scan the pairs while there
 * are at most kIndexThreshold of them; above that they go through a hash index from key bytes to
 * positions, built only when a lookup needs it. The index is rebuilt when its size no longer
 * matches the pairs or the store's name epoch has changed, and it is dropped after a removal or a
 * whole copy. Every object a pair takes in is passed to Hold and every one it drops to Unhold;
 * DeleteKey, ClearPairs and Release also offer objects to the store.
 */
#include "pdf/pdf_dictionary.h"

#include <algorithm>
#include <stdexcept>

#include "pdf/pdf_structure.h"

namespace kelvorn {

bool TPDFDictionary::IndexUsable() const {
  // An index counts only with one entry per pair and the store's current name epoch; otherwise
  // IndexOfKey builds it again from scratch.
  return index_ != nullptr && index_->positions.size() == pairs_.size() &&
         index_->epoch == Store().NameEpoch();
}

std::ptrdiff_t TPDFDictionary::IndexOfKey(std::string_view name) const {
  // Example: with 24 pairs a lookup scans; after a 25th pair is added, the next lookup builds the
  // index.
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
  // Whether the index is current is checked before the append, since afterwards its size could no
  // longer match. A current index gets only the new key at its new position; otherwise the next
  // lookup rebuilds it.
  const bool keep_index = IndexUsable();
  pairs_.emplace_back(key, value);
  Hold(key);
  Hold(value);
  if (keep_index) {
    index_->positions.emplace(key->Value(), pairs_.size() - 1);
  }
}

void TPDFDictionary::SetValue(std::string_view name, TPDFObject* value) {
  // Refusing the dictionary itself keeps it from holding itself directly.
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
  // Erasing moves every later pair down by one, so the stored positions are stale.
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
  // Only a dictionary or array value is released, and that also offers its own contents. A key is
  // offered only when it is not one of the store's common names.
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
  // As in DeleteKey, every key and value is offered while this dictionary still holds it, and the
  // holds are dropped only afterwards.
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
  // A dictionary from another store is copied by parsing its written text into this store, so the
  // new pairs point only into this store. When that text does not parse to a dictionary, nothing
  // changes.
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
  // Pairs copied from a dictionary of the same store share its key and value objects, so each one
  // is held once more for this dictionary.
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
    // A nested dictionary already ends its text with a line break; other values get one here,
    // which keeps one pair per line.
    if (out.back() != '\n') {
      out += '\n';
    }
  }
  out += ">>\n";
  return true;
}

}  // namespace kelvorn
