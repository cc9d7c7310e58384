// A set of 32-bit unsigned integers sized for PDF object numbers.
//
// The cross-reference reader and the document loader record the object numbers they have
// already seen here. Values are split into a page index (upper 16 bits) and a flag index
// (lower 16 bits); a page is 65,536 one-byte flags, allocated the first time Include touches
// it, so the object numbers of a real file (dense, from 0 up) cost one or two 64 KiB pages.
// The page table itself grows only to the highest page included: a hostile file that names
// object 4294967295 costs one page plus a table of 65,536 pointers (512 KiB), never more.
//
// Contains never allocates: a value on a page that was never touched is simply absent. (Only
// Include creates pages, so memory depends on what was included, not on what was asked.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelvorn {

class TTarvelSortedUniqueIntegerList {
 public:
  TTarvelSortedUniqueIntegerList();
  ~TTarvelSortedUniqueIntegerList();
  TTarvelSortedUniqueIntegerList(const TTarvelSortedUniqueIntegerList&) = delete;
  TTarvelSortedUniqueIntegerList& operator=(const TTarvelSortedUniqueIntegerList&) = delete;

  // Marks value present; true when it was absent before, false when it was already there.
  bool Include(std::uint32_t value);
  // True when value has been included since construction or the last Clear.
  bool Contains(std::uint32_t value) const;
  // Drops every page and the page table.
  void Clear();

  // Number of pages allocated so far (memory is 64 KiB per page).
  std::size_t AllocatedPageCount() const;

 private:
  static constexpr std::size_t kPageSize = 65536;

  std::vector<std::unique_ptr<std::uint8_t[]>> pages_;
};

}  // namespace kelvorn
