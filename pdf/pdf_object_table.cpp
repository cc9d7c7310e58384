#include "pdf/pdf_object_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "pdf/pdf_document.h"
#include "pdf/pdf_repair_scan.h"

namespace kelvorn {
namespace {

// NUL, TAB, LF, FF, CR and SPACE.
bool IsWhite(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Where the cross-reference section named by offset really begins. The reader accepts its
// "xref" keyword from 10 bytes in front of the offset to 26 bytes behind it (and a stream
// section's " obj" likewise), so a sloppy startxref or Prev value may point into the object
// in front of the section; cutting that object's text there would lose its end (the
// "endstream" of a stream, say). The window and the choice mirror the reader's.
std::int64_t SectionStart(std::string_view file, std::int64_t offset) {
  if (offset <= 0 || offset >= static_cast<std::int64_t>(file.size())) {
    return offset;
  }
  const std::size_t start = static_cast<std::size_t>(std::max<std::int64_t>(0, offset - 10));
  const std::string_view window = file.substr(start, 40);
  std::size_t x = window.find("xref");
  const std::size_t t = window.find("txref");
  const std::size_t o = window.find(" obj");
  if (t != std::string_view::npos && x != std::string_view::npos && x == t + 1) {
    x = std::string_view::npos;
  }
  if (x != std::string_view::npos && (o == std::string_view::npos || o > x)) {
    return static_cast<std::int64_t>(start + x);
  }
  if (x == std::string_view::npos && o != std::string_view::npos) {
    // Back over "number generation" in front of " obj".
    std::size_t i = start + o;
    while (i > 0 && file[i - 1] >= '0' && file[i - 1] <= '9') {
      --i;
    }
    while (i > 0 && IsWhite(file[i - 1])) {
      --i;
    }
    while (i > 0 && file[i - 1] >= '0' && file[i - 1] <= '9') {
      --i;
    }
    return static_cast<std::int64_t>(i);
  }
  return offset;
}

}  // namespace

TPDFObjectTable::TPDFObjectTable(TPDFDocument& document) : document_(document) { Reset(); }

TPDFObjectTable::~TPDFObjectTable() = default;

void TPDFObjectTable::Reset() {
  records_.clear();
  index_.clear();
  entries_.clear();
  entry_count_ = 0;
  section_offsets_.clear();
  boundary_offsets_.clear();
  seen_numbers_.Clear();
  seen_pages_.assign(std::size_t{1} << 16, false);
  seen_page_count_ = 0;
  scattered_seen_.clear();
  stream_numbers_.clear();
  next_number_floor_ = 1;
  unchecked_entries_ = 0;
  rejected_entries_ = 0;
  first_rejected_number_ = -1;
  scan_.reset();
  repaired_ = false;
}

void TPDFObjectTable::BeginRead() {
  entries_.clear();
  entries_.reserve(1000);
}

void TPDFObjectTable::OnEntry(std::int32_t number, std::int64_t second, std::int32_t third,
                              char kind) {
  // New objects must not take a number the input uses as an object stream (see
  // AddIndirectObject); free numbers are kept in the seen set below.
  if (kind == 'c' && second > 0 && second <= std::numeric_limits<std::int32_t>::max()) {
    stream_numbers_.insert(static_cast<std::int32_t>(second));
  }
  if (number <= 0 || (kind != 'n' && kind != 'c' && kind != 'f')) {
    return;  // object 0 is the head of the free list, never an object
  }
  // An entry is an object only when the file holds one there: an in-use entry whose text
  // does not open with its own number, generation and "obj" is not one (an older entry of
  // the number may still be), so a table cannot make objects out of the bytes of a small
  // file. Each object accepted so has its header at a place of its own in the file.
  bool relocated = false;
  if (kind == 'n' && !TPDFIndObj::OpensObjectAt(document_.FileText(), second, number, third)) {
    // Looked for by its number, as readers do: nearest to where the entry says. Writers
    // that miscount offsets by a few bytes would otherwise lose the object.
    const TPDFRepairScan::Header* found =
        document_.allow_repair ? Scan().Find(number, third, second) : nullptr;
    if (found == nullptr || found->generation != third) {
      if (rejected_entries_++ == 0) {
        first_rejected_number_ = number;
      }
      return;
    }
    second = found->offset;
    third = found->generation;
    relocated = true;
  }
  // Members of object streams cannot be checked before their stream is decoded, nor free
  // entries at all: their count is bounded by what a file of this size can hold instead.
  if (kind == 'c' && (second <= 0 || second == number || third < 0)) {
    return;  // no object stream can hold it
  }
  if (kind != 'n') {
    const std::size_t file_size = document_.FileText().size();
    const std::size_t most = kUncheckedEntriesFloor + file_size / kFileBytesPerUncheckedEntry;
    if (unchecked_entries_ >= most) {
      document_.NoteLimit("the file declares more than " + std::to_string(most) +
                          " free entries and objects in object streams, more than a file of " +
                          std::to_string(file_size) + " bytes can hold");
      return;
    }
  }
  if (!IncludeSeen(number)) {
    if (kind == 'n') {
      // An older object's header still ends the text of the object in front of it: an
      // object deleted or replaced by an update must not be copied as part of another.
      boundary_offsets_.push_back(second);
    }
    return;  // the newest entry of a number wins
  }
  repaired_ = repaired_ || relocated;
  if (kind != 'n') {
    ++unchecked_entries_;
  }
  if (kind == 'f') {
    return;  // deleted by a newer section: older entries of the number stay hidden
  }
  TPDFXRefEntry entry;
  entry.object_number = number;
  entry.in_use = true;
  if (kind == 'n') {
    entry.generation = third;
    entry.offset = second;
  } else {
    entry.compressed = true;
    entry.object_stream_number = second >= 0 && second <= std::numeric_limits<std::int32_t>::max()
                                     ? static_cast<std::int32_t>(second)
                                     : -1;
    entry.index = third;
  }
  entries_.push_back(entry);
}

bool TPDFObjectTable::IsSeen(std::int32_t number) const {
  if (number < 0) {
    return false;
  }
  const auto page = static_cast<std::size_t>(static_cast<std::uint32_t>(number) >> 16);
  if (page < seen_pages_.size() && seen_pages_[page]) {
    return seen_numbers_.Contains(static_cast<std::uint32_t>(number));
  }
  return scattered_seen_.count(number) != 0;
}

bool TPDFObjectTable::IncludeSeen(std::int32_t number) {
  if (!scattered_seen_.empty() && scattered_seen_.count(number) != 0) {
    return false;
  }
  const auto page = static_cast<std::size_t>(static_cast<std::uint32_t>(number) >> 16);
  if (!seen_pages_[page] &&
      seen_page_count_ < kSeenPagesFree + entries_.size() / kEntriesPerSeenPage) {
    seen_pages_[page] = true;
    ++seen_page_count_;
  }
  if (seen_pages_[page]) {
    return seen_numbers_.Include(static_cast<std::uint32_t>(number));
  }
  return scattered_seen_.insert(number).second;
}

void TPDFObjectTable::OnSection(std::int64_t value) {
  if (value > 0) {
    section_offsets_.push_back(value);
  } else if (value < 0) {
    std::replace(section_offsets_.begin(), section_offsets_.end(), -value, std::int64_t{0});
  }
}

void TPDFObjectTable::BuildObjectList() {
  entries_.shrink_to_fit();  // the read is over: only what it stored stays
  const std::string_view file = document_.FileText();
  // Every object's text runs from its offset to the next object or section offset. Keys
  // sort by offset; at equal offsets section keys come first, and of two entries the one
  // from the newest section comes last, so it keeps the text.
  struct Key {
    std::int64_t offset;
    std::ptrdiff_t entry;  // -1 for a section offset
  };
  std::vector<Key> keys;
  keys.reserve(section_offsets_.size() + boundary_offsets_.size() + entries_.size());
  for (const std::int64_t offset : section_offsets_) {
    keys.push_back({SectionStart(file, offset), -1});
  }
  for (const std::int64_t offset : boundary_offsets_) {
    keys.push_back({offset, -1});
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].in_use) {
      keys.push_back({entries_[i].offset, static_cast<std::ptrdiff_t>(i)});
    }
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.offset != b.offset) {
      return a.offset < b.offset;
    }
    if ((a.entry < 0) != (b.entry < 0)) {
      return a.entry < 0;
    }
    return a.entry > b.entry;  // entries are in table order, newest section first
  });
  records_.clear();
  records_.reserve(entries_.size());
  const auto file_size = static_cast<std::int64_t>(file.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k].entry < 0) {
      continue;
    }
    const TPDFXRefEntry& entry = entries_[static_cast<std::size_t>(keys[k].entry)];
    if (!entry.in_use || entry.generation < 0) {
      continue;
    }
    const std::int64_t end = k + 1 < keys.size() ? keys[k + 1].offset : file_size;
    auto record = std::make_unique<TPDFIndObj>(document_);
    record->number = entry.object_number;
    record->generation = entry.generation;
    record->compressed = entry.compressed;
    record->object_stream_number = entry.object_stream_number;
    record->index = entry.index;
    record->text_offset = entry.offset;
    record->text_length = std::max<std::int64_t>(0, std::min(end, file_size) - entry.offset);
    records_.push_back(std::move(record));
  }
  // The records now hold all the table said; the writer fills the table anew.
  entry_count_ = entries_.size();
  entries_.clear();
  entries_.shrink_to_fit();
  boundary_offsets_.clear();
  boundary_offsets_.shrink_to_fit();
  RebuildIndex();
}

