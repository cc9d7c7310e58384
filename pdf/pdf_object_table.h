// TPDFObjectTable: the indirect objects of one document, and how they were found.
//
// Owns a record (TPDFIndObj) per indirect object with an index by object number, and what
// the cross-reference data said while it is read: the entries, the numbers seen, the
// section offsets and the older headers that end an object's text. Turns the entries into
// records (each object's text runs to the next object or section), looks an object up
// elsewhere in the file when its entry is a few bytes off, rebuilds every record from the
// file's own bytes when the cross-reference data is damaged (repair), and gives new
// objects numbers no entry of the input names.
//
// What it rejects: entries whose text does not open with their object's header (counted,
// and the first of them named, so that a copy that would lose them can be refused), free
// entries and object-stream members beyond what a file of its size can hold (the document
// is then refused with the reason), members of object streams whose stream cannot hold
// them, and object 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/tarvel_sorted_unique_integer_list.h"
#include "pdf/pdf_ind_obj.h"
#include "pdf/pdf_xref_reader.h"

namespace kelvorn {

class TPDFDocument;
class TPDFRepairScan;

class TPDFObjectTable {
 public:
  // Pages of the seen-numbers set granted without entries, and entries per further page.
  static constexpr std::size_t kSeenPagesFree = 4;
  static constexpr std::size_t kEntriesPerSeenPage = 1024;
  // Entries that cannot be checked against the file when read (members of object streams,
  // free entries) accepted, at most kUncheckedEntriesFloor plus one per
  // kFileBytesPerUncheckedEntry bytes of the file: a member costs its table entry and its
  // header pair, a few bytes even compressed, and each such entry costs a record or a
  // place in the set of numbers seen. A file that declares more is refused.
  static constexpr std::size_t kUncheckedEntriesFloor = std::size_t{1} << 17;
  static constexpr std::size_t kFileBytesPerUncheckedEntry = 8;

  explicit TPDFObjectTable(TPDFDocument& document);
  ~TPDFObjectTable();
  TPDFObjectTable(const TPDFObjectTable&) = delete;
  TPDFObjectTable& operator=(const TPDFObjectTable&) = delete;

  // Forgets every record and everything read.
  void Reset();

  // --- Reading the cross-reference data ----------------------------------------------------
  // Starts an empty entry table for a read.
  void BeginRead();
  // The reader's events: one entry ("n" in use, "c" compressed, "f" free), one section
  // begun (+offset) or failed (-offset).
  void OnEntry(std::int32_t number, std::int64_t second, std::int32_t third, char kind);
  void OnSection(std::int64_t value);
  // Makes the records of the entries read, then lets the entries go.
  void BuildObjectList();
  void RebuildIndex();
  // Rebuilds the records (and the document's trailer) from the object headers and trailers
  // found in the file; false when no catalog can be found that way.
  bool Repair();
  // Points the record at its object's header found by a scan of the file; false when there
  // is none (or the document may not be repaired).
  bool Relocate(TPDFIndObj& record);

  // --- The records ---------------------------------------------------------------------------
  TPDFIndObj* Find(std::int32_t number) const;
  const std::vector<std::unique_ptr<TPDFIndObj>>& Records() const { return records_; }
  // A new record holding value, under a number above every object and unused by the input.
  TPDFIndObj* Add(TPDFObject* value);
  // Removes the first record with both numbers; nothing when there is none.
  void Remove(std::int32_t number, std::int32_t generation);
  // Removes the members their object stream turned out not to list, counting them as
  // entries that lead to nothing.
  void DropMissingMembers();

  // --- What the last read found ----------------------------------------------------------
  // In-use and compressed entries read.
  std::size_t EntryCount() const { return entry_count_; }
  const std::vector<std::int64_t>& SectionOffsets() const { return section_offsets_; }
  // In-use entries whose text did not open with their object's header (and so made no
  // object), and the number of the first of them (-1 when none).
  std::size_t RejectedEntryCount() const { return rejected_entries_; }
  std::int32_t FirstRejectedNumber() const { return first_rejected_number_; }
  // The data was rebuilt from the file's bytes, or objects were found elsewhere than it
  // said.
  bool Repaired() const { return repaired_; }

 private:
  const TPDFRepairScan& Scan();
  // Object numbers already stored. The paged set costs 64 KiB per 65,536-number page it
  // touches: nothing for the dense numbering of real files, but a table of scattered
  // numbers would make every entry cost a page. Pages are granted while fewer than
  // kSeenPagesFree + one per kEntriesPerSeenPage stored entries are in use; numbers on
  // other pages are kept in the hash set, so memory stays proportional to the entries.
  bool IncludeSeen(std::int32_t number);
  bool IsSeen(std::int32_t number) const;

  TPDFDocument& document_;
  std::vector<std::unique_ptr<TPDFIndObj>> records_;
  // Object numbers ascending, and for each the position of its record in records_.
  std::vector<std::pair<std::int32_t, std::size_t>> index_;
  std::vector<TPDFXRefEntry> entries_;
  std::size_t entry_count_ = 0;
  TTarvelSortedUniqueIntegerList seen_numbers_;
  std::vector<bool> seen_pages_;  // pages granted to seen_numbers_
  std::size_t seen_page_count_ = 0;
  std::unordered_set<std::int32_t> scattered_seen_;
  // Object streams the entries name, and the lowest number a new object may take.
  std::unordered_set<std::int32_t> stream_numbers_;
  std::int64_t next_number_floor_ = 1;
  std::vector<std::int64_t> section_offsets_;
  // Headers of older entries that newer ones hide: the text of an object ends there too.
  std::vector<std::int64_t> boundary_offsets_;
  std::size_t unchecked_entries_ = 0;
  std::size_t rejected_entries_ = 0;
  std::int32_t first_rejected_number_ = -1;
  std::unique_ptr<TPDFRepairScan> scan_;  // made the first time a repair needs it
  bool repaired_ = false;
};

}  // namespace kelvorn
