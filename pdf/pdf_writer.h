// TPDFWriter: writes a whole document as a new PDF file with one classic cross-reference
// table (ISO 32000-1, 7.5): the header line, a binary comment line, every object once, the
// table with one subsection per run of numbers, the trailer, startxref and %%EOF.
//
// Owns only what one save needs: how each object is written (from its value, as the raw
// bytes of the input, or not at all), the table of the offsets written, and the trailer as
// written. It reads the document and never changes it: the trailer is written with Size
// one more than the largest number written and without XRefStm, while the document's own
// trailer stays as it is. Objects the document holds decrypted are encrypted by the
// document before they are written (TPDFDocument::SaveToStream). Writes to a byte sink (a
// TTarvelStream over a file or memory), in order, through one buffer.
//
// What it refuses, before anything is written: object numbers beyond 8,388,607 (readers
// refuse them), a protected document never opened with a password (its object streams
// could only be written as nulls), and objects whose object streams could not be decoded
// within the document's budget. A sink that takes fewer bytes than given fails the save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/tarvel_safe_file.h"
#include "base/tarvel_stream.h"
#include "pdf/pdf_xref_reader.h"

namespace kelvorn {

class TPDFDocument;
class TPDFIndObj;

class TPDFWriter {
 public:
  // How one object is written.
  enum class TForm : std::uint8_t {
    kDropped,  // not at all: an object stream, the input's cross-reference stream
    kValue,    // from its value
    kRaw,      // as the bytes of the input
  };
  // Why a save failed.
  enum class TFailure {
    kNone,
    kObjectNumber,  // an object number readers refuse (Reason says which)
    kLocked,        // protected, and never opened with a password
    kDecodeLimit,   // object streams beyond the document's decode budget
  };

  // The writer's sink over a safe file: writes only, in order.
  class TFileSink final : public TTarvelStream {
   public:
    explicit TFileSink(TTarvelSafeFile& file) : file_(file) {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return -1; }
    std::int64_t Size() const override { return position_; }
    std::int64_t Position() const override { return position_; }
    bool ok() const { return ok_; }

   private:
    TTarvelSafeFile& file_;
    std::int64_t position_ = 0;
    bool ok_ = true;
  };

  TPDFWriter(TPDFDocument& document, TTarvelStream& sink);

  // Decides how each object is written, loading the values it needs; false when the
  // document cannot be written as it stands (see Failure). Nothing is written.
  bool Plan();
  // How the record at position i of the document's records is written (after Plan).
  TForm FormAt(std::size_t i) const { return forms_[i]; }
  // Writes the document as planned. Throws when the sink fails; what was written stays.
  void Write();

  TFailure Failure() const { return failure_; }
  const std::string& Reason() const { return reason_; }

 private:
  // The form of one record, loading its value when it is written from it.
  TForm Decide(TPDFIndObj& record, const std::vector<std::int32_t>& object_streams);
  // The trailer's text as written: Size in its place (or last) and no XRefStm.
  std::string TrailerText(std::int64_t size) const;

  TPDFDocument& document_;
  TTarvelStream& sink_;
  std::vector<TForm> forms_;
  // The table written: entry 0 and one entry per object written.
  std::vector<TPDFXRefEntry> entries_;
  TFailure failure_ = TFailure::kNone;
  std::string reason_;
};

}  // namespace kelvorn
