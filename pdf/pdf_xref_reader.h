// TPDFXRefReader: reads the cross-reference sections of a PDF file held in memory.
//
// Finds the newest section from the number in front of the last "%%EOF", reads it (a
// classic "xref" table or a cross-reference stream) and every section reachable through
// XRefStm and Prev, and reports what it finds through three events. It builds no objects
// of the document: trailers reach the listener as text.
//
// What it rejects: a section that is reached again while its chain is still being read (a
// Prev or XRefStm loop) fails; a section already read completely is not read twice. Prev
// chains are followed iteratively, so a chain of any length costs no stack; XRefStm
// nesting is bounded by kMaxNesting; a table whose XRefStm section cannot be read, or lies
// past that bound, fails. Entries are never read past the bytes of their table or the
// decoded data of their stream, and one read scans at most kScanBudgetFloor plus
// kScanBudgetPerByte times the file size of entry bytes in all: the sections of a real file
// do not overlap, but hostile ones can each claim most of the file, and a long chain of
// them would otherwise cost time quadratic in the file size. A section that would pass the
// budget fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kelvorn {

class TDecodeBudget;
class TPDFDictionary;

// One cross-reference entry. The document keeps an array of them; the writer reuses the
// record for the table it writes.
struct TPDFXRefEntry {
  std::int32_t object_number = 0;
  std::int32_t generation = 0;
  std::int64_t offset = 0;  // of the object's header; 0 for compressed entries
  bool in_use = false;
  std::int32_t object_stream_number = 0;
  std::int32_t index = 0;
  bool compressed = false;
};

class TPDFXRefReader {
 public:
  // (object number, offset / object stream / next free, generation / index, kind "n" "f"
  // "c" or whatever else the table holds).
  using EntryEvent = std::function<void(std::int32_t, std::int64_t, std::int32_t, char)>;
  using TrailerEvent = std::function<void(std::string_view)>;
  // +offset when a section is begun, -offset when it failed.
  using SectionEvent = std::function<void(std::int64_t)>;

  explicit TPDFXRefReader(std::string_view source) : source_(source) {}

  EntryEvent OnEntry;
  TrailerEvent OnTrailer;
  SectionEvent OnSection;
  // The document's budget for decoded bytes, when it has one: stream sections are decoded
  // within its remainder and spend it; a section that would pass it fails and exhausts it.
  TDecodeBudget* decode_budget = nullptr;

  // Offset of the newest section: the number in front of the last "%%EOF" in the last
  // 1024 bytes; 0 when there is none.
  std::int64_t FindStartXRef() const;
  // Reads the section at offset and the sections it leads to; true only when this section
  // and every section of its Prev chain were read, with the XRefStm sections they name.
  bool ReadSection(std::int64_t offset);
  // At most count bytes from offset (a negative offset counts as 0), cut to the source.
  std::string_view ReadAt(std::int64_t offset, std::int64_t count) const;

  // XRefStm sections inside XRefStm sections, at most.
  static constexpr int kMaxNesting = 32;
  // Entry bytes (table text, decoded stream data) scanned by one read, at most: room for
  // cross-reference streams that decode to many times their stored size.
  static constexpr std::int64_t kScanBudgetFloor = std::int64_t{64} << 20;
  static constexpr std::int64_t kScanBudgetPerByte = 8;
  // White space skipped forward from an offset that falls short of its section, at most:
  // linearised files pad in front of their sections, but never by this much.
  static constexpr std::int64_t kMaxSectionSlack = 4096;

 private:
  // One entry of a table, held until the table's hybrid stream is read.
  struct PendingEntry {
    std::int32_t number;
    std::int64_t second;
    std::int32_t third;
    char kind;
  };
  // The links out of one section that was read successfully, and a table's entries.
  struct SectionLinks {
    std::int64_t prev = -1;      // -1: none
    std::int64_t xref_stm = -1;  // -1: none
    std::vector<PendingEntry> entries;
  };

  bool ReadChain(std::int64_t offset, int nesting);
  bool ReadOneSection(std::int64_t offset, SectionLinks& links);
  bool ReadXRefTable(std::int64_t pos, SectionLinks& links);
  bool ReadXRefStream(std::int64_t pos, SectionLinks& links);
  void RaiseEntry(std::int32_t number, std::int64_t second, std::int32_t third, char kind) {
    if (OnEntry) {
      OnEntry(number, second, third, kind);
    }
  }
  void RaiseTrailer(const TPDFDictionary& trailer);
  void RaiseSection(std::int64_t value) {
    if (OnSection) {
      OnSection(value);
    }
  }

  std::string_view source_;
  std::unordered_set<std::int64_t> in_progress_;  // sections of the chains being read
  std::unordered_set<std::int64_t> done_;         // sections read completely
  std::int64_t budget_ = 0;                       // entry bytes this read may still scan
};

}  // namespace kelvorn
