/*
 * Carries out the document's own steps and hands the rest to its parts: loading goes to
 * TPDFDocumentLoader, saving to TPDFWriter, and security work to the security state. The hooks set
 * on the store route the resolving of references, and the registering of new indirect objects,
 * back through this document's object table. Indirect values load on demand through LoadRecord,
 * which limits how deeply loads may nest. Decoded stream data is charged to one decode budget, and
 * the first limit that is hit is kept as LimitReason.
 */
#include "pdf/pdf_document.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "base/byte_string.h"
#include "base/number_text.h"
#include "base/pdf_date.h"
#include "base/tarvel_wide_file_stream.h"
#include "pdf/pdf_document_loader.h"
#include "pdf/pdf_page_tree.h"
#include "pdf/pdf_repair_scan.h"
#include "pdf/pdf_value_walker.h"
#include "pdf/pdf_writer.h"
#include "security/tarvel_md5.h"
#include "security/tarvel_random_source.h"

namespace kelvorn {
namespace {

// An RAII guard on the document's load depth.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// TPDFDocument: construction and loading

TPDFDocument::TPDFDocument() {
  store_.SetResolveHook(
      [this](TPDFIndRef*, std::int32_t number, std::int32_t) { return ResolveNumber(number); });
  // A value registered through the store becomes a new indirect object, and its number is
  // returned.
  store_.SetRegisterHook([this](TPDFObject* value) { return AddIndirectObject(value)->number; });
  // Reset gives a new document a trailer and an empty page tree, and later methods use both
  // without checking.
  Reset();
}

TPDFDocument::~TPDFDocument() {
  page_tree_.reset();
  table_.Reset();
  object_streams_.Clear();
  store_.Clear();
}

TTarvelRandomSource& TPDFDocument::Random() const {
  return random_ != nullptr ? *random_ : SystemRandomSource();
}

void TPDFDocument::Reset() {
  page_tree_.reset();
  table_.Reset();
  object_streams_.Clear();
  store_.Clear();
  trailer_ = store_.NewDictionary();
  file_text_.clear();
  file_text_.shrink_to_fit();
  limit_reason_.clear();
  decode_budget_.Reset(0);
  version_.clear();
  no_pages_ = false;
  security_.Reset();
  page_tree_ = std::make_unique<TPDFPageTree>(*this, nullptr);
}

bool TPDFDocument::LoadFromBytes(std::string file_text) {
  const bool ok = TPDFDocumentLoader(*this).Load(std::move(file_text));
  try {
    // The empty password is tried after every load, even a failed one. An exception from that try
    // is swallowed, so the result stays that of the load alone.
    SetPassword("");
  } catch (const std::exception&) {
  }
  return ok;
}

bool TPDFDocument::Open() { return TPDFDocumentLoader(*this).Open(true); }

bool TPDFDocument::CheckHeader() { return TPDFDocumentLoader(*this).CheckHeader(); }

bool TPDFDocument::ReadXRef() { return TPDFDocumentLoader(*this).ReadXRef(); }

bool TPDFDocument::RepairXRef() { return table_.Repair(); }

void TPDFDocument::TrailerChanged() { security_.MarkUnread(); }

void TPDFDocument::NoteLimit(std::string reason) {
  if (limit_reason_.empty()) {
    limit_reason_ = std::move(reason);
  }
}

TPDFObject* TPDFDocument::ResolveNumber(std::int32_t number) {
  TPDFIndObj* record = FindObject(number);
  return record != nullptr ? LoadRecord(*record) : nullptr;
}

TPDFObject* TPDFDocument::LoadRecord(TPDFIndObj& record) {
  if (record.loaded) {
    return record.value;
  }
  // Each nested load, such as an object whose Length refers to another object, raises load_depth_
  // through the guard. With 64 loads in progress the 65th gives nothing, and the guard lowers the
  // depth again even if LoadedValue throws.
  if (load_depth_ >= kMaxLoadDepth) {
    return nullptr;  // too deep a chain of loads: treated as unresolvable
  }
  DepthGuard guard(load_depth_);
  return record.LoadedValue();
}

void TPDFDocument::DecryptObjectStream(TPDFIndObj& stream_record) {
  // Only status 1 with an accepted password decrypts, and that password is checked again before
  // the stream is made plain.
  if (EncryptionStatus() == 1 && security_.PasswordAccepted()) {
    security_.RecheckAcceptedPassword();
    stream_record.DecryptOnDemand();
  }
}

std::string TPDFDocument::DecodeStream(const TPDFStream& stream) {
  bool over_limit = false;
  std::string data = stream.Decoded(decode_budget_.Remaining(), over_limit);
  // Decoding is capped at what remains of the budget. Running over the cap while decoding, or
  // failing to charge the result, marks the budget exhausted and returns empty data.
  if (over_limit || !decode_budget_.Spend(data.size())) {
    decode_budget_.MarkExhausted();
    NoteDecodeLimit();
    return {};
  }
  return data;
}

void TPDFDocument::NoteDecodeLimit() {
  if (!limit_reason_.empty()) {
    return;
  }
  // Shifting by 20 gives whole mebibytes: for example, a total of 50 000 000 bytes reads as 47 MB.
  const std::size_t mib = decode_budget_.Total() >> 20;
  limit_reason_ = "the file's compressed data expand to more than " + std::to_string(mib) +
                  " MB, the most a file of this size may need";
}

void TPDFDocument::MakePageTree(TPDFDictionary* root) {
  page_tree_ = std::make_unique<TPDFPageTree>(*this, root);
}

// ---------------------------------------------------------------------------------------
// Saving

bool TPDFDocument::SaveToStream(TTarvelStream& stream) {
  bool ok = false;
  try {
    TPDFWriter writer(*this, stream);
    if (writer.Plan()) {
      // Objects held decrypted in a protected document are encrypted with their keys once,
      // in the order they are written, and stay so: saving again gives the same bytes. A
      // stream whose data the writer encrypts as it writes gets the Length of the bytes
      // written, whatever its data became since it was encrypted.
      const bool protect = EncryptionStatus() == 1;
      const auto& records = Objects();
      for (std::size_t i = 0; i < records.size(); ++i) {
        // Only records the writer plans to write in the kValue form are prepared here; records in
        // other forms are left as they are.
        if (writer.FormAt(i) != TPDFWriter::TForm::kValue) {
          continue;
        }
        TPDFIndObj& record = *records[i];
        if (protect && record.plain) {
          record.EncryptForWriting();
        }
        auto* data = record.value != nullptr ? record.value->As<TPDFStream>() : nullptr;
        if (data != nullptr && security_.EncryptsOnWrite(*data)) {
          data->SetLength(security_.WrittenDataSize(*data));
        }
      }
      writer.Write();
      ok = true;
    } else if (writer.Failure() == TPDFWriter::TFailure::kObjectNumber) {
      limit_reason_ = writer.Reason();
    } else if (writer.Failure() == TPDFWriter::TFailure::kDecodeLimit) {
      NoteDecodeLimit();
    }
  } catch (const std::exception&) {
    ok = false;
  }
  file_size_ = stream.Size();
  return ok;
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
    TPDFWriter::TFileSink sink(file);
    // Commit runs only when the whole document was written and the sink reports no error;
    // short-circuiting skips it otherwise.
    return SaveToStream(sink) && sink.ok() && file.Commit(true);
  } catch (const std::exception&) {
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Lookups and changes

TPDFDictionary* TPDFDocument::GetRoot() {
  // A Root that is missing or is not a dictionary is replaced by a new empty indirect dictionary,
  // which is written into the trailer.
  TPDFObject* root = trailer_->GetValue("Root", true);
  if (auto* dict = root != nullptr ? root->As<TPDFDictionary>() : nullptr) {
    return dict;
  }
  TPDFDictionary* fresh = store_.NewDictionary();
  trailer_->SetValue("Root", AddIndirectRef(fresh));
  return fresh;
}

TPDFDictionary* TPDFDocument::GetPages() {
  TPDFObject* pages = GetRoot()->GetValue("Pages", true);
  return pages != nullptr ? pages->As<TPDFDictionary>() : nullptr;
}

TPDFDictionary* TPDFDocument::GetInfo() {
  TPDFObject* info = trailer_->GetValue("Info", true);
  if (auto* dict = info != nullptr ? info->As<TPDFDictionary>() : nullptr) {
    return dict;
  }
  TPDFDictionary* fresh = store_.NewDictionary();
  trailer_->SetValue("Info", AddIndirectRef(fresh));
  return fresh;
}

TPDFIndObj* TPDFDocument::AddIndirectObject(TPDFObject* value) {
  // A missing or non-numeric Size is first set to 1. After the table adds the record, Size becomes
  // its number plus one, so a new object 12 gives Size 13.
  const TPDFObject* size = trailer_->GetValue("Size", false);
  if (size == nullptr || size->Kind() != TPDFKind::Numeric) {
    trailer_->SetValue("Size", store_.NewNumber(1));
  }
  TPDFIndObj* record = table_.Add(value);
  trailer_->SetValue("Size", store_.NewNumber(static_cast<double>(record->number) + 1));
  return record;
}

TPDFIndRef* TPDFDocument::AddIndirectRef(TPDFObject* value) {
  return store_.NewReference(AddIndirectObject(value)->number, 0);
}

void TPDFDocument::DecryptReachable(std::int32_t number) {
  // Every value reachable from the object through references, each object once, made
  // plain. Only a protected document opened with a password has anything to decrypt. A
  // stream's dictionary is not walked: what it names is no part of a page's content.
  const bool decrypt = EncryptionStatus() == 1 && security_.PasswordAccepted();
  // The walker loads each object it reaches through this callback, which decrypts the record
  // before asking for its value. Returning kEnter for every item walks everything that can be
  // reached.
  TPDFValueWalker walker({.stream_dictionaries = false}, [this, decrypt](std::int32_t n) {
    TPDFIndObj* record = FindObject(n);
    if (record == nullptr) {
      return static_cast<TPDFObject*>(nullptr);
    }
    if (decrypt) {
      record->DecryptOnDemand();
    }
    return record->LoadedValue();
  });
  walker.WalkObject(number, [](const TPDFWalkItem&) { return TPDFWalkStep::kEnter; });
}

std::string TPDFDocument::GetInfoText(std::string_view key) {
  if (EncryptionStatus() != 0) {
    // Any nonzero status other than 1, or status 1 without an accepted password, gives empty text.
    if (EncryptionStatus() != 1 || !security_.PasswordAccepted()) {
      return {};  // still protected: the values cannot be read
    }
    security_.RecheckAcceptedPassword();
    TPDFObject* entry = trailer_->GetValue("Info", false);
    const auto* ref = entry != nullptr ? entry->As<TPDFIndRef>() : nullptr;
    if (ref == nullptr) {
      // A missing Info is added as an indirect object, so there is a record to decrypt before it
      // is read.
      GetInfo();
      ref = trailer_->GetValue("Info", false)->As<TPDFIndRef>();
    }
    TPDFIndObj* record = ref != nullptr ? FindObject(ref->TargetNumber()) : nullptr;
    if (record == nullptr) {
      return {};
    }
    record->DecryptOnDemand();
  }
  TPDFObject* value = GetInfo()->GetValue(key, true);
  if (value == nullptr) {
    return {};
  }
  if (const auto* text = value->As<TPDFString>()) {
    return text->Value();
  }
  if (const auto* stream = value->As<TPDFStream>()) {
    // Text kept in a stream is decoded within the document's budget and kInfoTextLimit:
    // a few kilobytes of Flate data must not become gigabytes of "title".
    bool cut = false;
    // The cap is the smaller of the budget left and kInfoTextLimit. Example: with 10 KB of budget
    // left, at most 10 KB are decoded; with plenty left, at most 64 KiB.
    std::string text =
        stream->DecodedPrefix(std::min(decode_budget_.Remaining(), kInfoTextLimit), cut);
    decode_budget_.Spend(text.size());
    return text;
  }
  return {};
}

void TPDFDocument::SetInfoText(std::string_view key, std::string_view text) {
  if (EncryptionStatus() != 0) {
    // Information in a protected document is never changed here.
    return;
  }
  TPDFDictionary* info = GetInfo();
  if (text.empty()) {
    info->RemoveKey(key);
    return;
  }
  TPDFObject* existing = info->GetValue(key, true);
  if (auto* string = existing != nullptr ? existing->As<TPDFString>() : nullptr) {
    // The string is changed in place, so an indirect string keeps its object number.
    string->SetValue(std::string(text));
    return;
  }
  if (auto* stream = existing != nullptr ? existing->As<TPDFStream>() : nullptr) {
    stream->SetData("");  // an indirect stream would otherwise still be written with the old text
  }
  info->SetValue(key, store_.NewString(std::string(text), false));
}

void TPDFDocument::RaiseVersion(std::string_view version) {
  // Only a version of the form digit, point, digit counts, so "1.7" gives 17 and anything else
  // gives -1. An unreadable requested version is therefore ignored, and an unreadable current
  // version is always raised, since every valid version is greater than -1.
  auto two_digits = [](std::string_view v) -> int {
    if (v.size() != 3 || v[1] != '.' || !std::isdigit(static_cast<unsigned char>(v[0])) ||
        !std::isdigit(static_cast<unsigned char>(v[2]))) {
      return -1;
    }
    return (v[0] - '0') * 10 + (v[2] - '0');
  };
  const int wanted = two_digits(version);
  if (wanted < 0) {
    return;
  }
  if (wanted > two_digits(version_)) {
    version_ = std::string(version);
  }
}

void TPDFDocument::SetupBlankDocument() {
  Reset();
  version_ = "1.4";
  TPDFDictionary* info = store_.NewDictionary();
  TPDFDictionary* catalog = store_.NewDictionary();
  // root is the page tree root, not the catalog; the catalog is the dictionary the trailer's Root
  // names.
  TPDFDictionary* root = store_.NewDictionary();
  TPDFDictionary* page = store_.NewDictionary();
  TPDFDictionary* resources = store_.NewDictionary();
  // The page tree root becomes indirect before anything refers to it, so that the page's Parent
  // and the catalog's Pages can both name its number.
  TPDFIndRef* root_ref = AddIndirectRef(root);
  page->SetValue("Type", store_.SharedName("Page"));
  page->SetValue("Parent", root_ref);
  // 612 by 792 points is a US Letter page.
  page->SetValue("MediaBox", store_.NewIntegerArray({0, 0, 612, 792}));
  page->SetValue("CropBox", store_.NewIntegerArray({0, 0, 612, 792}));
  page->SetValue("Resources", resources);
  TPDFArray* procset = store_.NewArray();
  for (const char* name : {"PDF", "Text", "ImageB", "ImageC", "ImageI"}) {
    procset->Add(store_.SharedName(name));
  }
  resources->SetValue("ProcSet", procset);
  root->SetValue("Type", store_.SharedName("Pages"));
  root->SetValue("Count", store_.NewNumber(1));
  TPDFArray* kids = store_.NewArray();
  kids->Add(AddIndirectRef(page));
  root->SetValue("Kids", kids);
  catalog->SetValue("Type", store_.SharedName("Catalog"));
  catalog->SetValue("Pages", store_.NewReference(root_ref->TargetNumber(), 0));
  trailer_->SetValue("Root", AddIndirectRef(catalog));
  trailer_->SetValue("Info", AddIndirectRef(info));
  // The identifier: MD5 of the time and fresh random bytes, so two documents made in the
  // same instant still differ.
  std::string seed = PdfDateNow();
  std::uint8_t random[16];
  SystemRandomSource().Fill(random);
  seed.append(reinterpret_cast<const char*>(random), sizeof random);
  const std::string id = DigestToBytes(MD5OfBytes(seed));
  TPDFArray* ids = store_.NewArray();
  // Both ID entries get the same digest, since a new document has no earlier identifier.
  ids->Add(store_.NewString(id, true));
  ids->Add(store_.NewString(id, true));
  trailer_->SetValue("ID", ids);
  MakePageTree(root);
}

}  // namespace kelvorn
