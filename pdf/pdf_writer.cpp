// TPDFDocument::SaveToStream and SaveToFile: the whole document as a new PDF file with one
// classic cross-reference table (ISO 32000-1, 7.5).
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/number_text.h"
#include "base/tarvel_safe_file.h"
#include "base/tarvel_sorted_unique_integer_list.h"
#include "base/tarvel_wide_file_stream.h"
#include "pdf/pdf_document.h"
#include "security/tarvel_random_source.h"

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

// The writer's stream over a safe file: writes only, in order.
class TSafeFileSink final : public TTarvelStream {
 public:
  explicit TSafeFileSink(TTarvelSafeFile& file) : file_(file) {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void* buffer, std::size_t count) override {
    if (!ok_ || !file_.Write({static_cast<const char*>(buffer), count})) {
      ok_ = false;
      return 0;
    }
    position_ += static_cast<std::int64_t>(count);
    return count;
  }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return -1; }
  std::int64_t Size() const override { return position_; }
  std::int64_t Position() const override { return position_; }
  bool ok() const { return ok_; }

 private:
  TTarvelSafeFile& file_;
  std::int64_t position_ = 0;
  bool ok_ = true;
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

std::string TPDFIndObj::Serialize() {
  std::string text = IntToText(number) + " " + IntToText(generation) + " obj\n";
  const TPDFSecurityState& security = document_->security_;
  auto* stream = value != nullptr ? value->As<TPDFStream>() : nullptr;
  if (stream != nullptr && security.EncryptsOnWrite(*stream)) {
    // Stream data waiting for its encryption is encrypted straight into the text, from the
    // file's bytes, framed as TPDFStream::AppendText frames it; Length counts the bytes
    // written, whatever the data became since it was encrypted.
    stream->SetLength(security.WrittenDataSize(*stream));
    if (stream->AppendTextBeforeData(text, 0)) {
      text.reserve(text.size() + security.WrittenDataSize(*stream) + 10);
      security.AppendWrittenData(*stream, text);
      TPDFStream::AppendTextAfterData(text);
    } else {
      text += "null";
    }
  } else if (value != nullptr && !value->AppendText(text, 0)) {
    text += "null";
  }
  if (text.back() != '\n') {
    text += '\n';
  }
  text += "endobj\n";
  return text;
}

bool TPDFDocument::SaveToStream(TTarvelStream& stream) {
  bool ok = false;
  try {
    ok = WriteDocument(stream);
  } catch (const std::exception&) {
    ok = false;
  }
  file_size_ = stream.Size();
  return ok;
}

