/*
 * Builds, in one forward scan, the list of object headers and trailer keyword positions, plus two
 * index vectors over the headers that Find searches by binary search. All the scanning happens in
 * the constructor. Find narrows the headers to one number, preferring an exact generation, and
 * hands that range to Nearest, while NextHeaderAfter searches headers_ directly by offset. Every
 * result is an offset into the viewed file.
 */
#include "pdf/pdf_repair_scan.h"

#include <algorithm>
#include <limits>

namespace kelvorn {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// NUL, TAB, LF, FF, CR and SPACE.
bool IsWhite(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// PDF delimiters (ISO 32000-1, 7.2.2).
bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// The unsigned integer of digits, or -1 past limit.
std::int64_t DigitsValue(std::string_view digits, std::int64_t limit) {
  // The check after each digit keeps value at most limit (never above INT32_MAX) before the next
  // multiply, so the int64 arithmetic cannot overflow. E.g. "2147483648" with limit 2147483647
  // passes every digit but the last and gives -1.
  std::int64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    if (value > limit) {
      return -1;
    }
  }
  return value;
}

}  // namespace

TPDFRepairScan::TPDFRepairScan(std::string_view file) : file_(file) {
  // One pass for "obj": every match is checked by a bounded look back.
  std::size_t at = 0;
  while ((at = file.find("obj", at)) != std::string_view::npos) {
    const std::size_t keyword = at;
    at += 3;
    // The character after the keyword must end it: whitespace, a delimiter or the end of the file.
    if (at < file.size() && !IsWhite(file[at]) && !IsDelimiter(file[at])) {
      continue;  // "objx", "objects"
    }
    // The look back never goes below floor. A number whose digits start further back stops at
    // floor with a digit before it, and the check below rejects it.
    const std::size_t floor = keyword > kMaxHeaderBytes ? keyword - kMaxHeaderBytes : 0;
    std::size_t i = keyword;
    // E.g. "12 0 obj" at offset 0: the keyword is at 5; the blank at 4 is skipped, the generation
    // digits are [3, 4), the blank at 2 is skipped and the number digits are [0, 2), giving number
    // 12, generation 0, offset 0.
    while (i > floor && IsWhite(file[i - 1])) {
      --i;
    }
    const std::size_t generation_end = i;
    while (i > floor && IsDigit(file[i - 1])) {
      --i;
    }
    const std::size_t generation_begin = i;
    if (generation_begin == generation_end) {
      continue;  // "endobj", or no generation
    }
    while (i > floor && IsWhite(file[i - 1])) {
      --i;
    }
    if (i == generation_begin) {
      continue;  // the two numbers must be apart
    }
    const std::size_t number_end = i;
    while (i > floor && IsDigit(file[i - 1])) {
      --i;
    }
    const std::size_t number_begin = i;
    if (number_begin == number_end || (number_begin > 0 && !IsWhite(file[number_begin - 1]) &&
                                       !IsDelimiter(file[number_begin - 1]))) {
      continue;  // no number, or the digits are the tail of other text
    }
    const std::int64_t number = DigitsValue(file.substr(number_begin, number_end - number_begin),
                                            std::numeric_limits<std::int32_t>::max());
    const std::int64_t generation =
        DigitsValue(file.substr(generation_begin, generation_end - generation_begin), 65535);
    // Object number 0, and values past their limits (DigitsValue's -1), are dropped.
    if (number <= 0 || generation < 0) {
      continue;
    }
    // The look back cannot cross the letters of an earlier "obj", so each offset is past the
    // previous one. headers_ thus stays in offset order, which NextHeaderAfter's upper_bound
    // relies on.
    headers_.push_back({static_cast<std::int32_t>(number), static_cast<std::int32_t>(generation),
                        static_cast<std::int64_t>(number_begin)});
  }
  at = 0;
  // Every occurrence counts, with no check of the surrounding characters.
  while ((at = file.find("trailer", at)) != std::string_view::npos) {
    at += 7;
    trailers_.push_back(static_cast<std::int64_t>(at));
  }
  // headers_ is in offset order, so a stable sort by number keeps each number's headers in
  // offset order too.
  by_number_.resize(headers_.size());
  // Both index vectors start as 0..size-1, which is offset order.
  for (std::size_t k = 0; k < headers_.size(); ++k) {
    by_number_[k] = k;
  }
  by_generation_ = by_number_;
  std::stable_sort(by_number_.begin(), by_number_.end(), [this](std::size_t a, std::size_t b) {
    return headers_[a].number < headers_[b].number;
  });
  std::stable_sort(
      by_generation_.begin(), by_generation_.end(), [this](std::size_t a, std::size_t b) {
        const Header& x = headers_[a];
        const Header& y = headers_[b];
        return x.number != y.number ? x.number < y.number : x.generation < y.generation;
      });
}

// The first pair of partition_point calls gives the range with exactly (number, generation). Only
// when that range is empty does the search fall back to every header of number, whatever its
// generation.
const TPDFRepairScan::Header* TPDFRepairScan::Find(std::int32_t number, std::int32_t generation,
                                                   std::int64_t near) const {
  // A definition of the generation asked for wins over any other; among equals the nearest.
  const auto key = std::make_pair(number, generation);
  auto key_of = [this](std::size_t k) {
    return std::make_pair(headers_[k].number, headers_[k].generation);
  };
  const auto generation_first = std::partition_point(
      by_generation_.begin(), by_generation_.end(), [&](std::size_t k) { return key_of(k) < key; });
  const auto generation_last = std::partition_point(
      generation_first, by_generation_.end(), [&](std::size_t k) { return key_of(k) == key; });
  if (generation_first != generation_last) {
    return Nearest(generation_first, generation_last, near);
  }
  const auto number_first =
      std::partition_point(by_number_.begin(), by_number_.end(),
                           [&](std::size_t k) { return headers_[k].number < number; });
  const auto number_last = std::partition_point(
      number_first, by_number_.end(), [&](std::size_t k) { return headers_[k].number == number; });
  // nullptr only when the file defines no object of that number at all.
  if (number_first == number_last) {
    return nullptr;
  }
  return Nearest(number_first, number_last, near);
}

// Callers pass a non-empty range. after is the first header at or past near: a range entirely at
// or past near gives its first header, one entirely before gives its last. Otherwise the two
// neighbours are compared and a tie goes to the earlier. E.g. offsets 100 and 300 with near 200:
// 300 - 200 is not less than 200 - 100, so 100 wins.
const TPDFRepairScan::Header* TPDFRepairScan::Nearest(
    std::vector<std::size_t>::const_iterator first, std::vector<std::size_t>::const_iterator last,
    std::int64_t near) const {
  const auto after = std::partition_point(
      first, last, [this, near](std::size_t k) { return headers_[k].offset < near; });
  if (after == first) {
    return &headers_[*after];
  }
  const Header& before = headers_[*(after - 1)];
  if (after == last) {
    return &before;
  }
  const Header& at_or_after = headers_[*after];
  return at_or_after.offset - near < near - before.offset ? &at_or_after : &before;
}

// Strictly after: a header at exactly offset is skipped. E.g. headers at 10 and 50 with offset 10
// give 50; with no later header the file size marks the end.
std::int64_t TPDFRepairScan::NextHeaderAfter(std::int64_t offset) const {
  const auto it =
      std::upper_bound(headers_.begin(), headers_.end(), offset,
                       [](std::int64_t value, const Header& h) { return value < h.offset; });
  return it != headers_.end() ? it->offset : static_cast<std::int64_t>(file_.size());
}

}  // namespace kelvorn
