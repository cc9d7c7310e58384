/*
 * Implements the store that owns every PDF value of a document: values are placed in block memory
 * by kind, tracked by slot in one list, and destroyed when released with nothing holding them.
 * Allocate bumps through fixed-size aligned blocks that begin with the store's address, and reuses
 * cells freed for the same kind. Make constructs a value there and gives it a slot, Free removes
 * and destroys it, and Destroy first unholds its children and, for a stream, its dictionary.
 * ParsedName and ParsedNumber share parser values by their bytes, SharedName shares common names,
 * and Clear frees everything and resets the allocator.
 */
#include "pdf/pdf_structure.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace kelvorn {

TPDFStructure::TPDFStructure() = default;

TPDFStructure::~TPDFStructure() { Clear(); }

void* TPDFStructure::Allocate(TPDFKind kind, std::size_t size) {
  // There is one free list per kind, so a freed cell is reused only by the same kind; Make always
  // allocates the same size for a kind, so the cell fits.
  FreeCell*& free_list = free_lists_[static_cast<unsigned char>(kind) & 127];
  if (free_list != nullptr) {
    FreeCell* cell = free_list;
    free_list = cell->next;
    return cell;
  }
  // Every value class holds pointers at most, so 8-byte alignment is enough.
  size = (size + alignof(void*) - 1) & ~(alignof(void*) - 1);
  if (bump_left_ < size) {
    // The block is aligned to its own size, and whatever was left of the previous block is never
    // used.
    auto* block = static_cast<std::byte*>(std::aligned_alloc(kBlockSize, kBlockSize));
    if (block == nullptr) {
      throw std::bad_alloc();
    }
    blocks_.emplace_back(block);
    TPDFStructure* owner = this;
    // The store's address is written at the block's start, ahead of any value.
    std::memcpy(block, &owner, kOwnerBytes);
    bump_ = block + kOwnerBytes;
    bump_left_ = kBlockSize - kOwnerBytes;
  }
  void* memory = bump_;
  bump_ += size;
  bump_left_ -= size;
  return memory;
}

void TPDFStructure::Deallocate(TPDFKind kind, void* memory) {
  FreeCell*& free_list = free_lists_[static_cast<unsigned char>(kind) & 127];
  // The freed memory itself becomes the list node, so freeing needs no allocation.
  FreeCell* cell = new (memory) FreeCell{free_list};
  free_list = cell;
}

template <typename T, typename... Args>
T* TPDFStructure::Make(Args&&... args) {
  // Allocate provides only pointer alignment, so no value class may need more.
  static_assert(sizeof(T) <= kBlockSize && alignof(T) <= alignof(void*));
  void* memory = Allocate(T::kKind, sizeof(T));
  T* object = new (memory) T(*this, std::forward<Args>(args)...);
  // Slots are 32-bit, so when the list is full the construction is undone and the cell returned
  // before throwing.
  if (objects_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    object->~T();
    Deallocate(T::kKind, memory);
    throw std::length_error("too many values in one document");
  }
  object->slot_ = static_cast<std::uint32_t>(objects_.size());
  objects_.push_back(object);
  ++live_;
  return object;
}

void TPDFStructure::Free(TPDFObject* object) {
  if (object->Kind() == TPDFKind::Name) {
    ForgetParsedName(static_cast<TPDFName*>(object));
  } else if (object->Kind() == TPDFKind::Numeric && static_cast<TPDFNumeric*>(object)->parsed_) {
    std::uint64_t bits = 0;
    const double value = static_cast<TPDFNumeric*>(object)->value_;
    std::memcpy(&bits, &value, sizeof bits);
    parsed_numbers_.erase(bits);
  }
  // The slot becomes a gap until Compact squeezes it out.
  objects_[object->slot_] = nullptr;
  --live_;
  // Destroys through the exact type, so each kind runs its own destructor, and returns the cell to
  // that kind's free list.
  auto destroy = [this](auto* typed) {
    using T = std::remove_pointer_t<decltype(typed)>;
    typed->~T();
    Deallocate(T::kKind, typed);
  };
  switch (object->Kind()) {
    case TPDFKind::Null:
      destroy(static_cast<TPDFNull*>(object));
      break;
    case TPDFKind::Boolean:
      destroy(static_cast<TPDFBoolean*>(object));
      break;
    case TPDFKind::Numeric:
      destroy(static_cast<TPDFNumeric*>(object));
      break;
    case TPDFKind::String:
      destroy(static_cast<TPDFString*>(object));
      break;
    case TPDFKind::Name:
      destroy(static_cast<TPDFName*>(object));
      break;
    case TPDFKind::Array:
      destroy(static_cast<TPDFArray*>(object));
      break;
    case TPDFKind::Dictionary:
      destroy(static_cast<TPDFDictionary*>(object));
      break;
    case TPDFKind::Stream:
      destroy(static_cast<TPDFStream*>(object));
      break;
    case TPDFKind::IndRef:
      destroy(static_cast<TPDFIndRef*>(object));
      break;
  }
}

