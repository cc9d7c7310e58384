/*
 * Stores the set as a table of 64 KiB flag pages, indexed by each value's upper 16 bits. Include
 * grows the table and allocates a page the first time it is touched. Contains only reads, and
 * treats a missing page as absent. Clear frees both the pages and the table.
 */
#include "base/tarvel_sorted_unique_integer_list.h"

namespace kelvorn {

namespace {

// Value 70000 falls on page 1 at slot 4464, since 70000 - 65536 = 4464.
std::size_t PageOf(std::uint32_t value) { return value >> 16; }
std::size_t SlotOf(std::uint32_t value) { return value & 0xFFFFu; }

}  // namespace

TTarvelSortedUniqueIntegerList::TTarvelSortedUniqueIntegerList() = default;
TTarvelSortedUniqueIntegerList::~TTarvelSortedUniqueIntegerList() = default;

bool TTarvelSortedUniqueIntegerList::Include(std::uint32_t value) {
  const std::size_t page = PageOf(value);
  if (page >= pages_.size()) {
    // At most 65,536 entries: the page index is 16 bits.
    pages_.resize(page + 1);
  }
  if (!pages_[page]) {
    // make_unique of an array value-initialises it: every flag starts as "absent".
    pages_[page] = std::make_unique<std::uint8_t[]>(kPageSize);
  }
  std::uint8_t& flag = pages_[page][SlotOf(value)];
  if (flag != 0) {
    return false;
  }
  flag = 1;
  return true;
}

bool TTarvelSortedUniqueIntegerList::Contains(std::uint32_t value) const {
  const std::size_t page = PageOf(value);
  if (page >= pages_.size() || !pages_[page]) {
    return false;
  }
  return pages_[page][SlotOf(value)] != 0;
}

void TTarvelSortedUniqueIntegerList::Clear() {
  pages_.clear();
  pages_.shrink_to_fit();
}

// Table slots below the highest page may be null, so only non-null entries are counted.
std::size_t TTarvelSortedUniqueIntegerList::AllocatedPageCount() const {
  std::size_t count = 0;
  for (const auto& page : pages_) {
    if (page) {
      ++count;
    }
  }
  return count;
}

}  // namespace kelvorn
