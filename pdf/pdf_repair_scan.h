// TPDFRepairScan: finds the object headers ("n g obj") and trailer dictionaries of a PDF
// file by reading its bytes, for files whose cross-reference data is missing, unreadable or
// wrong about where an object is.
//
// Owns nothing but its findings (offsets into the file it was given, which must outlive
// it). One linear pass over the bytes: each "obj" keyword is checked by looking back over
// at most kMaxHeaderBytes bytes, so a file of any content costs time proportional to its
// size. What it rejects: "obj" not preceded by two unsigned integers that fit an object
// number and a generation, and keywords that run into other text ("endobj", "objx").
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvorn {

class TPDFRepairScan {
 public:
  struct Header {
    std::int32_t number = 0;
    std::int32_t generation = 0;
    std::int64_t offset = 0;  // of the object number's first digit
  };

  // Bytes looked back from an "obj" keyword for its two numbers and the blanks between
  // them: far more than "2147483647 65535 " needs, so sloppy spacing is still found.
  static constexpr std::size_t kMaxHeaderBytes = 64;

  explicit TPDFRepairScan(std::string_view file);

  // Every header found, in file order (so a later definition of a number comes later).
  const std::vector<Header>& Headers() const { return headers_; }
  // Offset just past each "trailer" keyword, in file order.
  const std::vector<std::int64_t>& Trailers() const { return trailers_; }
  // The definition of number (and generation when one of that generation exists) nearest
  // to near, the earlier of two as near; nullptr when the file holds none. Logarithmic in
  // the headers found.
  const Header* Find(std::int32_t number, std::int32_t generation, std::int64_t near) const;
  // Offset of the first header after offset, or the file size.
  std::int64_t NextHeaderAfter(std::int64_t offset) const;

 private:
  std::string_view file_;
  std::vector<Header> headers_;
  std::vector<std::int64_t> trailers_;
  // Positions in headers_ sorted by (number, offset) and by (number, generation, offset):
  // Find looks up a number's definitions, and the nearest of them, by binary search, so a
  // file that defines one number many times costs no more per lookup than any other.
  std::vector<std::size_t> by_number_;
  std::vector<std::size_t> by_generation_;
  // Of the positions [first, last), all of one number (and generation) in offset order: the
  // header nearest to near, the earlier of two as near.
  const Header* Nearest(std::vector<std::size_t>::const_iterator first,
                        std::vector<std::size_t>::const_iterator last, std::int64_t near) const;
};

}  // namespace kelvorn
