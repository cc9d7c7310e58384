// A list of byte strings, each with an attached object pointer.
//
// Who uses it: no product path today. The filter chain reads its filter names and parameter
// dictionaries straight from the stream dictionary (pdf/pdf_stream_decoding.cpp); the list
// stays the engine's container for named entries ordered by the user's collation, for a
// caller that needs one, and only its tests use it now.
// The list owns its strings; the objects belong to someone else (a document's object store)
// and are never freed here. Pairs stay in the order they were added until Sort; duplicates
// are allowed.
//
// Strings are compared by the user's locale collation (see base/locale_compare.h): letter
// case is ignored by TTarvelStringList and respected by TTarvelCaseSensitiveStringList.
// "Equal" for IndexOf means a comparison result of 0 under that collation, which need not be
// byte identity.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvorn {

class TTarvelStringList {
 public:
  TTarvelStringList();
  // Virtual so that a case-sensitive list may be deleted through a pointer to this class.
  virtual ~TTarvelStringList() = default;
  TTarvelStringList(const TTarvelStringList&) = default;
  TTarvelStringList& operator=(const TTarvelStringList&) = default;
  TTarvelStringList(TTarvelStringList&&) noexcept = default;
  TTarvelStringList& operator=(TTarvelStringList&&) noexcept = default;

  // Appends (text, no object); returns the new pair's index. Throws std::length_error when the
  // list already holds the most pairs an int can index.
  int Add(std::string_view text);
  // Appends (text, object); returns the new pair's index.
  int AddWithObject(std::string_view text, void* object);

  int Count() const;
  // The string of pair index; throws std::out_of_range unless 0 <= index < Count().
  const std::string& Strings(int index) const;
  // The object of pair index; nullptr when index is out of range.
  void* Objects(int index) const;
  // The object of pair index cast back to the type it was stored as.
  template <typename T>
  T* ObjectAs(int index) const {
    return static_cast<T*>(Objects(index));
  }
  // Replaces the object of pair index; does nothing when index is out of range.
  void SetObject(int index, void* object);

  // Index of the first pair whose string compares equal to text; -1 when there is none.
  int IndexOf(std::string_view text) const;
  // Orders the pairs by their strings; a string keeps its object. Equal strings keep their
  // relative order.
  void Sort();

  bool CaseSensitive() const { return case_sensitive_; }

 protected:
  explicit TTarvelStringList(bool case_sensitive);

 private:
  struct Item {
    std::string text;
    void* object;
  };

  std::vector<Item> items_;
  bool case_sensitive_;
};

// The same list, comparing strings with letter case.
class TTarvelCaseSensitiveStringList : public TTarvelStringList {
 public:
  TTarvelCaseSensitiveStringList();
};

}  // namespace kelvorn
