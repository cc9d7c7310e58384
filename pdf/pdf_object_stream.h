// TPDFObjectStream: the decoded form of one object stream (ISO 32000-1, 7.5.7) and the
// reading of its header.
//
// Owns the stream's decoded data until every member has been parsed (then releases it: a
// document holds its values, never its object streams' bytes as well) and where each
// member's text lies in that data. What it rejects: header tokens that are no numbers,
// members out of order, overlapping an earlier member or outside the data (they have no
// text), and header pairs beyond the members the document can use, which are counted but
// not kept: a hostile First can make the header tens of megabytes of tiny numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvorn {

class TPDFObjectStream {
 public:
  // Where one member's text lies in data: [begin, end), begin -1 when the member has none
  // (out of order, overlapping an earlier member, or outside the data).
  struct Member {
    double number = 0;  // as listed in the header; NaN for a token that is no number
    std::int64_t begin = -1;
    std::int64_t end = -1;
  };

  // Reads the header of data, the decoded data of a stream whose First is first and whose
  // N is count: at most member_bound members are kept.
  TPDFObjectStream(std::string data, std::int32_t first, std::int32_t count,
                   std::size_t member_bound);

  // The member of number: index when the header lists number there, else the header's own
  // member for it; -1 when the header does not list it.
  std::int64_t MemberOf(std::int32_t number, std::int64_t index);
  // Whether the header can place members at all: a First and an N, and at least the 2 x N
  // numbers they promise.
  bool HeaderUsable() const {
    return element_count_ != 0 && first_ > 0 && count_ > 0 &&
           static_cast<std::int64_t>(element_count_) >= 2 * static_cast<std::int64_t>(count_);
  }
  // Drops the data once every member has been parsed.
  void ReleaseData();

  const std::string& Data() const { return data_; }
  const std::vector<Member>& Members() const { return members_; }
  std::int32_t Count() const { return count_; }
  bool Released() const { return released_; }
  // Set while the members are being parsed from the data.
  bool loading_members = false;

 private:
  std::string data_;
  std::vector<Member> members_;
  bool released_ = false;
  // Every token of the header, counted; 0 when there is no header.
  std::size_t element_count_ = 0;
  std::int32_t first_ = 0;
  std::int32_t count_ = 0;
  // Member by object number, built the first time an entry's index does not name its
  // object (writers that wrapped indexes in a 2-byte field): the header, not the index,
  // says where an object is.
  std::unordered_map<std::int32_t, std::int64_t> member_of_number_;
  bool members_indexed_ = false;
};

}  // namespace kelvorn
