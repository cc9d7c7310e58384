// TPDFObjectParser: reads the text of one PDF value into values of a store.
//
// A single pass of recursive descent over a view of the text; it never fails. Malformed
// text ends the container being read (which is still returned with what it has), and a
// text that holds no value gives nothing, which TPDFStructure::ParseObject turns into a
// TPDFNull. It knows nothing of "obj", "stream" or encryption: callers use the consumed
// count to find what follows a value.
//
// Limits: containers nest at most kMaxDepth deep (a deeper container is malformed text and
// ends its parent), so hostile text such as 100,000 "[" costs linear time and bounded stack.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvorn {

class TPDFStructure;
class TPDFObject;

class TPDFObjectParser {
 public:
  static constexpr int kMaxDepth = 512;
  // Arrays whose first element is a reference are pre-sized from the "R" bytes that follow;
  // the look-ahead is only a hint and stops after this many bytes.
  static constexpr std::size_t kReserveScanLimit = std::size_t{64} * 1024;

  TPDFObjectParser(TPDFStructure& store, std::string_view text) : store_(store), text_(text) {}

  // Skips blanks and comments, then reads one value. Returns nothing when no value starts
  // there; Position() is then where reading stopped.
  TPDFObject* ParseTopLevel();
  // Bytes consumed so far (leading blanks and comments included).
  std::size_t Position() const { return pos_; }

 private:
  void SkipIgnorable();
  TPDFObject* ParseValue();
  TPDFObject* ParseDictionary();
  TPDFObject* ParseArray();
  TPDFObject* ParseNumberOrReference();
  TPDFObject* ParseLiteralString();
  TPDFObject* ParseHexString();
  TPDFObject* ParseName();
  bool MatchKeyword(std::string_view keyword) const;
  std::string_view ReadNumberToken(bool& has_point);

  TPDFStructure& store_;
  std::string_view text_;
  std::size_t pos_ = 0;  // 0-based index of the current byte
  int depth_ = 0;
};

}  // namespace kelvorn
