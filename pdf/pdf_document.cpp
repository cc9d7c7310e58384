#include "pdf/pdf_document.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "base/byte_string.h"
#include "base/number_text.h"
#include "base/pdf_date.h"
#include "pdf/pdf_page_tree.h"
#include "pdf/pdf_repair_scan.h"
#include "pdf/pdf_value_walker.h"
#include "security/tarvel_md5.h"
#include "security/tarvel_random_source.h"

namespace kelvorn {
namespace {

bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '.'; }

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

// An RAII guard on the document's load depth.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// TPDFDocument: construction and loading

TPDFDocument::TPDFDocument() {
  store_.SetResolveHook(
      [this](TPDFIndRef*, std::int32_t number, std::int32_t) { return ResolveNumber(number); });
  store_.SetRegisterHook([this](TPDFObject* value) { return AddIndirectObject(value)->number; });
  Reset();
}

TPDFDocument::~TPDFDocument() {
  page_tree_.reset();
  objects_.clear();
  object_streams_.Clear();
  store_.Clear();
}

void TPDFDocument::Reset() {
  page_tree_.reset();
  objects_.clear();
  index_.clear();
  object_streams_.Clear();
  store_.Clear();
  trailer_ = store_.NewDictionary();
  file_text_.clear();
  file_text_.shrink_to_fit();
  entries_.clear();
  section_offsets_.clear();
  boundary_offsets_.clear();
  seen_numbers_.Clear();
  unchecked_entries_ = 0;
  rejected_entries_ = 0;
  first_rejected_number_ = -1;
  limit_reason_.clear();
  decode_budget_.Reset(0);
  seen_pages_.assign(std::size_t{1} << 16, false);
  seen_page_count_ = 0;
  scattered_seen_.clear();
  stream_numbers_.clear();
  next_number_floor_ = 1;
  scan_.reset();
  repaired_ = false;
  signed_ = false;
  version_.clear();
  no_pages_ = false;
  encryption_.encryption_read = false;
  accepted_password_.clear();
  page_tree_ = std::make_unique<TPDFPageTree>(*this, nullptr);
}

bool TPDFDocument::LoadFromBytes(std::string file_text) {
  const bool ok = LoadAndOpen(std::move(file_text));
  try {
    SetPassword("");
  } catch (const std::exception&) {
  }
  return ok;
}

bool TPDFDocument::LoadAndOpen(std::string file_text) {
  try {
    Reset();
    file_size_ = static_cast<std::int64_t>(file_text.size());
    file_text_ = std::move(file_text);
    decode_budget_.Reset(file_text_.size());
    bool ok = OpenDocument(false);
    if (!ok) {
      // One retry for junk in front of the header, with offsets counted from the header.
      const std::size_t header = file_text_.find("%PDF-");
      if (header != std::string::npos && header > 0) {
        std::string cut = file_text_.substr(header);
        const std::int64_t size = file_size_;
        const std::string reason = limit_reason_;
        Reset();
        file_size_ = size;
        file_text_ = std::move(cut);
        decode_budget_.Reset(file_text_.size());
        ok = OpenDocument(false);
        if (limit_reason_.empty()) {
          limit_reason_ = reason;
        }
      }
    }
    if (!ok && !locked_ && allow_repair) {
      // Then a repair, which needs no offsets (from the header on, when it was cut).
      std::string text = std::move(file_text_);
      const std::int64_t size = file_size_;
      const std::string reason = limit_reason_;
      Reset();
      file_size_ = size;
      file_text_ = std::move(text);
      decode_budget_.Reset(file_text_.size());
      ok = OpenDocument(true);
      if (limit_reason_.empty()) {
        limit_reason_ = reason;
      }
    }
    if (!ok) {
      const bool no_pages = no_pages_;
      const bool locked = locked_;
      const std::string reason = limit_reason_;
      Reset();
      no_pages_ = no_pages;
      locked_ = locked;
      limit_reason_ = reason;
      return false;
    }
    return true;
  } catch (const std::exception&) {
    Reset();
    return false;
  }
}

bool TPDFDocument::Open() { return OpenDocument(true); }

bool TPDFDocument::OpenDocument(bool repair) {
  if (!CheckHeader()) {
    return false;
  }
  if (!ReadXRef() && !(repair && RepairXRef())) {
    return false;
  }
  if (open_password != kNoPassword) {
    SetPassword(open_password);
    DecryptDocument();
  }
  no_pages_ = false;
  locked_ = false;
  TPDFDictionary* pages = FindPages();
  if (pages == nullptr && repair && !repaired_ &&
      (EncryptionStatus() == 0 || !accepted_password_.empty())) {
    // Cross-reference data that leads to no page tree is itself the likelier fault.
    if (RepairXRef()) {
      if (open_password != kNoPassword) {
        SetPassword(open_password);
        DecryptDocument();
      }
      pages = FindPages();
    }
  }
  if (pages == nullptr) {
    no_pages_ = true;
    // A protected file whose catalog lives in an (encrypted) object stream cannot show its
    // page tree without a password: say so, rather than call the file damaged.
    locked_ = EncryptionStatus() != 0;
    return false;
  }
  if (repaired_ && !PageTreeComplete(pages)) {
    return false;  // pages lost with the damage: a copy would silently lack them
  }
  MakePageTree(pages);
  CheckLinearization();
  if (EncryptionStatus() == 0 || !accepted_password_.empty()) {
    LoadObjectStreams();
  }
  if (decode_budget_.Exhausted()) {
    NoteDecodeLimit();
  }
  return limit_reason_.empty();
}

bool TPDFDocument::PageTreeComplete(TPDFDictionary* pages) {
  // Every node the tree names must be there. Each object is visited once (explicit stack),
  // so the walk is bounded by the objects of the document.
  std::vector<TPDFDictionary*> pending{pages};
  std::unordered_set<const TPDFDictionary*> visited;
  while (!pending.empty()) {
    TPDFDictionary* node = pending.back();
    pending.pop_back();
    if (!visited.insert(node).second) {
      continue;
    }
    TPDFObject* kids_value = node->GetValue("Kids", true);
    const auto* kids = kids_value != nullptr ? kids_value->As<TPDFArray>() : nullptr;
    if (kids == nullptr) {
      continue;  // a page
    }
    for (std::size_t i = 0; i < kids->Count(); ++i) {
      TPDFObject* kid = kids->GetResolved(i);
      auto* dict = kid != nullptr ? kid->As<TPDFDictionary>() : nullptr;
      if (dict == nullptr) {
        return false;
      }
      pending.push_back(dict);
    }
  }
  return true;
}

bool TPDFDocument::CheckHeader() {
  const std::string_view head = std::string_view(file_text_).substr(0, 1024);
  std::string_view version_text;
  const std::size_t pdf = head.find("%PDF-");
  if (pdf != std::string_view::npos) {
    version_text = head.substr(pdf + 5, 10);
  } else {
    const std::size_t ps = head.find("%!PS-Adobe-");
    if (ps == std::string_view::npos) {
      return false;
    }
    const std::string_view after = head.substr(ps + 11, 20);
    const std::size_t marker = after.find("PDF-");
    if (marker == std::string_view::npos) {
      return false;
    }
    version_text = after.substr(marker + 4, 10);
  }
  std::size_t run = 0;
  while (run < version_text.size() && IsNumberByte(version_text[run])) {
    ++run;
  }
  const std::string_view version = version_text.substr(0, run);
  if (std::count(version.begin(), version.end(), '.') > 1) {
    return false;
  }
  version_ = std::string(version);
  return true;
}

bool TPDFDocument::ReadXRef() {
  TPDFXRefReader reader(file_text_);
  reader.OnEntry = [this](std::int32_t n, std::int64_t second, std::int32_t third, char kind) {
    OnEntry(n, second, third, kind);
  };
  reader.OnTrailer = [this](std::string_view text) { OnTrailer(text); };
  reader.OnSection = [this](std::int64_t value) { OnSection(value); };
  reader.decode_budget = &decode_budget_;
  trailer_ = nullptr;
  entries_.clear();
  entries_.reserve(1000);
  bool ok = reader.ReadSection(reader.FindStartXRef());
  entries_.shrink_to_fit();
  if (decode_budget_.Exhausted()) {
    NoteDecodeLimit();
  }
  if (!limit_reason_.empty()) {
    ok = false;
  }
  if (trailer_ == nullptr) {
    trailer_ = store_.NewDictionary();
  }
  BuildObjectList();
  return ok;
}

const TPDFRepairScan& TPDFDocument::Scan() {
  if (scan_ == nullptr) {
    scan_ = std::make_unique<TPDFRepairScan>(file_text_);
  }
  return *scan_;
}

bool TPDFDocument::Relocate(TPDFIndObj& record) {
  if (!allow_repair) {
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

bool TPDFDocument::RepairXRef() {
  // Rebuilt from the file's own bytes: every "n g obj" header is an entry, the newest
  // definition of a number winning, as readers rebuild damaged files. The trailer is the
  // one read already when it names a catalog, else the newest trailer dictionary that does,
  // else the newest cross-reference stream's dictionary that does, else one made for the
  // newest catalog found.
  const TPDFRepairScan& scan = Scan();
  if (scan.Headers().empty()) {
    return false;
  }
  TPDFDictionary* old_trailer = trailer_;
  objects_.clear();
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
  encryption_.encryption_read = false;
  entries_.reserve(scan.Headers().size());
  for (auto it = scan.Headers().rbegin(); it != scan.Headers().rend(); ++it) {
    OnEntry(it->number, it->offset, it->generation, 'n');
  }
  auto names_catalog = [](const TPDFDictionary* dict) {
    return dict != nullptr && dict->GetValue("Root", false) != nullptr &&
           dict->GetValue("Root", false)->Kind() == TPDFKind::IndRef;
  };
  trailer_ = names_catalog(old_trailer) ? old_trailer : nullptr;
  if (trailer_ == nullptr) {
    // Each trailer's text ends at the next trailer keyword or object header: a dictionary
    // never holds either, and a file of many "trailer" keywords (or one followed by an
    // unbalanced string) then costs one pass over its bytes, not one per keyword. Trailers
    // are tried in a scratch store, so the values of those not taken are not kept; the one
    // taken is parsed again into the document's store.
    const std::string_view file(file_text_);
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
        trailer_ = store_.ParseObject(text)->As<TPDFDictionary>();
        break;
      }
    }
  }
  BuildObjectList();
  // Object streams found are read too: their members become entries wherever no object of
  // the same number stands on its own in the file. Not for a protected file: its object
  // streams can only be read once a password is known, after this.
  const bool protected_file =
      trailer_ != nullptr && trailer_->GetValue("Encrypt", false) != nullptr;
  TPDFIndObj* newest_catalog = nullptr;
  TPDFDictionary* newest_xref = nullptr;
  std::int64_t newest_catalog_at = -1;
  std::int64_t newest_xref_at = -1;
  const std::size_t direct = objects_.size();
  std::unordered_set<std::int32_t> added;
  for (std::size_t k = 0; k < direct; ++k) {
    TPDFIndObj& record = *objects_[k];
    std::string scratch;
    const std::string_view head = record.GetText(scratch).substr(0, 1024);
    const bool catalog = head.find("/Catalog") != std::string_view::npos;
    const bool xref = head.find("/XRef") != std::string_view::npos;
    const bool objstm = head.find("/ObjStm") != std::string_view::npos;
    if (!catalog && !xref && !objstm) {
      continue;
    }
    TPDFObject* value = ResolveNumber(record.number);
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
      TPDFObjectStream* members = object_streams_.Of(record, true);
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
        if (FindObject(number) != nullptr || !added.insert(number).second) {
          continue;
        }
        auto member = std::make_unique<TPDFIndObj>(*this);
        member->number = number;
        member->compressed = true;
        member->object_stream_number = record.number;
        member->index = static_cast<std::int32_t>(m);
        objects_.push_back(std::move(member));
      }
    }
  }
  if (objects_.size() != direct) {
    RebuildIndex();
  }
  if (trailer_ == nullptr && newest_xref != nullptr) {
    // A copy: the stream's own dictionary is object data, which protection encrypts and the
    // writer writes; the trailer must share none of its values.
    trailer_ = store_.ParseObject(newest_xref->WriteText())->As<TPDFDictionary>();
    for (const char* key :
         {"Prev", "Type", "W", "Index", "Length", "Filter", "DecodeParms", "XRefStm"}) {
      if (trailer_ != nullptr) {
        trailer_->RemoveKey(key);
      }
    }
  }
  if (trailer_ == nullptr && newest_catalog != nullptr) {
    trailer_ = store_.NewDictionary();
    trailer_->SetValue("Root",
                       store_.NewReference(newest_catalog->number, newest_catalog->generation));
  }
  if (trailer_ == nullptr) {
    trailer_ = store_.NewDictionary();
    return false;
  }
  trailer_->RemoveKey("Prev");
  trailer_->RemoveKey("XRefStm");
  encryption_.encryption_read = false;
  repaired_ = true;
  return true;
}

