// TPDFStructure: the object store of one document.
//
// Owns every PDF value made through it, in creation order. A value is destroyed only by
// ReleaseObject, and only when no container of the store holds it; Clear and destruction
// free everything at once. Lookups that would otherwise scan the whole store (the
// "is it still referenced" test, shared names) are answered from counters and an index,
// so releasing or naming a value costs constant time however large the document is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/pdf_object.h"

namespace kelvorn {

class TPDFStructure {
 public:
  // Given (reference, target number, target generation), the referenced value or nothing.
  using ResolveHook = std::function<TPDFObject*(TPDFIndRef*, std::int32_t, std::int32_t)>;
  // Lets page-drawing code register a new value as an indirect object; returns its number.
  using RegisterHook = std::function<std::int32_t(TPDFObject*)>;

  TPDFStructure();
  ~TPDFStructure();
  TPDFStructure(const TPDFStructure&) = delete;
  TPDFStructure& operator=(const TPDFStructure&) = delete;

  // Destroys every value; DecimalPlaces back to 4.
  void Clear();

  TPDFNull* NewNull();
  TPDFBoolean* NewBoolean(bool value);
  TPDFNumeric* NewNumber(double value);
  TPDFString* NewString(std::string bytes, bool hex_form);
  TPDFName* NewName(std::string bytes);
  TPDFArray* NewArray();
  TPDFDictionary* NewDictionary();
  TPDFIndRef* NewReference(std::int32_t number, std::int32_t generation);
  // The stream's dictionary is made first; the data goes in by SetData.
  TPDFStream* NewStream(std::string data);
  TPDFArray* NewObjectArray(const std::vector<TPDFObject*>& objects);
  TPDFArray* NewIntegerArray(const std::vector<std::int32_t>& values);
  TPDFArray* NewRealArray(const std::vector<double>& values);

  // The parser's names: one object per distinct short name, reused by every dictionary and
  // array that names it (a large document repeats /Type, /Page, /Font... hundreds of
  // thousands of times). Unlike SharedName these are not marked Shared.
  TPDFName* ParsedName(std::string_view name);

  // The parser's numbers: one object per distinct value (a document repeats 0, 1, 612...
  // hundreds of thousands of times), up to kMaxParsedNumbers distinct values.
  TPDFNumeric* ParsedNumber(double value);

  // The first live name in creation order whose bytes equal name, else nothing. Scans the
  // store: SharedName calls it at most once per common name.
  TPDFName* FindName(std::string_view name) const;
  // A name marked Shared: for the common names ("Type", "Length", ...) one object is
  // reused, otherwise a new name is made.
  TPDFName* SharedName(std::string_view name);
  // True when "[" + name + "]" occurs in the common-name list.
  static bool IsCommonName(std::string_view name);

  // Destroys the value unless it is not this store's, a shared name, or still held by a
  // container of this store. Destroying a stream takes its dictionary along when nothing
  // else holds it. The value must be alive (of this store or another): the engine never
  // keeps a pointer to a value past its release.
  void ReleaseObject(TPDFObject* object);
  // True when the (live) value belongs to this store.
  bool Contains(const TPDFObject* object) const;

  // Parses the text of one PDF value; never fails (a TPDFNull for text that is no value).
  // consumed receives the bytes used, leading blanks and comments included.
  TPDFObject* ParseObject(std::string_view text);
  TPDFObject* ParseObject(std::string_view text, std::size_t& consumed);

  // Every live value, in creation order (released values leave gaps that are skipped).
  template <typename F>
  void ForEachObject(F&& visit) const {
    for (TPDFObject* object : objects_) {
      if (object != nullptr) {
        visit(object);
      }
    }
  }
  std::size_t LiveCount() const { return live_; }

  int DecimalPlaces() const { return decimal_places_; }
  void SetDecimalPlaces(int places) { decimal_places_ = places; }
  void SetResolveHook(ResolveHook hook) { resolve_hook_ = std::move(hook); }
  const ResolveHook& GetResolveHook() const { return resolve_hook_; }
  void SetRegisterHook(RegisterHook hook) { register_hook_ = std::move(hook); }
  const RegisterHook& GetRegisterHook() const { return register_hook_; }

  // The store whose block holds the value.
  static TPDFStructure& OwnerOf(const TPDFObject* value) {
    const auto* byte = reinterpret_cast<const std::byte*>(value);
    const std::byte* block = byte - (reinterpret_cast<std::uintptr_t>(value) & (kBlockSize - 1));
    return **reinterpret_cast<TPDFStructure* const*>(block);
  }

  // Bumped whenever a name's bytes change; dictionaries rebuild their key index then.
  std::uint64_t NameEpoch() const { return name_epoch_; }

  // The common-name list.
  static constexpr std::string_view kCommonNames =
      "[MediaBox][Length][CropBox][Type][Subtype][Name][Pages][Page][Parent][Font][Contents]"
      "[BaseFont][PDF][Text][ImageB][ImageC][ImageI][Resources][ProcSet][ExtGState][Type1]"
      "[TrueType][WinAnsiEncoding][Filter][FlateDecode][Annot][URI][Goto][XYZ][iXVT][Tarvel]";

 private:
  friend class TPDFName;

  template <typename T, typename... Args>
  T* Make(Args&&... args);
  void Destroy(TPDFObject* object);
  void ForgetParsedName(TPDFName* name);
  void Free(TPDFObject* object);
  void Compact();

  // Values live in large blocks handed out by bumping a pointer; a released value's memory
  // goes on a free list of its kind and is reused for the next value of that kind.
  void* Allocate(TPDFKind kind, std::size_t size);
  void Deallocate(TPDFKind kind, void* memory);
  // Blocks are aligned to their size and begin with a pointer to this store, which every
  // value finds from its own address (OwnerOf).
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
  // The owner's address at the start of each block.
  static constexpr std::size_t kOwnerBytes =
      sizeof(TPDFStructure*);  // NOLINT(bugprone-sizeof-expression): a pointer's size is meant
  struct FreeCell {
    FreeCell* next;
  };
  struct BlockFree {
    void operator()(std::byte* block) const { std::free(block); }
  };
  std::vector<std::unique_ptr<std::byte[], BlockFree>> blocks_;
  std::byte* bump_ = nullptr;
  std::size_t bump_left_ = 0;
  FreeCell* free_lists_[128] = {};
  // Creation order; nullptr where a value was released. A deque grows in chunks, never
  // holding the list twice while it grows.
  std::deque<TPDFObject*> objects_;
  std::size_t live_ = 0;
  std::unordered_map<std::string, TPDFName*> shared_names_;
  std::unordered_map<std::string_view, TPDFName*> parsed_names_;    // keys view the names' bytes
  std::unordered_map<std::uint64_t, TPDFNumeric*> parsed_numbers_;  // by the value's bits
  static constexpr std::size_t kMaxParsedNumbers = 1 << 16;         // beyond: one object per number
  static constexpr std::size_t kMaxParsedNameReuse = 64;  // longer names are rarely repeated
  ResolveHook resolve_hook_;
  RegisterHook register_hook_;
  int decimal_places_ = 4;
  std::uint64_t name_epoch_ = 0;
};

}  // namespace kelvorn