bool TPDFDocument::WriteDocument(TTarvelStream& stream) {
  std::vector<TPDFXRefEntry> entries;
  BufferedWriter out(stream);
  out.Write("%PDF-" + version_ + "\n");
  out.Write("%\xE2\xE3\xCF\xD3\n");

  // Object streams are not written: their members become ordinary objects.
  TTarvelSortedUniqueIntegerList object_streams;
  for (const auto& record : Objects()) {
    if (record->compressed && record->object_stream_number > 0) {
      object_streams.Include(static_cast<std::uint32_t>(record->object_stream_number));
    }
  }
  // Readers refuse larger object numbers (ISO 32000-1, annex C: 8,388,607 indirect objects
  // at most); a file that needs one is refused here, before anything is written.
  for (const auto& record : Objects()) {
    if (record->number > kMaxObjectNumber) {
      limit_reason_ = "the file uses object number " + IntToText(record->number) +
                      ", beyond the 8,388,607 that PDF readers accept";
      throw std::runtime_error(limit_reason_);
    }
  }
  // The table holds entry 0 and one entry per object written, never one per number up to
  // the largest: a file may name object 100,000,000 and hold five objects.
  entries.reserve(Objects().size() + 1);
  TPDFXRefEntry free_head;
  free_head.generation = 65535;
  entries.push_back(free_head);

  // An object that starts where a cross-reference section starts is the input's
  // cross-reference stream (or shares its text with a table): load it, so that it is
  // written from its value (and dropped when it is a cross-reference stream) rather than
  // copied with the input's startxref and %%EOF behind it.
  std::vector<std::int64_t> sections(SectionOffsets().begin(), SectionOffsets().end());
  std::sort(sections.begin(), sections.end());
  for (const auto& record : Objects()) {
    if (!record->loaded && !record->compressed && record->text_offset > 0 &&
        std::binary_search(sections.begin(), sections.end(), record->text_offset)) {
      record->Load();
    }
  }

  const int status = EncryptionStatus();
  if (status != 0 && !security_.PasswordAccepted()) {
    // Still protected and never opened: object-stream members could only be read as the
    // encrypted bytes they are, and would be written as null objects. Refuse rather than
    // write a damaged file.
    for (const auto& record : Objects()) {
      if (record->compressed && !record->loaded) {
        throw std::runtime_error("protected object streams cannot be rewritten without a password");
      }
    }
  }
  std::string scratch;
  std::string text;
  for (const auto& record : Objects()) {
    text.clear();
    std::string_view view;
    if (record->number >= 0 &&
        object_streams.Contains(static_cast<std::uint32_t>(record->number)) &&
        IsObjectStream(record->LoadedValue())) {
      // an object stream: dropped (a number the entries name as one but that holds
      // something else, a new object even, is written like any other)
    } else {
      // Raw text is copied only when it is where the table says: an object found elsewhere
      // or a repaired file's object (whose text may run into old table bytes) is written
      // from its value.
      if (!record->loaded && (record->compressed || Repaired() || !record->TextHasHeader())) {
        record->Load();
      }
      if (record->loaded && IsCrossReferenceStream(record->value)) {
        // The input's cross-reference stream: the written table replaces it, and stale
        // cross-reference data must not reach a reader that repairs files.
      } else if (record->loaded) {
        if (status == 1 && record->plain) {
          record->EncryptForWriting();
        }
        text = record->Serialize();
        view = text;
      } else {
        // From the header on: an entry a little short of its object leaves other bytes in
        // front of it (the end of the object before, say).
        view = record->GetText(scratch);
        const std::size_t header = view.find_first_of("0123456789.");
        view.remove_prefix(header == std::string_view::npos ? view.size() : header);
      }
    }
    if (view.empty() || record->number <= 0) {  // entry 0 always heads the free list
      continue;
    }
    TPDFXRefEntry entry;
    entry.object_number = record->number;
    entry.generation = record->generation < 0 ? 0 : record->generation;
    entry.offset = out.Position();
    entry.in_use = true;
    entries.push_back(entry);
    out.Write(view);
    if (view.back() != '\n' && view.back() != '\r') {
      out.Write("\n");
    }
    if (save_progress_hook) {
      save_progress_hook(out.Position());
    }
  }

  if (decode_budget_.Exhausted()) {
    // Members of an object stream that could not be decoded would be written as nulls.
    NoteDecodeLimit();
    throw std::runtime_error(limit_reason_);
  }
  // Object numbers are kept, so the numbers in use may have gaps: one subsection per run of
  // consecutive numbers, entry 0 (the head of the free list) opening the first.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TPDFXRefEntry& a, const TPDFXRefEntry& b) {
                     return a.object_number < b.object_number;
                   });
  const std::int64_t xref = out.Position();
  out.Write("xref\n");
  std::string line;
  for (std::size_t run = 0; run < entries.size();) {
    std::size_t end = run + 1;
    while (end < entries.size() &&
           entries[end].object_number == entries[end - 1].object_number + 1) {
      ++end;
    }
    out.Write(IntToText(entries[run].object_number) + " " +
              IntToText(static_cast<std::int64_t>(end - run)) + "\n");
    for (std::size_t i = run; i < end; ++i) {
      line = FormatFixed(static_cast<double>(entries[i].offset), 10, 0);
      line += ' ';
      line += FormatFixed(entries[i].generation, 5, 0);
      line += entries[i].in_use ? " n \n" : " f \n";
      out.Write(line);
    }
    run = end;
  }
  // Size is one more than the largest number in the table, whatever the input's trailer said
  // (missing, not a number, or counting objects that are not written, object streams say).
  const std::int64_t size = static_cast<std::int64_t>(entries.back().object_number) + 1;
  trailer_->SetValue("Size", store_.NewNumber(static_cast<double>(size)));
  trailer_->RemoveKey("XRefStm");
  out.Write("trailer\n");
  out.Write(trailer_->WriteText());
  out.Write("startxref\n" + IntToText(xref) + "\n%%EOF\n");
  out.Flush();
  return true;
}

bool TPDFDocument::SaveToFile(std::u16string_view path) {
  // The temporary file sits beside the target so that the final rename stays within one
  // file system and replaces the target in one step.
  try {
    const std::optional<std::string> native = NativePathOf(path);
    if (!native) {
      return false;
    }
    TTarvelSafeFile file;
    if (!file.Open(*native, 0666, true)) {
      return false;
    }
    TSafeFileSink sink(file);
    return SaveToStream(sink) && sink.ok() && file.Commit(true);
  } catch (const std::exception&) {
  }
  return false;
}

}  // namespace kelvorn
