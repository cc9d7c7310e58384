#include "pdf/pdf_object_stream.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "base/number_text.h"

namespace kelvorn {
namespace {

// NUL, TAB, LF, FF, CR and SPACE.
bool IsWhite(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// PDF delimiters (ISO 32000-1, 7.2.2).
bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// A relative offset from an object stream's header as an integer. The header is file data:
// its numbers may be huge or fractional, and converting a double outside the int64 range
// is undefined, so values are clamped to +-2^40 first (far beyond any data held).
std::int64_t ClampedOffset(double value) {
  constexpr double kLimit = 1099511627776.0;
  if (!(value > -kLimit)) {
    return -static_cast<std::int64_t>(kLimit);  // NaN too
  }
  return value < kLimit ? static_cast<std::int64_t>(value) : static_cast<std::int64_t>(kLimit);
}

// The tokens of an object stream's header ("number offset number offset ..."): each number
// gives its value, any other token NaN. Only the first `keep` values are stored; the rest
// are counted. The header is read like the elements of an array, but without building a
// value per token: a hostile First can make it tens of megabytes of tiny numbers.
std::size_t ReadHeaderNumbers(std::string_view header, std::size_t keep, std::vector<double>& out) {
  std::size_t tokens = 0;
  std::size_t i = 0;
  while (i < header.size()) {
    if (IsWhite(header[i])) {
      ++i;
      continue;
    }
    if (header[i] == '%') {
      while (i < header.size() && header[i] != '\n' && header[i] != '\r') {
        ++i;
      }
      continue;
    }
    std::size_t j = i + 1;
    while (j < header.size() && !IsWhite(header[j]) && !IsDelimiter(header[j])) {
      ++j;
    }
    if (tokens < keep) {
      const std::string_view token = header.substr(i, j - i);
      out.push_back(IsNumberText(token) ? TextToReal(token)
                                        : std::numeric_limits<double>::quiet_NaN());
    }
    ++tokens;
    i = j;
  }
  return tokens;
}

}  // namespace

TPDFObjectStream::TPDFObjectStream(std::string data, std::int32_t first, std::int32_t count,
                                   std::size_t member_bound)
    : data_(std::move(data)), first_(first), count_(count) {
  // The header's numbers (object number, relative offset, ...), NaN for any other token:
  // only the pairs of the members kept, and the offset after the last of them.
  std::vector<double> offsets;
  if (first_ > 0) {
    element_count_ =
        ReadHeaderNumbers(std::string_view(data_).substr(0, static_cast<std::size_t>(first_)),
                          2 * member_bound + 2, offsets);
  }
  // Members must lie in increasing order without overlapping: a member whose offset does
  // not pass every offset before it has no data, and each other member ends where the
  // next such member begins. Hostile headers that repeat an offset would otherwise give
  // every member the same megabytes.
  const std::size_t pairs = offsets.size() / 2;
  members_.resize(pairs);
  const auto data_size = static_cast<std::int64_t>(data_.size());
  std::int64_t highest = -1;
  Member* previous = nullptr;
  for (std::size_t k = 0; k < pairs; ++k) {
    Member& member = members_[k];
    member.number = offsets[2 * k];
    const double off = offsets[2 * k + 1];
    if (std::isnan(off) || ClampedOffset(off) < 0) {
      continue;  // begin stays -1
    }
    const std::int64_t begin = first_ + ClampedOffset(off);
    if (begin > data_size || begin <= highest) {
      continue;
    }
    member.begin = begin;
    member.end = data_size;
    if (previous != nullptr) {
      previous->end = begin;
    }
    previous = &member;
    highest = begin;
  }
}

std::int64_t TPDFObjectStream::MemberOf(std::int32_t number, std::int64_t index) {
  const auto size = static_cast<std::int64_t>(members_.size());
  if (index >= 0 && index < size && members_[static_cast<std::size_t>(index)].number == number) {
    return index;
  }
  if (!members_indexed_) {
    // One pass over the members; the first of a number wins, as readers take it.
    members_indexed_ = true;
    for (std::int64_t k = 0; k < size; ++k) {
      const double listed = members_[static_cast<std::size_t>(k)].number;
      if (listed >= 0 && listed <= 2147483647.0 && listed == std::trunc(listed)) {
        member_of_number_.emplace(static_cast<std::int32_t>(listed), k);
      }
    }
  }
  const auto it = member_of_number_.find(number);
  return it != member_of_number_.end() ? it->second : -1;
}

void TPDFObjectStream::ReleaseData() {
  released_ = true;
  data_.clear();
  data_.shrink_to_fit();
}

}  // namespace kelvorn
