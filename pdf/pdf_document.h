// TPDFDocument: one PDF document in memory, with its indirect objects parsed on demand.
//
// Owns the whole input file as one byte string, the trailer, the page tree, one object
// store that owns every value of the document, and the parts that do its work, to which
// its members forward: the records of its indirect objects (TPDFObjectTable, each record a
// TPDFIndObj that knows where the object's text lies in the file or in which object
// stream), the decoded object streams (TPDFObjectStreamCache), and its security state
// (TPDFSecurityState: keys, passwords and all encryption and decryption of objects).
// Opening is TPDFDocumentLoader's work, saving TPDFWriter's. Values are built from their
// text the first time they are asked for; objects nobody asked for are copied byte for
// byte when the document is saved.
//
// What it rejects: files without a "%PDF-" header in their first 1024 bytes, a version
// with two points, cross-reference sections that cannot be read, and documents without a
// page tree root. Objects whose text does not carry the header their entry promises, or
// whose object stream cannot be read, load as null. Loading follows references (an
// indirect Length, an object stream) at most kMaxLoadDepth deep, so a chain of objects
// that refer to each other cannot exhaust the stack.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/tarvel_stream.h"
#include "filters/decode_budget.h"
#include "pdf/pdf_ind_obj.h"
#include "pdf/pdf_object.h"
#include "pdf/pdf_object_stream_cache.h"
#include "pdf/pdf_object_table.h"
#include "pdf/pdf_security_state.h"
#include "pdf/pdf_structure.h"
#include "pdf/pdf_xref_reader.h"
#include "security/pdf_protection_profile.h"

namespace kelvorn {

class TPDFPageTree;
class TTarvelRandomSource;

class TPDFDocument {
 public:
  // The opening password that means "none supplied".
  static constexpr std::string_view kNoPassword = "%%ECBYLTOQFOINPHJSWXIQZYJOI%%";
  // Load recursion (an indirect Length, an object stream holding the object) at most.
  static constexpr int kMaxLoadDepth = 64;
  // The largest object number PDF readers accept (ISO 32000-1, annex C); the writer
  // refuses a document that uses a larger one.
  static constexpr std::int32_t kMaxObjectNumber = 8388607;
  // Information text held in a stream: at most this much of it is decoded and read.
  static constexpr std::size_t kInfoTextLimit = std::size_t{64} << 10;

  TPDFDocument();
  ~TPDFDocument();
  TPDFDocument(const TPDFDocument&) = delete;
  TPDFDocument& operator=(const TPDFDocument&) = delete;

  // Takes the whole file and opens it; on failure the document is reset and false returned.
  bool LoadFromBytes(std::string file_text);
  bool Open();
  bool CheckHeader();
  bool ReadXRef();
  void BuildObjectList() { table_.BuildObjectList(); }
  void RebuildIndex() { table_.RebuildIndex(); }

  TPDFIndObj* FindObject(std::int32_t number) const { return table_.Find(number); }
  // The value of object number, loaded on demand; nothing for an unknown number.
  TPDFObject* ResolveNumber(std::int32_t number);

  TPDFIndObj* AddIndirectObject(TPDFObject* value);
  TPDFIndRef* AddIndirectRef(TPDFObject* value);
  void RemoveObject(std::int32_t number, std::int32_t generation) {
    table_.Remove(number, generation);
  }

  TPDFDictionary* GetRoot();
  TPDFDictionary* GetPages();
  TPDFDictionary* GetInfo();
  std::string GetInfoText(std::string_view key);
  void SetInfoText(std::string_view key, std::string_view text);
  void RaiseVersion(std::string_view version);

  void SetupBlankDocument();
  void Reset();

  // The stream's decoded data within what the document may still decode (nothing when it
  // would need more: the document then cannot be saved, see LimitReason).
  std::string DecodeStream(const TPDFStream& stream);

  // Decrypts object number (when needed) and every object its value leads to.
  void DecryptReachable(std::int32_t number);

  // The Standard security handler and the encryption of the objects: the security state's.
  TPDFSecurityState& Security() { return security_; }
  int EncryptionStatus() { return security_.EncryptionStatus(); }
  void ReadEncryption() { security_.ReadEncryption(); }
  void DecodePermissions(std::int32_t p) { security_.DecodePermissions(p); }
  void ComputePermissionWord() { security_.ComputePermissionWord(); }
  bool CheckUserPassword(std::string_view password) {
    return security_.CheckUserPassword(password);
  }
  bool CheckOwnerPassword(std::string_view password) {
    return security_.CheckOwnerPassword(password);
  }
  void SetPassword(std::string_view password) { security_.SetPassword(password); }
  TPDFArray* DocumentID() { return security_.DocumentID(); }
  // False when an object could not be encrypted: the document must then not be saved.
  bool SetupEncryption(std::string_view owner_password, std::string_view user_password,
                       const TPDFProtectionProfile& profile, std::uint8_t allow_flags,
                       std::uint8_t allow_flags_ext) {
    return security_.SetupEncryption(owner_password, user_password, profile, allow_flags,
                                     allow_flags_ext);
  }
  std::string ObjectKey(std::int32_t number, std::int32_t generation) const {
    return security_.ObjectKey(number, generation);
  }
  void EncryptValueTree(std::string_view key, TPDFObject* value) {
    security_.EncryptValueTree(key, value);
  }
  void DecryptValueTree(std::string_view key, TPDFObject* value) {
    security_.DecryptValueTree(key, value);
  }
  bool EncryptAllObjects() { return security_.EncryptAllObjects(); }
  void DecryptAllObjects() { security_.DecryptAllObjects(); }
  bool DecryptDocument() { return security_.DecryptDocument(); }
  const std::string& AcceptedPassword() const { return security_.AcceptedPassword(); }
  std::int32_t PermissionWord() const { return security_.PermissionWord(); }
  std::uint8_t AllowFlags() const { return security_.AllowFlags(); }
  std::uint8_t AllowFlagsExt() const { return security_.AllowFlagsExt(); }
  const std::optional<TPDFProtectionProfile>& Profile() const { return security_.Profile(); }
  const TPDFEncryption& Encryption() const { return security_.Encryption(); }