void TPDFStructure::Clear() {
  // Emptied before the values are freed, so the erasures Free makes find nothing.
  parsed_names_.clear();
  parsed_numbers_.clear();
  for (TPDFObject* object : objects_) {
    if (object != nullptr) {
      Free(object);
    }
  }
  objects_.clear();
  objects_.shrink_to_fit();
  live_ = 0;
  shared_names_.clear();
  // Once the blocks are dropped the free lists would point into them, so the bump pointer and the
  // lists are reset too.
  blocks_.clear();
  bump_ = nullptr;
  bump_left_ = 0;
  for (FreeCell*& list : free_lists_) {
    list = nullptr;
  }
  decimal_places_ = 4;
}

TPDFNull* TPDFStructure::NewNull() { return Make<TPDFNull>(); }
TPDFBoolean* TPDFStructure::NewBoolean(bool value) { return Make<TPDFBoolean>(value); }
TPDFNumeric* TPDFStructure::NewNumber(double value) { return Make<TPDFNumeric>(value); }
TPDFString* TPDFStructure::NewString(std::string bytes, bool hex_form) {
  return Make<TPDFString>(std::move(bytes), hex_form);
}
TPDFName* TPDFStructure::NewName(std::string bytes) { return Make<TPDFName>(std::move(bytes)); }
TPDFArray* TPDFStructure::NewArray() { return Make<TPDFArray>(); }
TPDFDictionary* TPDFStructure::NewDictionary() { return Make<TPDFDictionary>(); }
TPDFIndRef* TPDFStructure::NewReference(std::int32_t number, std::int32_t generation) {
  return Make<TPDFIndRef>(number, generation);
}

TPDFStream* TPDFStructure::NewStream(std::string data) {
  TPDFDictionary* dict = NewDictionary();
  // The stream starts with an empty dictionary; SetData then gives it Length.
  TPDFStream* stream = Make<TPDFStream>(dict);
  stream->SetData(std::move(data));
  return stream;
}

TPDFArray* TPDFStructure::NewObjectArray(const std::vector<TPDFObject*>& objects) {
  TPDFArray* array = NewArray();
  array->Reserve(objects.size());
  for (TPDFObject* object : objects) {
    array->Add(object);
  }
  return array;
}

TPDFArray* TPDFStructure::NewIntegerArray(const std::vector<std::int32_t>& values) {
  TPDFArray* array = NewArray();
  array->Reserve(values.size());
  for (const std::int32_t value : values) {
    array->Add(NewNumber(value));
  }
  return array;
}

TPDFArray* TPDFStructure::NewRealArray(const std::vector<double>& values) {
  TPDFArray* array = NewArray();
  array->Reserve(values.size());
  for (const double value : values) {
    array->Add(NewNumber(value));
  }
  return array;
}

TPDFName* TPDFStructure::ParsedName(std::string_view name) {
  // Names longer than kMaxParsedNameReuse are never shared; each call makes a new one.
  if (name.size() > kMaxParsedNameReuse) {
    return NewName(std::string(name));
  }
  const auto found = parsed_names_.find(name);
  if (found != parsed_names_.end()) {
    return found->second;
  }
  TPDFName* fresh = NewName(std::string(name));
  // The parsed_ flag lets Free and ForgetParsedName remove the name from the map when it goes.
  fresh->parsed_ = true;
  parsed_names_.emplace(fresh->Value(), fresh);
  return fresh;
}

TPDFNumeric* TPDFStructure::ParsedNumber(double value) {
  std::uint64_t bits = 0;
  // Keyed by bit pattern, so 0.0 and -0.0 are separate entries, while values with the same bits
  // share one number.
  std::memcpy(&bits, &value, sizeof bits);
  const auto found = parsed_numbers_.find(bits);
  if (found != parsed_numbers_.end()) {
    return found->second;
  }
  TPDFNumeric* fresh = NewNumber(value);
  // Past kMaxParsedNumbers new numbers stay unshared and outside the map, so the map stops
  // growing.
  if (parsed_numbers_.size() < kMaxParsedNumbers) {
    fresh->parsed_ = true;
    parsed_numbers_.emplace(bits, fresh);
  }
  return fresh;
}

void TPDFStructure::ForgetParsedName(TPDFName* name) {
  // Only a parsed name is in the map; clearing the flag makes a second call do nothing.
  if (name->parsed_) {
    parsed_names_.erase(name->Value());
    name->parsed_ = false;
  }
}