void TPDFDocument::OnEntry(std::int32_t number, std::int64_t second, std::int32_t third,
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
  if (kind == 'n' && !TPDFIndObj::OpensObjectAt(file_text_, second, number, third)) {
    // Looked for by its number, as readers do: nearest to where the entry says. Writers
    // that miscount offsets by a few bytes would otherwise lose the object.
    const TPDFRepairScan::Header* found =
        allow_repair ? Scan().Find(number, third, second) : nullptr;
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
    const std::size_t most =
        kUncheckedEntriesFloor + file_text_.size() / kFileBytesPerUncheckedEntry;
    if (unchecked_entries_ >= most) {
      if (limit_reason_.empty()) {
        limit_reason_ = "the file declares more than " + std::to_string(most) +
                        " free entries and objects in object streams, more than a file of " +
                        std::to_string(file_text_.size()) + " bytes can hold";
      }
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

bool TPDFDocument::IsSeen(std::int32_t number) const {
  if (number < 0) {
    return false;
  }
  const auto page = static_cast<std::size_t>(static_cast<std::uint32_t>(number) >> 16);
  if (page < seen_pages_.size() && seen_pages_[page]) {
    return seen_numbers_.Contains(static_cast<std::uint32_t>(number));
  }
  return scattered_seen_.count(number) != 0;
}

bool TPDFDocument::IncludeSeen(std::int32_t number) {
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

void TPDFDocument::OnTrailer(std::string_view text) {
  if (trailer_ != nullptr) {
    return;  // only the newest trailer counts
  }
  auto* dict = store_.ParseObject(text)->As<TPDFDictionary>();
  if (dict == nullptr) {
    return;
  }
  for (const char* key : {"Prev", "Type", "W", "Index", "Length", "Filter"}) {
    dict->RemoveKey(key);
  }
  trailer_ = dict;
}

void TPDFDocument::OnSection(std::int64_t value) {
  if (value > 0) {
    section_offsets_.push_back(value);
  } else if (value < 0) {
    std::replace(section_offsets_.begin(), section_offsets_.end(), -value, std::int64_t{0});
  }
}

void TPDFDocument::BuildObjectList() {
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
    keys.push_back({SectionStart(file_text_, offset), -1});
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
  objects_.clear();
  objects_.reserve(entries_.size());
  const auto file_size = static_cast<std::int64_t>(file_text_.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k].entry < 0) {
      continue;
    }
    const TPDFXRefEntry& entry = entries_[static_cast<std::size_t>(keys[k].entry)];
    if (!entry.in_use || entry.generation < 0) {
      continue;
    }
    const std::int64_t end = k + 1 < keys.size() ? keys[k + 1].offset : file_size;
    auto record = std::make_unique<TPDFIndObj>(*this);
    record->number = entry.object_number;
    record->generation = entry.generation;
    record->compressed = entry.compressed;
    record->object_stream_number = entry.object_stream_number;
    record->index = entry.index;
    record->text_offset = entry.offset;
    record->text_length = std::max<std::int64_t>(0, std::min(end, file_size) - entry.offset);
    objects_.push_back(std::move(record));
  }
  // The records now hold all the table said; the writer fills the table anew.
  entry_count_ = entries_.size();
  entries_.clear();
  entries_.shrink_to_fit();
  boundary_offsets_.clear();
  boundary_offsets_.shrink_to_fit();
  RebuildIndex();
}

void TPDFDocument::RebuildIndex() {
  object_streams_.RecordsChanged();
  index_.resize(objects_.size());
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    index_[i] = {objects_[i]->number, i};
  }
  std::stable_sort(index_.begin(), index_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

TPDFIndObj* TPDFDocument::FindObject(std::int32_t number) const {
  const auto it = std::lower_bound(index_.begin(), index_.end(), number,
                                   [](const auto& item, std::int32_t n) { return item.first < n; });
  if (it == index_.end() || it->first != number) {
    return nullptr;
  }
  return objects_[it->second].get();
}

TPDFObject* TPDFDocument::ResolveNumber(std::int32_t number) {
  TPDFIndObj* record = FindObject(number);
  return record != nullptr ? LoadRecord(*record) : nullptr;
}

TPDFObject* TPDFDocument::LoadRecord(TPDFIndObj& record) {
  if (record.loaded) {
    return record.value;
  }
  if (load_depth_ >= kMaxLoadDepth) {
    return nullptr;  // too deep a chain of loads: treated as unresolvable
  }
  DepthGuard guard(load_depth_);
  return record.LoadedValue();
}

void TPDFDocument::DecryptObjectStream(TPDFIndObj& stream_record) {
  if (EncryptionStatus() == 1 && !accepted_password_.empty()) {
    RecheckAcceptedPassword();
    stream_record.DecryptOnDemand();
  }
}

std::string TPDFDocument::DecodeStream(const TPDFStream& stream) {
  bool over_limit = false;
  std::string data = stream.Decoded(decode_budget_.Remaining(), over_limit);
  if (over_limit || !decode_budget_.Spend(data.size())) {
    decode_budget_.MarkExhausted();
    NoteDecodeLimit();
    return {};
  }
  return data;
}

void TPDFDocument::NoteDecodeLimit() {
  if (!limit_reason_.empty()) {
    return;
  }
  const std::size_t mib = decode_budget_.Total() >> 20;
  limit_reason_ = "the file's compressed data expand to more than " + std::to_string(mib) +
                  " MB, the most a file of this size may need";
}

void TPDFDocument::LoadObjectStreams() {
  // Each object stream is decoded once, when its first member is loaded, and the others
  // follow with it.
  for (std::size_t i = 0; i < objects_.size() && limit_reason_.empty(); ++i) {
    TPDFIndObj& record = *objects_[i];
    if (record.compressed && !record.loaded) {
      ResolveNumber(record.number);
    }
  }
  // Members their object stream does not list are no objects: the records go, and count
  // as entries that lead to nothing.
  const std::size_t before = objects_.size();
  std::erase_if(objects_, [this](const std::unique_ptr<TPDFIndObj>& record) {
    if (!record->missing) {
      return false;
    }
    if (rejected_entries_++ == 0) {
      first_rejected_number_ = record->number;
    }
    return true;
  });
  if (objects_.size() != before) {
    RebuildIndex();
  }
}

void TPDFDocument::CheckLinearization() {
  const std::string_view head = std::string_view(file_text_).substr(0, 1024);
  if (head.find("/Linearized") == std::string_view::npos) {
    return;
  }
  const std::size_t obj = head.find(" obj");
  if (obj == std::string_view::npos) {
    return;
  }
  // Step back over the generation, one separating byte and the object number. Without
  // two numbers there, the file is treated as not linearised.
  std::size_t i = obj;
  std::size_t gen_end = i;
  while (i > 0 && head[i - 1] >= '0' && head[i - 1] <= '9') {
    --i;
  }
  if (i == gen_end || i == 0) {
    return;
  }
  --i;  // the separator
  const std::size_t num_end = i;
  while (i > 0 && head[i - 1] >= '0' && head[i - 1] <= '9') {
    --i;
  }
  if (i == num_end) {
    return;
  }
  const std::int32_t number = TextToIntDef(head.substr(i, num_end - i), -1);
  if (number < 0 || FindObject(number) == nullptr) {
    return;
  }
  auto* dict =
      ResolveNumber(number) != nullptr ? ResolveNumber(number)->As<TPDFDictionary>() : nullptr;
  if (dict != nullptr && dict->IndexOfKey("Linearized") >= 0) {
    dict->ClearPairs();  // a saved file must no longer claim to be linearised
  }
}

void TPDFDocument::MakePageTree(TPDFDictionary* root) {
  page_tree_ = std::make_unique<TPDFPageTree>(*this, root);
}

// ---------------------------------------------------------------------------------------
// Lookups and changes

TPDFDictionary* TPDFDocument::GetRoot() {
  TPDFObject* root = trailer_->GetValue("Root", true);
  if (auto* dict = root != nullptr ? root->As<TPDFDictionary>() : nullptr) {
    return dict;
  }
  TPDFDictionary* fresh = store_.NewDictionary();
  trailer_->SetValue("Root", AddIndirectRef(fresh));
  return fresh;
}

TPDFDictionary* TPDFDocument::FindPages() {
  TPDFObject* root_value = trailer_->GetValue("Root", true);
  auto* root = root_value != nullptr ? root_value->As<TPDFDictionary>() : nullptr;
  TPDFObject* pages = root != nullptr ? root->GetValue("Pages", true) : nullptr;
  return pages != nullptr ? pages->As<TPDFDictionary>() : nullptr;
}

TPDFDictionary* TPDFDocument::GetPages() {
  TPDFObject* pages = GetRoot()->GetValue("Pages", true);
  return pages != nullptr ? pages->As<TPDFDictionary>() : nullptr;
}

TPDFDictionary* TPDFDocument::GetInfo() {
  TPDFObject* info = trailer_->GetValue("Info", true);
  if (auto* dict = info != nullptr ? info->As<TPDFDictionary>() : nullptr) {
    return dict;
  }
  TPDFDictionary* fresh = store_.NewDictionary();
  trailer_->SetValue("Info", AddIndirectRef(fresh));
  return fresh;
}

TPDFIndObj* TPDFDocument::AddIndirectObject(TPDFObject* value) {
  const TPDFObject* size = trailer_->GetValue("Size", false);
  if (size == nullptr || size->Kind() != TPDFKind::Numeric) {
    trailer_->SetValue("Size", store_.NewNumber(1));
  }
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
  auto record = std::make_unique<TPDFIndObj>(*this);
  record->number = number;
  record->generation = 0;
  record->value = value;
  record->loaded = true;
  value->SetIndirect(number, 0);
  TPDFIndObj* result = record.get();
  objects_.push_back(std::move(record));
  // The new number is the largest, so the index stays sorted by appending.
  index_.emplace_back(number, objects_.size() - 1);
  trailer_->SetValue("Size", store_.NewNumber(static_cast<double>(number) + 1));
  return result;
}

TPDFIndRef* TPDFDocument::AddIndirectRef(TPDFObject* value) {
  return store_.NewReference(AddIndirectObject(value)->number, 0);
}

void TPDFDocument::RemoveObject(std::int32_t number, std::int32_t generation) {
  for (auto it = objects_.begin(); it != objects_.end(); ++it) {
    if ((*it)->number == number && (*it)->generation == generation) {
      objects_.erase(it);
      RebuildIndex();
      return;
    }
  }
}

void TPDFDocument::DecryptReachable(std::int32_t number) {
  // Every value reachable from the object through references, each object once, made
  // plain. Only a protected document opened with a password has anything to decrypt. A
  // stream's dictionary is not walked: what it names is no part of a page's content.
  const bool decrypt = EncryptionStatus() == 1 && !accepted_password_.empty();
  TPDFValueWalker walker({.stream_dictionaries = false}, [this, decrypt](std::int32_t n) {
    TPDFIndObj* record = FindObject(n);
    if (record == nullptr) {
      return static_cast<TPDFObject*>(nullptr);
    }
    if (decrypt) {
      record->DecryptOnDemand();
    }
    return record->LoadedValue();
  });
  walker.WalkObject(number, [](const TPDFWalkItem&) { return TPDFWalkStep::kEnter; });
}

void TPDFDocument::RecheckAcceptedPassword() {
  const std::string password = accepted_password_.substr(1);
  if (!CheckUserPassword(password)) {
    CheckOwnerPassword(password);
  }
}

std::string TPDFDocument::GetInfoText(std::string_view key) {
  if (EncryptionStatus() != 0) {
    if (EncryptionStatus() != 1 || accepted_password_.empty()) {
      return {};  // still protected: the values cannot be read
    }
    RecheckAcceptedPassword();
    TPDFObject* entry = trailer_->GetValue("Info", false);
    const auto* ref = entry != nullptr ? entry->As<TPDFIndRef>() : nullptr;
    if (ref == nullptr) {
      GetInfo();
      ref = trailer_->GetValue("Info", false)->As<TPDFIndRef>();
    }
    TPDFIndObj* record = ref != nullptr ? FindObject(ref->TargetNumber()) : nullptr;
    if (record == nullptr) {
      return {};
    }
    record->DecryptOnDemand();
  }
  TPDFObject* value = GetInfo()->GetValue(key, true);
  if (value == nullptr) {
    return {};
  }
  if (const auto* text = value->As<TPDFString>()) {
    return text->Value();
  }
  if (const auto* stream = value->As<TPDFStream>()) {
    // Text kept in a stream is decoded within the document's budget and kInfoTextLimit:
    // a few kilobytes of Flate data must not become gigabytes of "title".
    bool cut = false;
    std::string text =
        stream->DecodedPrefix(std::min(decode_budget_.Remaining(), kInfoTextLimit), cut);
    decode_budget_.Spend(text.size());
    return text;
  }
  return {};
}

void TPDFDocument::SetInfoText(std::string_view key, std::string_view text) {
  if (EncryptionStatus() != 0) {
    return;
  }
  TPDFDictionary* info = GetInfo();
  if (text.empty()) {
    info->RemoveKey(key);
    return;
  }
  TPDFObject* existing = info->GetValue(key, true);
  if (auto* string = existing != nullptr ? existing->As<TPDFString>() : nullptr) {
    string->SetValue(std::string(text));
    return;
  }
  if (auto* stream = existing != nullptr ? existing->As<TPDFStream>() : nullptr) {
    stream->SetData("");  // an indirect stream would otherwise still be written with the old text
  }
  info->SetValue(key, store_.NewString(std::string(text), false));
}

void TPDFDocument::RaiseVersion(std::string_view version) {
  auto two_digits = [](std::string_view v) -> int {
    if (v.size() != 3 || v[1] != '.' || !std::isdigit(static_cast<unsigned char>(v[0])) ||
        !std::isdigit(static_cast<unsigned char>(v[2]))) {
      return -1;
    }
    return (v[0] - '0') * 10 + (v[2] - '0');
  };
  const int wanted = two_digits(version);
  if (wanted < 0) {
    return;
  }
  if (wanted > two_digits(version_)) {
    version_ = std::string(version);
  }
}

void TPDFDocument::SetupBlankDocument() {
  Reset();
  version_ = "1.4";
  TPDFDictionary* info = store_.NewDictionary();
  TPDFDictionary* catalog = store_.NewDictionary();
  TPDFDictionary* root = store_.NewDictionary();
  TPDFDictionary* page = store_.NewDictionary();
  TPDFDictionary* resources = store_.NewDictionary();
  TPDFIndRef* root_ref = AddIndirectRef(root);
  page->SetValue("Type", store_.SharedName("Page"));
  page->SetValue("Parent", root_ref);
  page->SetValue("MediaBox", store_.NewIntegerArray({0, 0, 612, 792}));
  page->SetValue("CropBox", store_.NewIntegerArray({0, 0, 612, 792}));
  page->SetValue("Resources", resources);
  TPDFArray* procset = store_.NewArray();
  for (const char* name : {"PDF", "Text", "ImageB", "ImageC", "ImageI"}) {
    procset->Add(store_.SharedName(name));
  }
  resources->SetValue("ProcSet", procset);
  root->SetValue("Type", store_.SharedName("Pages"));
  root->SetValue("Count", store_.NewNumber(1));
  TPDFArray* kids = store_.NewArray();
  kids->Add(AddIndirectRef(page));
  root->SetValue("Kids", kids);
  catalog->SetValue("Type", store_.SharedName("Catalog"));
  catalog->SetValue("Pages", store_.NewReference(root_ref->TargetNumber(), 0));
  trailer_->SetValue("Root", AddIndirectRef(catalog));
  trailer_->SetValue("Info", AddIndirectRef(info));
  // The identifier: MD5 of the time and fresh random bytes, so two documents made in the
  // same instant still differ.
  std::string seed = PdfDateNow();
  std::uint8_t random[16];
  SystemRandomSource().Fill(random);
  seed.append(reinterpret_cast<const char*>(random), sizeof random);
  const std::string id = DigestToBytes(MD5OfBytes(seed));
  TPDFArray* ids = store_.NewArray();
  ids->Add(store_.NewString(id, true));
  ids->Add(store_.NewString(id, true));
  trailer_->SetValue("ID", ids);
  MakePageTree(root);
}

}  // namespace kelvorn