void TPDFObjectTable::RebuildIndex() {
  document_.object_streams_.RecordsChanged();
  index_.resize(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    index_[i] = {records_[i]->number, i};
  }
  std::stable_sort(index_.begin(), index_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

TPDFIndObj* TPDFObjectTable::Find(std::int32_t number) const {
  const auto it = std::lower_bound(index_.begin(), index_.end(), number,
                                   [](const auto& item, std::int32_t n) { return item.first < n; });
  if (it == index_.end() || it->first != number) {
    return nullptr;
  }
  return records_[it->second].get();
}

TPDFIndObj* TPDFObjectTable::Add(TPDFObject* value) {
  // Above every object, and no number any entry of the input names: a free number (an
  // older section may still define it) or an object stream's (its members would drop the
  // new object with it). Each step passes one such number, and the search goes on from
  // the last number given, so all new objects together cost at most one step per entry.
  std::int64_t candidate = std::max<std::int64_t>(
      index_.empty() ? 1 : index_.back().first + std::int64_t{1}, next_number_floor_);
  while (candidate <= std::numeric_limits<std::int32_t>::max() &&
         (IsSeen(static_cast<std::int32_t>(candidate)) ||
          stream_numbers_.count(static_cast<std::int32_t>(candidate)) != 0)) {
    ++candidate;
  }
  if (candidate >= std::numeric_limits<std::int32_t>::max()) {
    throw std::length_error("object numbers exhausted");
  }
  const auto number = static_cast<std::int32_t>(candidate);
  next_number_floor_ = candidate + 1;
  auto record = std::make_unique<TPDFIndObj>(document_);
  record->number = number;
  record->generation = 0;
  record->value = value;
  record->loaded = true;
  value->SetIndirect(number, 0);
  TPDFIndObj* result = record.get();
  records_.push_back(std::move(record));
  // The new number is the largest, so the index stays sorted by appending.
  index_.emplace_back(number, records_.size() - 1);
  return result;
}

void TPDFObjectTable::Remove(std::int32_t number, std::int32_t generation) {
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if ((*it)->number == number && (*it)->generation == generation) {
      records_.erase(it);
      RebuildIndex();
      return;
    }
  }
}

void TPDFObjectTable::DropMissingMembers() {
  // Members their object stream does not list are no objects: the records go, and count
  // as entries that lead to nothing.
  const std::size_t before = records_.size();
  std::erase_if(records_, [this](const std::unique_ptr<TPDFIndObj>& record) {
    if (!record->missing) {
      return false;
    }
    if (rejected_entries_++ == 0) {
      first_rejected_number_ = record->number;
    }
    return true;
  });
  if (records_.size() != before) {
    RebuildIndex();
  }
}

const TPDFRepairScan& TPDFObjectTable::Scan() {
  if (scan_ == nullptr) {
    scan_ = std::make_unique<TPDFRepairScan>(document_.FileText());
  }
  return *scan_;
}

bool TPDFObjectTable::Relocate(TPDFIndObj& record) {
  if (!document_.allow_repair) {
    return false;
  }
  const TPDFRepairScan::Header* found =
      Scan().Find(record.number, record.generation, record.text_offset);
  if (found == nullptr || found->offset == record.text_offset) {
    return false;
  }
  // The text runs to the next object header or cross-reference section, as it would had
  // the entry been right.
  std::int64_t end = Scan().NextHeaderAfter(found->offset);
  for (const std::int64_t section : section_offsets_) {
    if (section > found->offset && section < end) {
      end = section;
    }
  }
  record.text_offset = found->offset;
  record.text_length = end - found->offset;
  record.generation = found->generation;
  repaired_ = true;
  return true;
}

bool TPDFObjectTable::Repair() {
  TPDFDocument& doc = document_;
  // Rebuilt from the file's own bytes: every "n g obj" header is an entry, the newest
  // definition of a number winning, as readers rebuild damaged files. The trailer is the
  // one read already when it names a catalog, else the newest trailer dictionary that does,
  // else the newest cross-reference stream's dictionary that does, else one made for the
  // newest catalog found.
  const TPDFRepairScan& scan = Scan();
  if (scan.Headers().empty()) {
    return false;
  }
  TPDFDictionary* old_trailer = doc.trailer_;
  records_.clear();
  index_.clear();
  entries_.clear();
  section_offsets_.clear();
  seen_numbers_.Clear();
  seen_pages_.assign(std::size_t{1} << 16, false);
  seen_page_count_ = 0;
  scattered_seen_.clear();
  // What was counted of the entries replaced goes with them: an entry rejected there may
  // well lead to an object the scan finds.
  unchecked_entries_ = 0;
  rejected_entries_ = 0;
  first_rejected_number_ = -1;
  doc.TrailerChanged();
  entries_.reserve(scan.Headers().size());
  for (auto it = scan.Headers().rbegin(); it != scan.Headers().rend(); ++it) {
    OnEntry(it->number, it->offset, it->generation, 'n');
  }
  auto names_catalog = [](const TPDFDictionary* dict) {
    return dict != nullptr && dict->GetValue("Root", false) != nullptr &&
           dict->GetValue("Root", false)->Kind() == TPDFKind::IndRef;
  };
  doc.trailer_ = names_catalog(old_trailer) ? old_trailer : nullptr;
  if (doc.trailer_ == nullptr) {
    // Each trailer's text ends at the next trailer keyword or object header: a dictionary
    // never holds either, and a file of many "trailer" keywords (or one followed by an
    // unbalanced string) then costs one pass over its bytes, not one per keyword. Trailers
    // are tried in a scratch store, so the values of those not taken are not kept; the one
    // taken is parsed again into the document's store.
    const std::string_view file(doc.FileText());
    const std::vector<std::int64_t>& trailers = scan.Trailers();
    TPDFStructure scratch;
    for (std::size_t k = trailers.size(); k-- > 0;) {
      const std::int64_t begin = trailers[k];
      std::int64_t end = scan.NextHeaderAfter(begin);
      if (k + 1 < trailers.size()) {
        end = std::min(end, trailers[k + 1] - 7);  // the offsets are past "trailer"
      }
      const std::string_view text =
          file.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
      scratch.Clear();
      if (names_catalog(scratch.ParseObject(text)->As<TPDFDictionary>())) {
        doc.trailer_ = doc.store_.ParseObject(text)->As<TPDFDictionary>();
        break;
      }
    }
  }
  BuildObjectList();
  // Object streams found are read too: their members become entries wherever no object of
  // the same number stands on its own in the file. Not for a protected file: its object
  // streams can only be read once a password is known, after this.
  const bool protected_file =
      doc.trailer_ != nullptr && doc.trailer_->GetValue("Encrypt", false) != nullptr;
  TPDFIndObj* newest_catalog = nullptr;
  TPDFDictionary* newest_xref = nullptr;
  std::int64_t newest_catalog_at = -1;
  std::int64_t newest_xref_at = -1;
  const std::size_t direct = records_.size();
  std::unordered_set<std::int32_t> added;
  for (std::size_t k = 0; k < direct; ++k) {
    TPDFIndObj& record = *records_[k];
    std::string scratch;
    const std::string_view head = record.GetText(scratch).substr(0, 1024);
    const bool catalog = head.find("/Catalog") != std::string_view::npos;
    const bool xref = head.find("/XRef") != std::string_view::npos;
    const bool objstm = head.find("/ObjStm") != std::string_view::npos;
    if (!catalog && !xref && !objstm) {
      continue;
    }
    TPDFObject* value = doc.ResolveNumber(record.number);
    auto* dict = value != nullptr ? value->As<TPDFDictionary>() : nullptr;
    if (auto* stream = value != nullptr ? value->As<TPDFStream>() : nullptr) {
      dict = stream->Dict();
    }
    if (dict == nullptr) {
      continue;
    }
    if (dict->GetType() == "Catalog" && record.text_offset > newest_catalog_at) {
      newest_catalog = &record;
      newest_catalog_at = record.text_offset;
    } else if (dict->GetType() == "XRef" && names_catalog(dict) &&
               record.text_offset > newest_xref_at) {
      newest_xref = dict;
      newest_xref_at = record.text_offset;
    } else if (dict->GetType() == "ObjStm" && !protected_file) {
      TPDFObjectStream* members = doc.object_streams_.Of(record, true);
      if (members == nullptr) {
        continue;
      }
      const auto pairs = std::min<std::int64_t>(
          members->Count(), static_cast<std::int64_t>(members->Members().size()));
      for (std::int64_t m = 0; m < pairs; ++m) {
        const double listed = members->Members()[static_cast<std::size_t>(m)].number;
        if (!(listed >= 1 && listed <= 2147483647.0) || listed != std::trunc(listed)) {
          continue;
        }
        const auto number = static_cast<std::int32_t>(listed);
        if (Find(number) != nullptr || !added.insert(number).second) {
          continue;
        }
        auto member = std::make_unique<TPDFIndObj>(doc);
        member->number = number;
        member->compressed = true;
        member->object_stream_number = record.number;
        member->index = static_cast<std::int32_t>(m);
        records_.push_back(std::move(member));
      }
    }
  }
  if (records_.size() != direct) {
    RebuildIndex();
  }
  if (doc.trailer_ == nullptr && newest_xref != nullptr) {
    // A copy: the stream's own dictionary is object data, which protection encrypts and the
    // writer writes; the trailer must share none of its values.
    doc.trailer_ = doc.store_.ParseObject(newest_xref->WriteText())->As<TPDFDictionary>();
    for (const char* key :
         {"Prev", "Type", "W", "Index", "Length", "Filter", "DecodeParms", "XRefStm"}) {
      if (doc.trailer_ != nullptr) {
        doc.trailer_->RemoveKey(key);
      }
    }
  }
  if (doc.trailer_ == nullptr && newest_catalog != nullptr) {
    doc.trailer_ = doc.store_.NewDictionary();
    doc.trailer_->SetValue(
        "Root", doc.store_.NewReference(newest_catalog->number, newest_catalog->generation));
  }
  if (doc.trailer_ == nullptr) {
    doc.trailer_ = doc.store_.NewDictionary();
    return false;
  }
  doc.trailer_->RemoveKey("Prev");
  doc.trailer_->RemoveKey("XRefStm");
  doc.TrailerChanged();
  repaired_ = true;
  return true;
}

}  // namespace kelvorn
