#include "filters/pdf_lzw_decompressor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "filters/decode_limit.h"

namespace kelvorn {

namespace {

// Copies n bytes that lie wholly before dst (src + n <= dst). Short strings, the usual
// case, move as one 16-byte block: the bytes read past the string are at most the bytes
// being written, and the ones stored past it are overwritten by later output.
inline void CopyEarlier(unsigned char* dst, const unsigned char* src, std::size_t n) {
  if (n <= 16) {
    unsigned char block[16];
    std::memcpy(block, src, 16);
    std::memcpy(dst, block, 16);
  } else {
    std::memcpy(dst, src, n);
  }
}

}  // namespace

TPDFLZWDecompressor::TPDFLZWDecompressor(bool early_change, std::size_t max_nodes)
    : early_change_(early_change), max_nodes_(std::min<std::size_t>(max_nodes, kNoNode - 256)) {
  entry_.assign(kTableSize, kNoNode);
  nodes_.resize(256);
  for (std::uint32_t b = 0; b < 256; ++b) {
    entry_[b] = b;
    nodes_[b] =
        Node{kNowhere, kNoNode, 1, 1, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b)};
  }
  ResetWidth();
}

std::uint32_t TPDFLZWDecompressor::ReadCode() {
  // The input behaves as if followed by three zero bytes; reading ends at the second.
  if (bit_pos_ >= stop_bit_) {
    return kEndCode;
  }
  const std::uint64_t at = bit_pos_ >> 3;
  const unsigned offset = static_cast<unsigned>(bit_pos_ & 7);
  std::uint32_t window = 0;
  if (at + 3 <= input_.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(input_.data() + at);
    window = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  } else {
    for (std::uint64_t i = at; i < at + 3; ++i) {
      window = (window << 8) | (i < input_.size() ? static_cast<unsigned char>(input_[i]) : 0u);
    }
  }
  // A code of at most 12 bits starting at bit offset 0..7 lies within these 24 bits.
  bit_pos_ += width_;
  return (window >> (24 - offset - width_)) & ((1u << width_) - 1);
}

void TPDFLZWDecompressor::ResetWidth() {
  width_ = 9;
  threshold_ = early_change_ ? 510 : 511;
}

void TPDFLZWDecompressor::Widen() {
  if (next_free_ == threshold_ && width_ < 12) {
    ++width_;
    threshold_ = (1u << width_) - (early_change_ ? 2 : 1);
  }
}

std::uint32_t TPDFLZWDecompressor::NewNode(std::uint32_t prefix, std::uint8_t last) {
  const Node& head = nodes_[prefix];
  if (head.length == std::numeric_limits<std::uint32_t>::max()) {
    failed_ = true;  // a 4 GiB string: no bound lets it out anyway
    return last;
  }
  std::uint32_t node = 0;
  const Node made{kNowhere, prefix, head.length + 1, 1, last, head.first};
  if (!free_nodes_.empty()) {
    node = free_nodes_.back();
    free_nodes_.pop_back();
    nodes_[node] = made;
  } else {
    if (nodes_.size() - 256 >= max_nodes_) {
      failed_ = true;
      return last;  // any valid node: the decode is abandoned
    }
    node = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(made);
  }
  Retain(prefix);
  return node;
}

void TPDFLZWDecompressor::Retain(std::uint32_t node) {
  if (node != kNoNode && node >= 256) {
    ++nodes_[node].refs;
  }
}

void TPDFLZWDecompressor::Release(std::uint32_t node) {
  // Freeing a node drops its hold on its prefix; the walk ends at a node still in use or
  // at a single byte (those are never freed).
  while (node != kNoNode && node >= 256) {
    if (--nodes_[node].refs != 0) {
      return;
    }
    free_nodes_.push_back(node);
    node = nodes_[node].prefix;
  }
}

void TPDFLZWDecompressor::SetEntry(std::uint32_t slot, std::uint32_t prefix, std::uint8_t last) {
  // The new node is made (holding the prefix) before the old one is let go: the prefix may
  // be the slot's own old value.
  const std::uint32_t node = prefix == kNoNode ? last : NewNode(prefix, last);
  Release(entry_[slot]);
  entry_[slot] = node;
}

void TPDFLZWDecompressor::ClearEntry(std::uint32_t slot) {
  Release(entry_[slot]);
  entry_[slot] = kNoNode;
}

