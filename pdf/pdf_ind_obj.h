// TPDFIndObj: one indirect object of a document, and the reading of its text into a value.
//
// Knows where the object's text lies: a range of the document's copy of the file, or a
// member of an object stream. Its value is built from that text the first time somebody
// asks for it, by the document's store; the record never frees the value (the store does).
//
// What it rejects: text that does not open with the object's own number, generation and
// "obj" (looked for elsewhere in the file only when the document may repair it), and
// members their object stream does not list; either loads as null. A stream whose data
// cannot be delimited loads as its dictionary alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/pdf_object.h"

namespace kelvorn {

class TPDFDocument;

class TPDFIndObj {
 public:
  explicit TPDFIndObj(TPDFDocument& document) : document_(&document) {}

  // Bytes looked at for an object's header at its offset: a header with more junk in
  // front of it is not one, and the check costs a bounded time per entry.
  static constexpr std::size_t kHeaderWindow = 256;

  TPDFDocument& Document() const { return *document_; }

  std::int32_t number = 0;
  std::int32_t generation = 0;
  bool loaded = false;
  TPDFObject* value = nullptr;
  std::int64_t text_offset = 0;  // 0: no text in the file
  std::int64_t text_length = 0;
  bool plain = false;  // held decrypted although the document is protected
  bool compressed = false;
  bool missing = false;  // a member its object stream does not list: no object
  std::int32_t object_stream_number = 0;
  std::int32_t index = 0;

  // The value, built from the text on first use.
  TPDFObject* LoadedValue();
  // Builds the value from the object's text (a previous value is released first).
  void Load();
  // The raw text that Load parses and the writer copies: a view into the file for ordinary
  // objects; for objects inside object streams, text made in scratch.
  std::string_view GetText(std::string& scratch);
  // Whether the text at the object's offset starts with its own header (always true for
  // members of object streams).
  bool TextHasHeader();
  // "n g obj", LF, the value's text, LF if needed, "endobj", LF.
  std::string Serialize();
  // Makes the value plain (decrypted) once, when the document is protected.
  void DecryptOnDemand();
  // Encrypts a plain value with its object key just before it is written.
  void EncryptForWriting();

  // Whether the file's text at offset opens object number with generation the way Load
  // reads it (bytes that are no digits, the number, the generation, "obj"), within
  // kHeaderWindow bytes.
  static bool OpensObjectAt(std::string_view file, std::int64_t offset, std::int32_t number,
                            std::int32_t generation);

 private:
  TPDFDocument* document_;
};

}  // namespace kelvorn
