#include "pdf/pdf_writer.h"

#include <algorithm>
#include <stdexcept>

#include "base/number_text.h"
#include "pdf/pdf_document.h"

namespace kelvorn {
namespace {

// Collects output into large writes; a short write is a failure of the whole save.
class BufferedWriter {
 public:
  explicit BufferedWriter(TTarvelStream& stream) : stream_(stream), base_(stream.Position()) {
    if (base_ < 0) {
      throw std::runtime_error("stream position unknown");
    }
    buffer_.reserve(kBufferSize);
  }
  void Write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kBufferSize) {
      Flush();
      if (bytes.size() >= kBufferSize) {
        Put(bytes);
        return;
      }
    }
    buffer_ += bytes;
  }
  void Flush() {
    Put(buffer_);
    buffer_.clear();
  }
  // Position in the stream, as if everything written so far had reached it.
  std::int64_t Position() const {
    return base_ + written_ + static_cast<std::int64_t>(buffer_.size());
  }

 private:
  static constexpr std::size_t kBufferSize = 1 << 20;
  void Put(std::string_view bytes) {
    if (!bytes.empty() && stream_.Write(bytes.data(), bytes.size()) != bytes.size()) {
      throw std::runtime_error("write failed");
    }
    written_ += static_cast<std::int64_t>(bytes.size());
  }
  TTarvelStream& stream_;
  std::int64_t base_;
  std::int64_t written_ = 0;
  std::string buffer_;
};

bool IsObjectStream(const TPDFObject* value) {
  const auto* stream = value != nullptr ? value->As<TPDFStream>() : nullptr;
  return stream != nullptr && stream->Dict()->GetType() == "ObjStm";
}

bool IsCrossReferenceStream(const TPDFObject* value) {
  const auto* stream = value != nullptr ? value->As<TPDFStream>() : nullptr;
  return stream != nullptr && stream->Dict()->GetType() == "XRef";
}

}  // namespace

std::size_t TPDFWriter::TFileSink::Write(const void* buffer, std::size_t count) {
  if (!ok_ || !file_.Write({static_cast<const char*>(buffer), count})) {
    ok_ = false;
    return 0;
  }
  position_ += static_cast<std::int64_t>(count);
  return count;
}

TPDFWriter::TPDFWriter(TPDFDocument& document, TTarvelStream& sink)
    : document_(document), sink_(sink) {}

bool TPDFWriter::Plan() {
  const auto& records = document_.Objects();
  // Readers refuse larger object numbers (ISO 32000-1, annex C: 8,388,607 indirect objects
  // at most); a file that needs one is refused here, before anything is written.
  for (const auto& record : records) {
    if (record->number > TPDFDocument::kMaxObjectNumber) {
      failure_ = TFailure::kObjectNumber;
      reason_ = "the file uses object number " + IntToText(record->number) +
                ", beyond the 8,388,607 that PDF readers accept";
      return false;
    }
  }
  // Object streams are not written: their members become ordinary objects. Held sorted,
  // one number per stream named, so memory follows the records whatever numbers they use.
  std::vector<std::int32_t> object_streams;
  for (const auto& record : records) {
    if (record->compressed && record->object_stream_number > 0) {
      object_streams.push_back(record->object_stream_number);
    }
  }
  std::sort(object_streams.begin(), object_streams.end());
  object_streams.erase(std::unique(object_streams.begin(), object_streams.end()),
                       object_streams.end());

  // An object that starts where a cross-reference section starts is the input's
  // cross-reference stream (or shares its text with a table): load it, so that it is
  // written from its value (and dropped when it is a cross-reference stream) rather than
  // copied with the input's startxref and %%EOF behind it.
  std::vector<std::int64_t> sections(document_.SectionOffsets().begin(),
                                     document_.SectionOffsets().end());
  std::sort(sections.begin(), sections.end());
  for (const auto& record : records) {
    if (!record->loaded && !record->compressed && record->text_offset > 0 &&
        std::binary_search(sections.begin(), sections.end(), record->text_offset)) {
      record->Load();
    }
  }

  if (document_.EncryptionStatus() != 0 && document_.AcceptedPassword().empty()) {
    // Still protected and never opened: object-stream members could only be read as the
    // encrypted bytes they are, and would be written as null objects. Refuse rather than
    // write a damaged file.
    for (const auto& record : records) {
      if (record->compressed && !record->loaded) {
        failure_ = TFailure::kLocked;
        reason_ = "protected object streams cannot be rewritten without a password";
        return false;
      }
    }
  }
  forms_.clear();
  forms_.reserve(records.size());
  for (const auto& record : records) {
    forms_.push_back(Decide(*record, object_streams));
  }
  if (document_.decode_budget_.Exhausted()) {
    // Members of an object stream that could not be decoded would be written as nulls.
    failure_ = TFailure::kDecodeLimit;
    return false;
  }
  return true;
}

