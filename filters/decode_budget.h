// TDecodeBudget: the decoded bytes one document may produce in all.
//
// Each decode is bounded on its own (decode_limit.h), but a document may hold many streams,
// and three object streams of 1 GB each fit in a file of 3 MB. The document therefore keeps
// one budget for every byte it must decode to be read (cross-reference streams, object
// streams, information streams), sized by the file: kFloor plus kPerFileByte times the
// file size. A decode is given the budget's remainder as its bound, so a stream that would
// pass it stops while inflating, and the bytes it produced are spent.
//
// The memory rule this serves: for a file of S bytes, loading, protecting and saving hold
// the file (S), at most kFloor + kPerFileByte x S decoded bytes, and the values and records
// made from them (a small multiple of the bytes they are parsed from), so the peak stays
// below kPeakPerFileByte x S + kPeakConstant (PeakMemoryFor); the output is at most the
// input plus the decoded object-stream members plus a few dozen bytes per object. A file
// that needs more is refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvorn {

class TDecodeBudget {
 public:
  // Room for any real file: object streams compress dictionaries about 3 to 10 times and
  // are a part of the file only, and small files get the floor whatever their ratio.
  static constexpr std::size_t kFloor = std::size_t{4} << 20;  // 4 MiB
  static constexpr std::size_t kPerFileByte = 8;

  // The memory rule's constants: peak memory for one file of S bytes stays below
  // kPeakPerFileByte x S + kPeakConstant. The file (S), decoded bytes (8 S + 4 MiB), and
  // the records and values of the objects it may hold (a parsed object costs a few times
  // its text; entries that cannot be checked when read are one per 8 file bytes plus
  // 131,072, about 250 bytes each) stay within it. A batch uses it to decide how many
  // files it may work on at once.
  static constexpr std::uint64_t kPeakPerFileByte = 64;
  static constexpr std::uint64_t kPeakConstant = std::uint64_t{96} << 20;
  static constexpr std::uint64_t PeakMemoryFor(std::uint64_t file_size) {
    return file_size > (UINT64_MAX - kPeakConstant) / kPeakPerFileByte
               ? UINT64_MAX
               : kPeakPerFileByte * file_size + kPeakConstant;
  }

  TDecodeBudget() = default;
  explicit TDecodeBudget(std::size_t file_size) { Reset(file_size); }

  // kFloor + kPerFileByte x file_size, without overflow.
  void Reset(std::size_t file_size);
  std::size_t Remaining() const { return remaining_; }
  std::size_t Total() const { return total_; }
  // Takes bytes decoded; false (and nothing left) when they pass the remainder.
  bool Spend(std::size_t bytes);
  // Whether a decode was refused for lack of budget since the last Reset.
  bool Exhausted() const { return exhausted_; }
  void MarkExhausted() {
    exhausted_ = true;
    remaining_ = 0;
  }

 private:
  std::size_t total_ = 0;
  std::size_t remaining_ = 0;
  bool exhausted_ = false;
};

}  // namespace kelvorn
