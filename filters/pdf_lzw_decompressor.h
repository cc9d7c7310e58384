// LZWDecode (ISO 32000-1, 7.4.4): variable-width LZW codes, most significant bit first.
//
// TPDFLZWDecompressor decodes one stream. Its table has 4096 entries; entries 0..255 are
// the single bytes, 256 clears the table and 257 ends the data. Codes start at 9 bits and
// widen up to 12 when the next free entry reaches 510 (early change) or 511, then 2^w - 2
// or 2^w - 1. Every code sequence is accepted and has one defined result:
//  - the input is read as if three zero bytes followed it, and reading stops, as at the
//    end-of-data code, once the read position reaches the second of them (so a stream
//    without that code ends with whatever codes the zero padding spells);
//  - a first clear code is skipped; after a later clear the next free entry is 257, whose
//    entry is never looked up since 257 is the end-of-data code;
//  - a known code whose entry is empty outputs nothing and adds no entry, but the next free
//    entry still advances; an unknown code (at or above the next free entry) outputs and
//    adds the previous entry plus its own first byte, or nothing when that is empty;
//  - once the next free entry is 4095 it stays there and each new entry replaces 4095.
// A clear does not empty the table: entries not yet replaced keep their old strings.
//
// Entries are not stored as strings. Each is a node of an immutable tree (prefix node plus
// last byte, with the string's length and first byte), output by walking back from the
// end; replacing an entry never changes the strings of entries built on its old value.
// Once a node's string has been written, the node remembers where, and later uses copy it
// from the output in one piece (for a well-formed stream every new entry's string is
// already in the output, right where the previous code's string was written).
// Nodes are reference counted and recycled, so memory follows the live entries: a few
// thousand nodes for any stream a writer produces. Only contrived code sequences (clears
// that keep old entries reachable while new ones grow on them) need more; past kMaxNodes
// the data is taken as corrupt, like output past the size bound (as is a single string of
// 4 GiB, which no output bound would let out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/pdf_filter_parms.h"

namespace kelvorn {

class TPDFLZWDecompressor {
 public:
  // Nodes beyond the 256 single bytes that may be alive at once: about 100 MB of table.
  static constexpr std::size_t kMaxNodes = std::size_t{1} << 22;

  explicit TPDFLZWDecompressor(bool early_change, std::size_t max_nodes = kMaxNodes);

  // The decoded bytes of data, or nothing when they would exceed max_output bytes
  // (exactly max_output is accepted). Call once per decompressor.
  std::optional<std::string> Decode(std::string_view data, std::size_t max_output);
  // Whether the last Decode gave nothing because the output passed max_output.
  bool OverLimit() const { return over_limit_; }

 private:
  static constexpr std::uint32_t kClearCode = 256;
  static constexpr std::uint32_t kEndCode = 257;
  static constexpr std::uint32_t kTableSize = 4096;
  static constexpr std::uint32_t kLastEntry = kTableSize - 1;
  static constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;  // the empty string
  static constexpr std::uint64_t kNowhere = ~std::uint64_t{0};
  // Spare bytes kept after the output so that short strings are copied in one 16-byte move.
  static constexpr std::size_t kSlack = 16;

  // One string of the table: its prefix node and last byte, with its length and first
  // byte kept so that neither needs a walk.
  struct Node {
    std::uint64_t at;      // where the string was written in the output, or kNowhere
    std::uint32_t prefix;  // kNoNode for the single bytes
    std::uint32_t length;
    std::uint32_t refs;  // entries and nodes that hold this node
    std::uint8_t last;
    std::uint8_t first;
  };

  std::uint32_t ReadCode();
  void Widen();
  void ResetWidth();

  std::uint32_t NewNode(std::uint32_t prefix, std::uint8_t last);
  void Retain(std::uint32_t node);
  void Release(std::uint32_t node);
  // entry[slot] := string of prefix followed by last (just last when prefix is empty).
  void SetEntry(std::uint32_t slot, std::uint32_t prefix, std::uint8_t last);
  void ClearEntry(std::uint32_t slot);
  // Appends the string of node; false when it would pass the bound.
  bool Emit(std::uint32_t node);

  bool early_change_;
  std::size_t max_nodes_;
  bool failed_ = false;  // the node bound was passed
  // Input.
  std::string_view input_;
  std::uint64_t bit_pos_ = 0;
  std::uint64_t stop_bit_ = 0;
  unsigned width_ = 9;
  std::uint32_t threshold_ = 0;
  std::uint32_t next_free_ = 258;
  // Output.
  std::string out_;
  std::size_t out_len_ = 0;
  std::size_t max_output_ = 0;
  bool over_limit_ = false;
  // The last string written: its node and where it starts.
  std::uint32_t last_node_ = kNoNode;
  std::size_t last_start_ = 0;
  // Table: entry -> node. Nodes 0..255 are the single bytes and are never freed.
  std::vector<std::uint32_t> entry_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> free_nodes_;
};

// Decodes LZW data (EarlyChange on when parms.early_change is 1), then undoes TIFF
// predictor 2 when parms.predictor is 2: within each run of parms.columns bytes every byte
// after the first gets the previous restored byte added (colors and bits per component are
// not used). Columns of 0 or less, and every other predictor (the PNG ones included), leave
// the decoded bytes unchanged. Output beyond the bound (DecodeLimitFor(data.size()) for the
// two-argument form) gives the empty string.
std::string LZWDecodeBytes(std::string_view data, const TPDFLZWParms& parms);
// over_limit, when given, is set to whether the output passed max_output.
std::string LZWDecodeBytes(std::string_view data, const TPDFLZWParms& parms, std::size_t max_output,
                           bool* over_limit = nullptr);

}  // namespace kelvorn