TPDFWriter::TForm TPDFWriter::Decide(TPDFIndObj& record,
                                     const std::vector<std::int32_t>& object_streams) {
  if (std::binary_search(object_streams.begin(), object_streams.end(), record.number) &&
      IsObjectStream(record.LoadedValue())) {
    // an object stream: dropped (a number the entries name as one but that holds
    // something else, a new object even, is written like any other)
    return TForm::kDropped;
  }
  // Raw text is copied only when it is where the table says: an object found elsewhere or
  // a repaired file's object (whose text may run into old table bytes) is written from its
  // value.
  if (!record.loaded && (record.compressed || document_.Repaired() || !record.TextHasHeader())) {
    record.Load();
  }
  if (record.loaded && IsCrossReferenceStream(record.value)) {
    // The input's cross-reference stream: the written table replaces it, and stale
    // cross-reference data must not reach a reader that repairs files.
    return TForm::kDropped;
  }
  return record.loaded ? TForm::kValue : TForm::kRaw;
}

void TPDFWriter::Write() {
  const auto& records = document_.Objects();
  BufferedWriter out(sink_);
  out.Write("%PDF-" + document_.Version() + "\n");
  out.Write("%\xE2\xE3\xCF\xD3\n");
  // The table holds entry 0 and one entry per object written, never one per number up to
  // the largest: a file may name object 100,000,000 and hold five objects.
  entries_.clear();
  entries_.reserve(records.size() + 1);
  TPDFXRefEntry free_head;
  free_head.generation = 65535;
  entries_.push_back(free_head);

  std::string scratch;
  std::string text;
  for (std::size_t i = 0; i < records.size(); ++i) {
    TPDFIndObj& record = *records[i];
    text.clear();
    std::string_view view;
    if (forms_[i] == TForm::kValue) {
      text = record.Serialize();
      view = text;
    } else if (forms_[i] == TForm::kRaw) {
      // From the header on: an entry a little short of its object leaves other bytes in
      // front of it (the end of the object before, say).
      view = record.GetText(scratch);
      const std::size_t header = view.find_first_of("0123456789.");
      view.remove_prefix(header == std::string_view::npos ? view.size() : header);
    }
    if (view.empty() || record.number <= 0) {  // entry 0 always heads the free list
      continue;
    }
    TPDFXRefEntry entry;
    entry.object_number = record.number;
    entry.generation = record.generation < 0 ? 0 : record.generation;
    entry.offset = out.Position();
    entry.in_use = true;
    entries_.push_back(entry);
    out.Write(view);
    if (view.back() != '\n' && view.back() != '\r') {
      out.Write("\n");
    }
    if (document_.save_progress_hook) {
      document_.save_progress_hook(out.Position());
    }
  }

  // Object numbers are kept, so the numbers in use may have gaps: one subsection per run of
  // consecutive numbers, entry 0 (the head of the free list) opening the first.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TPDFXRefEntry& a, const TPDFXRefEntry& b) {
                     return a.object_number < b.object_number;
                   });
  const std::int64_t xref = out.Position();
  out.Write("xref\n");
  std::string line;
  for (std::size_t run = 0; run < entries_.size();) {
    std::size_t end = run + 1;
    while (end < entries_.size() &&
           entries_[end].object_number == entries_[end - 1].object_number + 1) {
      ++end;
    }
    out.Write(IntToText(entries_[run].object_number) + " " +
              IntToText(static_cast<std::int64_t>(end - run)) + "\n");
    for (std::size_t k = run; k < end; ++k) {
      line = FormatFixed(static_cast<double>(entries_[k].offset), 10, 0);
      line += ' ';
      line += FormatFixed(entries_[k].generation, 5, 0);
      line += entries_[k].in_use ? " n \n" : " f \n";
      out.Write(line);
    }
    run = end;
  }
  // Size is one more than the largest number in the table, whatever the input's trailer said
  // (missing, not a number, or counting objects that are not written, object streams say).
  const std::int64_t size = static_cast<std::int64_t>(entries_.back().object_number) + 1;
  out.Write("trailer\n");
  out.Write(TrailerText(size));
  out.Write("startxref\n" + IntToText(xref) + "\n%%EOF\n");
  out.Flush();
}

std::string TPDFWriter::TrailerText(std::int64_t size) const {
  // As TPDFDictionary writes itself, with Size where the trailer has it (or last) and
  // without XRefStm: the section that entry named is not written.
  std::string out = "<<\n";
  bool size_written = false;
  for (const TPDFDictionary::Pair& pair : document_.Trailer()->Pairs()) {
    const std::string_view key = pair.first->Value();
    if (key == "XRefStm") {
      continue;
    }
    const std::size_t before = out.size();
    bool written = pair.first->AppendText(out, 1);
    if (written) {
      out += ' ';
      if (key == "Size") {
        out += IntToText(size);
        size_written = true;
      } else {
        written = pair.second->AppendText(out, 1);
      }
    }
    if (!written) {
      // A pair that cannot be written is replaced by a comment line, and the rest goes on.
      out.resize(before);
      out += "% bug \n";
      continue;
    }
    if (out.back() != '\n') {
      out += '\n';
    }
  }
  if (!size_written) {
    out += "/Size " + IntToText(size) + "\n";
  }
  out += ">>\n";
  return out;
}

}  // namespace kelvorn
