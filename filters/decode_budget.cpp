/*
 * Sizes the budget on Reset and draws it down with Spend, which exhausts it on the first request
 * larger than what remains.
 */
#include "filters/decode_budget.h"

#include <limits>

namespace kelvorn {

void TDecodeBudget::Reset(std::size_t file_size) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // A 1,000-byte file gets 4 MiB plus 8,000 bytes; an overflowing product gives the largest
  // size_t.
  total_ = file_size > (kMax - kFloor) / kPerFileByte ? kMax : kFloor + kPerFileByte * file_size;
  remaining_ = total_;
  exhausted_ = false;
}

bool TDecodeBudget::Spend(std::size_t bytes) {
  if (bytes > remaining_) {
    MarkExhausted();
    return false;
  }
  remaining_ -= bytes;
  return true;
}

}  // namespace kelvorn