  // Random bytes for IVs and new identifiers; the system source unless a test pins one.
  TTarvelRandomSource& Random() const;
  void SetRandomSource(TTarvelRandomSource* source) { random_ = source; }

  // Writes the document with a TPDFWriter, after encrypting the objects held decrypted in
  // a protected document; the file size becomes the size of the stream afterwards.
  bool SaveToStream(TTarvelStream& stream);
  // Writes a temporary file beside the target, flushes it to disk and renames it over the
  // target only when the whole document was written; on any failure the temporary file is
  // removed and an existing target is left untouched.
  bool SaveToFile(std::u16string_view path);
  // Testing seam: called with the bytes written so far after each object; may throw to
  // simulate a failure half-way through a save.
  std::function<void(std::int64_t)> save_progress_hook;

  TPDFStructure& Store() { return store_; }
  const std::string& FileText() const { return file_text_; }
  const std::string& Version() const { return version_; }
  void SetVersion(std::string version) { version_ = std::move(version); }
  TPDFDictionary* Trailer() const { return trailer_; }
  // The records of the indirect objects and how they were found.
  const TPDFObjectTable& Table() const { return table_; }
  const std::vector<std::unique_ptr<TPDFIndObj>>& Objects() const { return table_.Records(); }
  // In-use and compressed entries read by the last load.
  std::size_t EntryCount() const { return table_.EntryCount(); }
  const std::vector<std::int64_t>& SectionOffsets() const { return table_.SectionOffsets(); }
  TPDFPageTree& PageTree() { return *page_tree_; }
  bool NoPages() const { return no_pages_; }
  // The cross-reference data was rebuilt from the file's bytes, or objects were found
  // elsewhere than it said: the file was damaged and has been repaired.
  bool Repaired() const { return table_.Repaired(); }
  // The last protection met signature dictionaries: their Contents stay in clear text, but
  // the signatures no longer match the file's changed bytes.
  bool Signed() const { return security_.Signed(); }
  // Rebuilds the object list from the object headers and trailers found in the file; false
  // when no catalog can be found that way.
  bool RepairXRef();
  // The last open failed because the file is protected and no password opened it.
  bool Locked() const { return locked_; }
  // Why the last open failed or the document cannot be saved because the file asks for
  // more than a file of its size may (decoded bytes, declared objects); empty otherwise.
  const std::string& LimitReason() const { return limit_reason_; }
  // In-use entries of the last load whose text did not open with their object's header
  // (and so made no object), and the number of the first of them (-1 when none).
  std::size_t RejectedEntryCount() const { return table_.RejectedEntryCount(); }
  std::int32_t FirstRejectedNumber() const { return table_.FirstRejectedNumber(); }
  std::int64_t FileSize() const { return file_size_; }
  void SetFileSize(std::int64_t size) { file_size_ = size; }

  std::string open_password = std::string(kNoPassword);
  // Whether damaged cross-reference data may be rebuilt and objects looked for away from
  // their entries. Off where a file must be exactly right (checking our own output).
  bool allow_repair = true;
  std::u16string source_file_name;

 private:
  // The parts of the document, which work on its state.
  friend class TPDFDocumentLoader;
  friend class TPDFIndObj;
  friend class TPDFObjectStreamCache;
  friend class TPDFObjectTable;
  friend class TPDFWriter;

  // The trailer was replaced: its Encrypt dictionary is read again when next asked about.
  void TrailerChanged();
  // Keeps the first reason the file asks for more than a file of its size may.
  void NoteLimit(std::string reason);
  void MakePageTree(TPDFDictionary* root);
  // The record's value, loaded within the load bound (nothing past it).
  TPDFObject* LoadRecord(TPDFIndObj& record);
  // Makes an object stream's value plain before it is decoded, when the document is
  // protected and a password was accepted.
  void DecryptObjectStream(TPDFIndObj& stream_record);
  void NoteDecodeLimit();

  TPDFStructure store_;
  std::string file_text_;
  std::int64_t file_size_ = 0;
  std::string version_;
  TPDFObjectTable table_{*this};
  TPDFDictionary* trailer_ = nullptr;
  TPDFObjectStreamCache object_streams_{*this};
  // Decoded bytes this document may still produce (see TDecodeBudget for the memory rule).
  TDecodeBudget decode_budget_;
  std::string limit_reason_;
  std::unique_ptr<TPDFPageTree> page_tree_;
  bool no_pages_ = false;
  bool locked_ = false;
  int load_depth_ = 0;

  TPDFSecurityState security_{*this};
  TTarvelRandomSource* random_ = nullptr;
};

}  // namespace kelvorn