bool TPDFLZWDecompressor::Emit(std::uint32_t node) {
  if (node == kNoNode) {
    return true;
  }
  Node* nodes = nodes_.data();
  const std::size_t length = nodes[node].length;
  if (length > max_output_ - out_len_) {
    over_limit_ = true;
    return false;
  }
  const std::size_t start = out_len_;
  const std::size_t end = start + length;
  if (end + kSlack > out_.size()) {
    ResizeWithinBound(out_, std::min(std::max({end + kSlack, out_.size() * 2, std::size_t{4096}}),
                                     max_output_ + kSlack));
  }
  auto* out = reinterpret_cast<unsigned char*>(out_.data());
  if (nodes[node].at != kNowhere) {
    CopyEarlier(out + start, out + nodes[node].at, length);
  } else {
    // Written from the last byte back to the first, until a prefix whose string is already
    // in the output: that part is copied in one piece. Every node passed has its string
    // starting here, so each one remembers this place.
    std::size_t pos = end;
    std::uint32_t at = node;
    while (at != kNoNode && nodes[at].at == kNowhere) {
      out[--pos] = nodes[at].last;
      nodes[at].at = start;
      at = nodes[at].prefix;
    }
    if (at != kNoNode) {
      // An exact copy: the bytes from pos on are already in place.
      std::memcpy(out + start, out + nodes[at].at, pos - start);
    }
  }
  last_node_ = node;
  last_start_ = start;
  out_len_ = end;
  return true;
}

std::optional<std::string> TPDFLZWDecompressor::Decode(std::string_view data,
                                                       std::size_t max_output) {
  input_ = data;
  stop_bit_ = (static_cast<std::uint64_t>(data.size()) + 1) * 8;
  max_output_ = std::min(max_output, std::numeric_limits<std::size_t>::max() / 2);

  std::uint32_t code = ReadCode();
  if (code == kClearCode) {
    code = ReadCode();
  }
  if (code == kEndCode) {
    return std::string();
  }
  if (!Emit(entry_[code])) {
    return std::nullopt;
  }
  std::uint32_t previous = code;
  // Each pass reads at least 9 bits and reading stops at the end of the input: bounded.
  for (;;) {
    code = ReadCode();
    if (code == kEndCode) {
      break;
    }
    if (code == kClearCode) {
      ResetWidth();
      next_free_ = 257;
      continue;
    }
    if (code < next_free_) {
      const std::uint32_t node = entry_[code];
      const std::uint32_t before_node = last_node_;
      const std::size_t before_start = last_start_;
      const std::size_t start = out_len_;
      if (!Emit(node)) {
        return std::nullopt;
      }
      if (node != kNoNode) {
        const std::uint32_t prefix = entry_[previous];
        SetEntry(next_free_, prefix, nodes_[node].first);
        // When the previous output was this prefix and the current one followed it, the new
        // entry's string (prefix plus the current first byte) is already in the output.
        if (prefix != kNoNode && prefix == before_node && !failed_ &&
            before_start + nodes_[prefix].length == start) {
          nodes_[entry_[next_free_]].at = before_start;
        }
      }
    } else {
      // Not yet in the table: the previous string plus its own first byte (the KwKwK case
      // of a well-formed stream).
      const std::uint32_t prefix = entry_[previous];
      if (prefix == kNoNode) {
        ClearEntry(next_free_);
      } else {
        SetEntry(next_free_, prefix, nodes_[prefix].first);
        if (!Emit(entry_[next_free_])) {
          return std::nullopt;
        }
      }
    }
    if (failed_) {
      return std::nullopt;
    }
    Widen();
    if (next_free_ < kLastEntry) {
      ++next_free_;
    }
    previous = code;
  }
  out_.resize(out_len_);
  return std::move(out_);
}

namespace {

// TIFF predictor 2 over bytes: each byte after the first of a row of `columns` bytes holds
// the difference to the byte before it.
void UndoTiffDifferences(std::string& data, std::size_t columns) {
  auto* p = reinterpret_cast<unsigned char*>(data.data());
  for (std::size_t row = 0; row < data.size(); row += columns) {
    const std::size_t end = std::min(data.size(), row + columns);
    for (std::size_t i = row + 1; i < end; ++i) {
      p[i] = static_cast<unsigned char>(p[i] + p[i - 1]);
    }
  }
}

}  // namespace

std::string LZWDecodeBytes(std::string_view data, const TPDFLZWParms& parms) {
  return LZWDecodeBytes(data, parms, DecodeLimitFor(data.size()));
}

std::string LZWDecodeBytes(std::string_view data, const TPDFLZWParms& parms, std::size_t max_output,
                           bool* over_limit) {
  TPDFLZWDecompressor decompressor(parms.early_change == 1);
  std::optional<std::string> out = decompressor.Decode(data, max_output);
  if (over_limit != nullptr) {
    *over_limit = decompressor.OverLimit();
  }
  if (!out) {
    return {};
  }
  if (parms.predictor == 2 && parms.columns > 0) {
    UndoTiffDifferences(*out, static_cast<std::size_t>(parms.columns));
  }
  return std::move(*out);
}

}  // namespace kelvorn
