#include "base/tarvel_string_list.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "base/locale_compare.h"

namespace kelvorn {

TTarvelStringList::TTarvelStringList() : TTarvelStringList(false) {}

TTarvelStringList::TTarvelStringList(bool case_sensitive) : case_sensitive_(case_sensitive) {}

TTarvelCaseSensitiveStringList::TTarvelCaseSensitiveStringList() : TTarvelStringList(true) {}

int TTarvelStringList::Add(std::string_view text) { return AddWithObject(text, nullptr); }

int TTarvelStringList::AddWithObject(std::string_view text, void* object) {
  // Indexes are ints (-1 means "not found"), so the list stops at INT_MAX pairs.
  if (items_.size() >= static_cast<std::size_t>(INT_MAX)) {
    throw std::length_error("string list is full");
  }
  items_.push_back(Item{std::string(text), object});
  return static_cast<int>(items_.size() - 1);
}

int TTarvelStringList::Count() const { return static_cast<int>(items_.size()); }

const std::string& TTarvelStringList::Strings(int index) const {
  if (index < 0) {
    throw std::out_of_range("string list index");
  }
  return items_.at(static_cast<std::size_t>(index)).text;
}

void* TTarvelStringList::Objects(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
    return nullptr;
  }
  return items_[static_cast<std::size_t>(index)].object;
}

void TTarvelStringList::SetObject(int index, void* object) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
    return;
  }
  items_[static_cast<std::size_t>(index)].object = object;
}

int TTarvelStringList::IndexOf(std::string_view text) const {
  const locale_t locale = UserCollationLocale();
  // The key of the wanted text is made once; each entry's key is made as it is reached.
  const std::string wanted = LocaleSortKey(text, case_sensitive_, locale);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (LocaleSortKey(items_[i].text, case_sensitive_, locale) == wanted) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void TTarvelStringList::Sort() {
  if (items_.size() < 2) {
    return;
  }
  // Each string is transformed once; sorting the keys then costs only byte comparisons, and
  // keys compared bytewise always form a strict weak ordering.
  const locale_t locale = UserCollationLocale();
  std::vector<std::pair<std::string, std::size_t>> keyed;
  keyed.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    keyed.emplace_back(LocaleSortKey(items_[i].text, case_sensitive_, locale), i);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (const auto& entry : keyed) {
    sorted.push_back(std::move(items_[entry.second]));
  }
  items_ = std::move(sorted);
}

}  // namespace kelvorn
