// TPDFStream: a PDF stream (ISO 32000-1, 7.3.8): its dictionary and its data as stored,
// still encoded by its filters, and the decoding of that data (7.4).
//
// Holds its dictionary (a value of its own store) and its data, owned or a view into the
// document's copy of the file, which lives as long as the store. Setting the data sets
// Length to its size. Decoding refuses output beyond the bound it is given (telling too
// large from damaged) and skips filters it does not know.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pdf/pdf_object.h"

namespace kelvorn {

class TPDFStream final : public TPDFObject {
 public:
  static constexpr TPDFKind kKind = TPDFKind::Stream;
  TPDFStream(TPDFStructure& store, TPDFDictionary* dict);

  TPDFDictionary* Dict() const { return dict_; }
  // Uses dict as the stream's dictionary; the previous one goes back to the store.
  void SetDictionary(TPDFDictionary* dict);
  // The bytes exactly as stored in the file (still encoded by the stream's filters).
  std::string_view Data() const { return owned_ ? std::string_view(data_) : view_; }
  std::size_t DataSize() const { return Data().size(); }
  // The data as a string of the stream's own, copied from the file on first use.
  std::string& MutableData();
  // Data := bytes, and "Length" := their count (a number in place, or a new number
  // replacing whatever else was there, a reference for example).
  void SetRawData(std::string bytes);
  // The same over bytes that stay where they are (the document's copy of the file, which
  // lives as long as the store): loading a stream copies nothing.
  void SetRawDataView(std::string_view bytes);
  // SetRawData, then "Filter" deleted.
  void SetData(std::string bytes);
  // Updates "Length" to the current data size the way SetRawData does.
  void UpdateLength() { SetLength(DataSize()); }
  // "Length" := size, as a number in place or a new number replacing whatever else was there
  // (a reference, or a number the parser shares).
  void SetLength(std::size_t size);
  // The data with its filters undone (Flate, LZW, ASCII85; others skipped).
  std::string Decoded() const;
  // The same, with the output of the filter chain bounded by max_output as well; over_limit
  // tells a decode refused for its size from damaged data.
  std::string Decoded(std::size_t max_output, bool& over_limit) const;
  // At most the first max_output bytes of the decoded data, never decoding more than that
  // for data without a filter or with Flate alone (the filters text is kept in); any other
  // chain is decoded within max_output and gives nothing when longer. cut tells whether
  // bytes were left out.
  std::string DecodedPrefix(std::size_t max_output, bool& cut) const;

  // Not owned; used by the document's object-stream cache.
  void* Attachment() const { return attachment_; }
  void SetAttachment(void* attachment) { attachment_ = attachment; }

  void Release() override;
  void ShiftObjectNumbers(std::int32_t delta) override;
  bool References(const TPDFObject* object) const override;
  bool AppendText(std::string& out, int depth) const override;
  // The two halves of that text around the data, for a writer that appends the data itself:
  // the dictionary's text and "stream" with its line feed (false when the dictionary cannot
  // be written), then a line feed and "endstream".
  bool AppendTextBeforeData(std::string& out, int depth) const;
  static void AppendTextAfterData(std::string& out) { out += "\nendstream"; }

 private:
  friend class TPDFStructure;

  TPDFDictionary* dict_;
  // The data is owned (data_) or a view into the document's file text (view_).
  std::string data_;
  std::string_view view_;
  bool owned_ = true;
  void* attachment_ = nullptr;
};

}  // namespace kelvorn
