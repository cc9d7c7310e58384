// TPDFObjectStreamCache: the object streams of one document, each decoded once.
//
// Owns the decoded object streams (TPDFObjectStream), each hung on its stream value (the
// value's Attachment), and an index of the document's records by the object stream that
// holds them, rebuilt after the records change. The first member asked for decodes its
// stream within the document's decode budget; every member of that stream is then parsed
// while the data is at hand, and the data released. What it rejects: a stream that is no
// object stream (Type ObjStm), data beyond the decode budget, and loads deeper than the
// document's load bound.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "pdf/pdf_object_stream.h"

namespace kelvorn {

class TPDFDocument;
class TPDFIndObj;

class TPDFObjectStreamCache {
 public:
  explicit TPDFObjectStreamCache(TPDFDocument& document) : document_(document) {}
  TPDFObjectStreamCache(const TPDFObjectStreamCache&) = delete;
  TPDFObjectStreamCache& operator=(const TPDFObjectStreamCache&) = delete;

  // Forgets every stream (the document is reset).
  void Clear();
  // The document's records changed: the index by stream is rebuilt when next needed.
  void RecordsChanged() { members_by_stream_built_ = false; }

  // The decoded object stream that stream_record holds, decoded the first time; nothing
  // when the record's value is no object stream. While a damaged file is rebuilt
  // (repairing) its members are not known yet, and the header alone bounds them.
  TPDFObjectStream* Of(TPDFIndObj& stream_record, bool repairing = false);
  // Loads every member of the object stream not loaded yet, then releases its data.
  void LoadMembers(TPDFObjectStream& objstm, std::int32_t stream_number);

 private:
  TPDFDocument& document_;
  std::vector<std::unique_ptr<TPDFObjectStream>> streams_;
  // Members by object stream number, built when a stream is first decoded.
  std::vector<std::pair<std::int32_t, TPDFIndObj*>> members_by_stream_;
  bool members_by_stream_built_ = false;
};

}  // namespace kelvorn
