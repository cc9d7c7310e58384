#include "pdf/pdf_object_stream_cache.h"

#include <algorithm>

#include "pdf/pdf_document.h"

namespace kelvorn {

void TPDFObjectStreamCache::Clear() {
  streams_.clear();
  members_by_stream_.clear();
  members_by_stream_built_ = false;
}

TPDFObjectStream* TPDFObjectStreamCache::Of(TPDFIndObj& stream_record, bool repairing) {
  TPDFDocument& doc = document_;
  TPDFObject* value = doc.ResolveNumber(stream_record.number);
  auto* stream = value != nullptr ? value->As<TPDFStream>() : nullptr;
  if (stream == nullptr || stream->Dict()->GetType() != "ObjStm") {
    return nullptr;
  }
  if (stream->Attachment() != nullptr) {
    return static_cast<TPDFObjectStream*>(stream->Attachment());
  }
  doc.DecryptObjectStream(stream_record);
  const std::int32_t first = stream->Dict()->GetInteger("First", 0);
  const std::int32_t count = stream->Dict()->GetInteger("N", 0);
  bool over_limit = false;
  std::string data = stream->Decoded(doc.decode_budget_.Remaining(), over_limit);
  if (over_limit || !doc.decode_budget_.Spend(data.size())) {
    doc.decode_budget_.MarkExhausted();
    doc.NoteDecodeLimit();
  }
  // No member can have an index of N or more, and none beyond the objects of the
  // document: the pairs kept stop there (plus the offset that ends the last one). While a
  // damaged file is rebuilt its members are not known yet: then the header's own size
  // bounds them (a number and an offset take at least two bytes each).
  const std::size_t members =
      first > 0 ? std::min<std::size_t>(
                      static_cast<std::size_t>(std::max(count, 0)),
                      repairing ? static_cast<std::size_t>(first) / 4 + 1 : doc.Objects().size())
                : 0;
  auto objstm = std::make_unique<TPDFObjectStream>(std::move(data), first, count, members);
  TPDFObjectStream* result = objstm.get();
  stream->SetAttachment(result);
  streams_.push_back(std::move(objstm));
  return result;
}

void TPDFObjectStreamCache::LoadMembers(TPDFObjectStream& objstm, std::int32_t stream_number) {
  // Every member is parsed while the decoded data is at hand, then the data are released.
  if (!members_by_stream_built_) {
    members_by_stream_.clear();
    for (const auto& record : document_.Objects()) {
      if (record->compressed) {
        members_by_stream_.emplace_back(record->object_stream_number, record.get());
      }
    }
    std::stable_sort(members_by_stream_.begin(), members_by_stream_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    members_by_stream_built_ = true;
  }
  objstm.loading_members = true;
  auto it = std::lower_bound(members_by_stream_.begin(), members_by_stream_.end(), stream_number,
                             [](const auto& item, std::int32_t n) { return item.first < n; });
  // Bounded by the records of this stream, each loaded once.
  for (; it != members_by_stream_.end() && it->first == stream_number; ++it) {
    TPDFIndObj* record = it->second;
    if (!record->loaded) {
      document_.LoadRecord(*record);
    }
  }
  objstm.loading_members = false;
  objstm.ReleaseData();
}

}  // namespace kelvorn