TPDFName* TPDFStructure::FindName(std::string_view name) const {
  // A linear scan that returns the match in the lowest slot; Compact keeps the order of slots, so
  // this is the oldest live name with these bytes.
  for (TPDFObject* object : objects_) {
    if (object != nullptr && object->Kind() == TPDFKind::Name &&
        static_cast<TPDFName*>(object)->Value() == name) {
      return static_cast<TPDFName*>(object);
    }
  }
  return nullptr;
}

bool TPDFStructure::IsCommonName(std::string_view name) {
  // "[" + name + "]" as a substring of the list, exactly as the list is written.
  if (name.size() + 2 > kCommonNames.size()) {
    return false;
  }
  std::size_t at = 0;
  while ((at = kCommonNames.find(name, at)) != std::string_view::npos) {
    if (at > 0 && kCommonNames[at - 1] == '[' && at + name.size() < kCommonNames.size() &&
        kCommonNames[at + name.size()] == ']') {
      return true;
    }
    ++at;
  }
  return false;
}

TPDFName* TPDFStructure::SharedName(std::string_view name) {
  if (IsCommonName(name)) {
    auto found = shared_names_.find(std::string(name));
    if (found != shared_names_.end() && found->second->Value() == name) {
      return found->second;
    }
    // First use of this common name in the store (or the cached one was renamed): reuse
    // the oldest name with these bytes, as every later call will.
    TPDFName* existing = FindName(name);
    if (existing == nullptr) {
      existing = NewName(std::string(name));
    }
    // ReleaseObject returns early for a shared name, so the cached pointer stays valid.
    existing->shared_ = true;
    shared_names_[std::string(name)] = existing;
    return existing;
  }
  // An uncommon name is new on each call, but it is still marked shared, so ReleaseObject leaves
  // it alone.
  TPDFName* fresh = NewName(std::string(name));
  fresh->shared_ = true;
  return fresh;
}

bool TPDFStructure::Contains(const TPDFObject* object) const {
  // Refuses a value of another store, and a value whose slot no longer holds it.
  return object != nullptr && &OwnerOf(object) == this && object->slot_ < objects_.size() &&
         objects_[object->slot_] == object;
}

void TPDFStructure::ReleaseObject(TPDFObject* object) {
  if (!Contains(object)) {
    return;
  }
  if (object->Kind() == TPDFKind::Name && static_cast<TPDFName*>(object)->shared_) {
    return;
  }
  // A value still held by an array, dictionary or stream stays until its last holder lets go.
  if (object->holders_ > 0) {
    return;
  }
  Destroy(object);
}

void TPDFStructure::Destroy(TPDFObject* object) {
  // The dictionary is remembered because Free below destroys the stream that points to it.
  TPDFDictionary* stream_dict = nullptr;
  switch (object->Kind()) {
    case TPDFKind::Array:
      for (TPDFObject* element : static_cast<TPDFArray*>(object)->elements_) {
        TPDFObject::Unhold(element);
      }
      break;
    case TPDFKind::Dictionary:
      for (const auto& pair : static_cast<TPDFDictionary*>(object)->pairs_) {
        TPDFObject::Unhold(pair.first);
        TPDFObject::Unhold(pair.second);
      }
      break;
    case TPDFKind::Stream:
      stream_dict = static_cast<TPDFStream*>(object)->dict_;
      TPDFObject::Unhold(stream_dict);
      break;
    default:
      break;
  }
  Free(object);
  // The dictionary goes after its stream only when nothing else holds it; a dictionary that is
  // also an array element survives.
  if (stream_dict != nullptr && stream_dict->holders_ == 0) {
    Destroy(stream_dict);
  }
  Compact();
}

void TPDFStructure::Compact() {
  // Released values leave gaps; squeeze them out once they outnumber the live values, so
  // the list stays proportional to the live values at amortised constant cost.
  const std::size_t gaps = objects_.size() - live_;
  // For example, 5000 gaps among 3000 live values are compacted, 5000 gaps among 6000 live values
  // are not, and fewer than 4096 gaps never are.
  if (gaps < 4096 || gaps < live_) {
    return;
  }
  std::size_t to = 0;
  for (TPDFObject* object : objects_) {
    if (object != nullptr) {
      // Values are renumbered in their old order, so each slot_ matches its new position, which
      // Contains checks.
      object->slot_ = static_cast<std::uint32_t>(to);
      objects_[to++] = object;
    }
  }
  objects_.resize(to);
}

TPDFObject* TPDFStructure::ParseObject(std::string_view text) {
  std::size_t consumed = 0;
  // The count of bytes consumed is dropped.
  return ParseObject(text, consumed);
}

}  // namespace kelvorn
