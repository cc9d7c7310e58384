#include "pdf/pdf_xref_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/number_text.h"
#include "filters/decode_budget.h"
#include "pdf/pdf_object.h"
#include "pdf/pdf_structure.h"

namespace kelvorn {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// NUL, TAB, LF, FF, CR and SPACE.
bool IsWhite(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// A number of the table or trailer read as a whole; invalid text gives fallback.
std::int64_t DecimalOf(std::string_view text, std::int64_t fallback) {
  return TextToInt64Def(text, fallback);
}

// The number under key when it is a direct number (not resolved), else nothing.
bool NumericValue(const TPDFDictionary& dict, std::string_view key, double& out) {
  const TPDFObject* value = dict.GetValue(key, false);
  if (value == nullptr || value->Kind() != TPDFKind::Numeric) {
    return false;
  }
  out = static_cast<const TPDFNumeric*>(value)->GetValue();
  return true;
}

// Offsets from a trailer: rounded, and anything outside 0..2^62 refused.
bool OffsetValue(const TPDFDictionary& dict, std::string_view key, std::int64_t& out) {
  double value = 0;
  if (!NumericValue(dict, key, value) || !(value >= 0) || value > 4.0e18) {
    return false;
  }
  out = std::llround(value);
  return true;
}

// An Index element: a whole number from 0 to 2^31 - 1, else nothing (the section is then
// invalid: reading 2^31 as 0 would put an in-use entry at object 0).
bool IndexElement(const TPDFArray& array, std::size_t i, std::int64_t& out) {
  const TPDFObject* element = array.Get(i);
  if (element == nullptr || element->Kind() != TPDFKind::Numeric) {
    return false;
  }
  const double value = static_cast<const TPDFNumeric*>(element)->GetValue();
  if (!(value >= 0 && value <= 2147483647.0) || value != std::trunc(value)) {
    return false;
  }
  out = static_cast<std::int64_t>(value);
  return true;
}

std::int64_t ElementInteger(const TPDFArray& array, std::size_t i) {
  const TPDFObject* element = array.Get(i);
  if (element == nullptr || element->Kind() != TPDFKind::Numeric) {
    return 0;
  }
  const double value = static_cast<const TPDFNumeric*>(element)->GetValue();
  if (!(value > -2.0e9 && value < 2.0e9)) {
    return 0;
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::string_view TPDFXRefReader::ReadAt(std::int64_t offset, std::int64_t count) const {
  if (offset < 0) {
    offset = 0;
  }
  const auto size = static_cast<std::int64_t>(source_.size());
  if (offset >= size || count <= 0) {
    return {};
  }
  count = std::min(count, size - offset);
  return source_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

std::int64_t TPDFXRefReader::FindStartXRef() const {
  const auto size = static_cast<std::int64_t>(source_.size());
  const std::int64_t start = size < 1024 ? 0 : size - 1024;
  const std::string_view tail = ReadAt(start, size - start);
  const std::size_t eof = tail.rfind("%%EOF");
  if (eof == std::string_view::npos) {
    return 0;
  }
  const std::int64_t e = start + static_cast<std::int64_t>(eof);
  const std::int64_t k = std::min<std::int64_t>(5000, e);
  const std::string_view before = ReadAt(e - k, k);
  if (before.empty()) {
    return 0;
  }
  // The number right in front of "%%EOF", across any blanks; "startxref" is not looked for.
  std::size_t end = before.size();
  while (end > 0 && IsWhite(before[end - 1])) {
    --end;
  }
  std::size_t begin = end;
  while (begin > 0 && IsDigit(before[begin - 1])) {
    --begin;
  }
  return DecimalOf(before.substr(begin, end - begin), 0);
}

bool TPDFXRefReader::ReadSection(std::int64_t offset) {
  in_progress_.clear();
  done_.clear();
  budget_ = kScanBudgetFloor + kScanBudgetPerByte * static_cast<std::int64_t>(source_.size());
  return ReadChain(offset, 0);
}

bool TPDFXRefReader::ReadChain(std::int64_t offset, int nesting) {
  // A Prev chain is read in a loop; its sections stay "in progress" until the whole chain
  // is done, because each one's result depends on the sections behind it.
  std::vector<std::int64_t> chain;
  bool ok = true;
  for (;;) {
    RaiseSection(offset);
    chain.push_back(offset);
    if (done_.count(offset) != 0) {
      break;  // read before through another path; its entries are already reported
    }
    if (!in_progress_.insert(offset).second) {
      ok = false;  // a loop back into a chain being read
      break;
    }
    SectionLinks links;
    if (!ReadOneSection(offset, links)) {
      for (const PendingEntry& e : links.entries) {
        RaiseEntry(e.number, e.second, e.third, e.kind);  // what was read before the fault
      }
      ok = false;
      break;
    }
    // A table's entries in use come first. Its free entries come after its hybrid stream's
    // (a table lists the objects it keeps in object streams as free for older readers, and
    // those must not hide the stream's entries), but before older sections' (an object
    // deleted by an update stays deleted).
    const bool hybrid = links.xref_stm >= 0;
    for (const PendingEntry& e : links.entries) {
      if (!hybrid || e.kind != 'f') {
        RaiseEntry(e.number, e.second, e.third, e.kind);
      }
    }
    // The objects a hybrid file keeps in object streams are listed by its stream only: a
    // table whose stream cannot be read (or lies past the nesting bound) has lost them, and
    // fails like a table that cannot be read itself.
    const bool stream_read =
        !hybrid || (nesting < kMaxNesting && ReadChain(links.xref_stm, nesting + 1));
    for (const PendingEntry& e : links.entries) {
      if (hybrid && e.kind == 'f') {
        RaiseEntry(e.number, e.second, e.third, e.kind);
      }
    }
    if (!stream_read) {
      ok = false;
      break;
    }
    if (links.prev < 0) {
      break;
    }
    offset = links.prev;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!ok) {
      RaiseSection(-*it);  // a failure anywhere fails every section in front of it
    }
    in_progress_.erase(*it);
    done_.insert(*it);
  }
  return ok;
}

bool TPDFXRefReader::ReadOneSection(std::int64_t offset, SectionLinks& links) {
  const std::int64_t start = std::max<std::int64_t>(0, offset - 10);
  const std::string_view window = ReadAt(start, 40);
  std::size_t x = window.find("xref");
  const std::size_t t = window.find("txref");
  const std::size_t o = window.find(" obj");
  if (t != std::string_view::npos && x != std::string_view::npos && x == t + 1) {
    x = std::string_view::npos;  // the tail of "startxref"
  }
  if (x == std::string_view::npos && o != std::string_view::npos) {
    return ReadXRefStream(start + static_cast<std::int64_t>(o) + 4, links);
  }
  if (x != std::string_view::npos && (o == std::string_view::npos || o > x)) {
    return ReadXRefTable(start + static_cast<std::int64_t>(x) + 4, links);
  }
  // An offset a little short of its section (into the padding some writers leave in front
  // of it): the section is looked for behind the white space that follows.
  std::int64_t at = std::max<std::int64_t>(0, offset);
  const std::string_view slack = ReadAt(at, kMaxSectionSlack);
  std::size_t skip = 0;
  while (skip < slack.size() && IsWhite(slack[skip])) {
    ++skip;
  }
  if (skip == 0 || skip == slack.size()) {
    return false;
  }
  at += static_cast<std::int64_t>(skip);
  const std::string_view head = ReadAt(at, 40);
  if (head.starts_with("xref")) {
    return ReadXRefTable(at + 4, links);
  }
  // "n g obj": two numbers, then the keyword.
  std::size_t i = 0;
  for (int field = 0; field < 2; ++field) {
    const std::size_t digits = i;
    while (i < head.size() && IsDigit(head[i])) {
      ++i;
    }
    if (i == digits || i >= head.size() || !IsWhite(head[i])) {
      return false;
    }
    while (i < head.size() && IsWhite(head[i])) {
      ++i;
    }
  }
  if (head.substr(i, 3) != "obj") {
    return false;
  }
  return ReadXRefStream(at + static_cast<std::int64_t>(i) + 3, links);
}

bool TPDFXRefReader::ReadXRefTable(std::int64_t pos, SectionLinks& links) {
  // Subsections: "first count" headers, each followed by count entries.
  for (;;) {
    const std::string_view h = ReadAt(pos, 20);
    if (h.substr(0, 3).find('%') != std::string_view::npos ||
        h.find("trailer") != std::string_view::npos) {
      break;
    }
    std::size_t i = 0;
    while (i < h.size() && !IsDigit(h[i])) {
      ++i;
    }
    std::size_t from = i;
    while (i < h.size() && IsDigit(h[i])) {
      ++i;
    }
    const std::string_view first_text = h.substr(from, i - from);
    const std::size_t gap = i;
    while (i < h.size() && !IsDigit(h[i])) {
      ++i;
    }
    from = i;
    while (i < h.size() && IsDigit(h[i])) {
      ++i;
    }
    const std::string_view count_text = i > gap && from > gap ? h.substr(from, i - from) : "";
    while (i < h.size() && !IsDigit(h[i])) {
      ++i;
    }
    std::int64_t first = TextToIntDef(first_text, -1);
    const std::int64_t count = TextToIntDef(count_text, 0);
    if (first < 0 || count <= 0) {
      break;
    }
    pos += static_cast<std::int64_t>(i);
    // Some writers number the table from 1 but start it with the free-list head of object
    // 0 ("0000000000 65535 f"): every entry would land one number too high, and object 1
    // would read as deleted. Readers take such a subsection from 0, and so do we.
    if (first == 1 && ReadAt(pos, 16) == "0000000000 65535") {
      const std::string_view kind = ReadAt(pos + 17, 1);
      if (kind == "f") {
        first = 0;
      }
    }
    // Entries of 18 to 20 bytes and any run of line-break bytes after each; the table's
    // bytes are never read past (an entry that does not fit ends the subsection).
    const std::string_view d = ReadAt(pos, count * 20);
    if (static_cast<std::int64_t>(d.size()) > budget_) {
      return false;
    }
    budget_ -= static_cast<std::int64_t>(d.size());
    std::size_t at = 0;
    for (std::int64_t n = first; n < first + count; ++n) {
      if (at + 18 > d.size() || n > std::numeric_limits<std::int32_t>::max()) {
        break;
      }
      const std::int64_t offset = DecimalOf(d.substr(at, 10), 0);
      const std::int32_t generation = TextToIntDef(d.substr(at + 11, 5), 0);
      links.entries.push_back({static_cast<std::int32_t>(n), offset, generation, d[at + 17]});
      at += 18;
      while (at < d.size() && (d[at] == '\r' || d[at] == '\n' || d[at] == ' ')) {
        ++at;
      }
    }
    pos += static_cast<std::int64_t>(at);
  }
  // The trailer.
  const std::string_view rest = ReadAt(pos, static_cast<std::int64_t>(source_.size()));
  const std::size_t keyword = rest.find("trailer");
  if (keyword == std::string_view::npos) {
    return false;
  }
  // The whole dictionary, however long (an identifier or an extra entry can make it
  // kilobytes); the parser stops at its end.
  std::string_view s = rest.substr(keyword + 7);
  if (s.find("<<") == std::string_view::npos || s.find(">>") == std::string_view::npos) {
    return false;
  }
  TPDFStructure store;
  const auto* trailer = store.ParseObject(s)->As<TPDFDictionary>();
  if (trailer == nullptr) {
    return false;
  }
  RaiseTrailer(*trailer);
  std::int64_t value = 0;
  if (OffsetValue(*trailer, "XRefStm", value)) {
    links.xref_stm = value;
  }
  if (OffsetValue(*trailer, "Prev", value)) {
    links.prev = value;
  }
  return true;
}

bool TPDFXRefReader::ReadXRefStream(std::int64_t pos, SectionLinks& links) {
  std::string_view s = ReadAt(pos, 20480);
  TPDFStructure store;
  std::size_t consumed = 0;
  auto* dict = store.ParseObject(s, consumed)->As<TPDFDictionary>();
  double size_value = 0;
  if (dict == nullptr || dict->GetType() != "XRef" || !NumericValue(*dict, "Size", size_value)) {
    return false;
  }
  // Subsections: Index pairs, or (0, Size).
  std::vector<std::pair<std::int64_t, std::int64_t>> subsections;
  const TPDFObject* index_value = dict->GetValue("Index");
  if (const auto* index = index_value != nullptr ? index_value->As<TPDFArray>() : nullptr;
      index != nullptr) {
    for (std::size_t i = 0; i + 1 < index->Count(); i += 2) {
      std::int64_t first = 0;
      std::int64_t count = 0;
      if (!IndexElement(*index, i, first) || !IndexElement(*index, i + 1, count)) {
        return false;
      }
      subsections.emplace_back(first, count);
    }
  } else {
    subsections.emplace_back(
        0, size_value > 0 && size_value < 2.0e9 ? static_cast<std::int64_t>(size_value) : 0);
  }
  std::int64_t prev = 0;
  OffsetValue(*dict, "Prev", prev);

  const TPDFObject* w_value = dict->GetValue("W");
  const auto* w = w_value != nullptr ? w_value->As<TPDFArray>() : nullptr;
  std::string_view data;
  std::string decoded;
  if (w != nullptr && w->Count() >= 3) {
    // The data: behind the first "stream" that follows the dictionary and any ">>" after it.
    std::size_t cursor = consumed;
    const std::size_t keyword = s.find("stream", cursor);
    if (keyword != std::string_view::npos) {
      std::size_t gt;
      while ((gt = s.find(">>", cursor)) != std::string_view::npos && gt < keyword) {
        cursor = gt + 2;
      }
      std::size_t p = keyword + 6;
      while (p < s.size() && (s[p] == 0 || s[p] == 9 || s[p] == 12 || s[p] == 32)) {
        ++p;
      }
      bool line_end = false;
      if (p < s.size() && s[p] == '\r') {
        ++p;
        line_end = true;
        if (p < s.size() && s[p] == '\n') {
          ++p;
        }
      } else if (p < s.size() && s[p] == '\n') {
        ++p;
        line_end = true;
      }
      double length = 0;
      if (line_end && NumericValue(*dict, "Length", length) && length > 0) {
        const std::string_view raw =
            ReadAt(pos + static_cast<std::int64_t>(p),
                   length < 4.0e18 ? static_cast<std::int64_t>(length) : 0);
        if (!raw.empty()) {
          TPDFStream* stream = store.NewStream("");
          stream->SetDictionary(dict);
          stream->SetRawDataView(raw);
          // Decoded within what this read and the document may still spend, so that a
          // stream inflating to gigabytes stops at the bound rather than after it.
          std::size_t limit = static_cast<std::size_t>(std::max<std::int64_t>(budget_, 0));
          if (decode_budget != nullptr) {
            limit = std::min(limit, decode_budget->Remaining());
          }
          bool over_limit = false;
          decoded = stream->Decoded(limit, over_limit);
          if (over_limit) {
            if (decode_budget != nullptr) {
              decode_budget->MarkExhausted();
            }
            return false;
          }
          if (decode_budget != nullptr && !decode_budget->Spend(decoded.size())) {
            return false;
          }
          budget_ -= static_cast<std::int64_t>(decoded.size());
          data = decoded;
        }
      }
    }
  }
  bool any_entries = false;
  for (const auto& subsection : subsections) {
    any_entries = any_entries || subsection.second > 0;
  }
  if (data.empty() && any_entries) {
    // Entries promised but none readable (no W, data that do not decode): the section's
    // objects would silently fall back to an older revision.
    return false;
  }
  if (!data.empty()) {
    std::int64_t widths[3];
    for (std::size_t i = 0; i < 3; ++i) {
      widths[i] = ElementInteger(*w, i);
    }
    auto field_size = [](std::int64_t width) { return width >= 1 && width <= 4 ? width : 0; };
    const std::size_t entry_size = static_cast<std::size_t>(
        field_size(widths[0]) + field_size(widths[1]) + field_size(widths[2]));
    std::size_t at = 0;
    auto read_field = [&](std::int64_t width) {
      std::uint32_t value = 0;
      for (std::int64_t b = 0; b < field_size(width); ++b) {
        value = (value << 8) | static_cast<unsigned char>(data[at++]);
      }
      return value;
    };
    // Entries stop where the decoded data ends; with no field of a readable width there
    // is nothing to read at all.
    bool more = entry_size > 0;
    for (const auto& [first, count] : subsections) {
      for (std::int64_t k = 0; more && k < count; ++k) {
        const std::int64_t n = first + k;
        if (at + entry_size > data.size() || n < 0 ||
            n > std::numeric_limits<std::int32_t>::max()) {
          more = false;
          break;
        }
        const std::uint32_t type = widths[0] == 0 ? 1 : read_field(widths[0]);
        const std::uint32_t second = read_field(widths[1]);
        const std::uint32_t third = read_field(widths[2]);
        const auto number = static_cast<std::int32_t>(n);
        switch (type) {
          case 0:
            RaiseEntry(number, second, static_cast<std::int32_t>(third), 'f');
            break;
          case 1:
            RaiseEntry(number, second, widths[2] != 0 ? static_cast<std::int32_t>(third) : 0, 'n');
            break;
          case 2:
            RaiseEntry(number, second, static_cast<std::int32_t>(third), 'c');
            break;
          default:
            RaiseEntry(number, 0, 0, ' ');
            break;
        }
      }
    }
  }
  RaiseTrailer(*dict);
  if (prev > 0) {
    links.prev = prev;
  }
  return true;
}

void TPDFXRefReader::RaiseTrailer(const TPDFDictionary& trailer) {
  if (OnTrailer) {
    OnTrailer(trailer.WriteText());
  }
}

}  // namespace kelvorn
