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
#include "pdf/pdf_page_tree.h"
#include "pdf/pdf_repair_scan.h"
#include "pdf/pdf_value_walker.h"
#include "pdf/pdf_writer.h"
#include "security/tarvel_md5.h"
#include "security/tarvel_random_source.h"

namespace kelvorn {
namespace {

bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '.'; }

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
  store_.SetRegisterHook([this](TPDFObject* value) { return AddIndirectObject(value)->number; });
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
  const bool ok = LoadAndOpen(std::move(file_text));
  try {
    SetPassword("");
  } catch (const std::exception&) {
  }
  return ok;
}

bool TPDFDocument::LoadAndOpen(std::string file_text) {
  try {
    Reset();
    file_size_ = static_cast<std::int64_t>(file_text.size());
    file_text_ = std::move(file_text);
    decode_budget_.Reset(file_text_.size());
    bool ok = OpenDocument(false);
    if (!ok) {
      // One retry for junk in front of the header, with offsets counted from the header.
      const std::size_t header = file_text_.find("%PDF-");
      if (header != std::string::npos && header > 0) {
        std::string cut = file_text_.substr(header);
        const std::int64_t size = file_size_;
        const std::string reason = limit_reason_;
        Reset();
        file_size_ = size;
        file_text_ = std::move(cut);
        decode_budget_.Reset(file_text_.size());
        ok = OpenDocument(false);
        if (limit_reason_.empty()) {
          limit_reason_ = reason;
        }
      }
    }
    if (!ok && !locked_ && allow_repair) {
      // Then a repair, which needs no offsets (from the header on, when it was cut).
      std::string text = std::move(file_text_);
      const std::int64_t size = file_size_;
      const std::string reason = limit_reason_;
      Reset();
      file_size_ = size;
      file_text_ = std::move(text);
      decode_budget_.Reset(file_text_.size());
      ok = OpenDocument(true);
      if (limit_reason_.empty()) {
        limit_reason_ = reason;
      }
    }
    if (!ok) {
      const bool no_pages = no_pages_;
      const bool locked = locked_;
      const std::string reason = limit_reason_;
      Reset();
      no_pages_ = no_pages;
      locked_ = locked;
      limit_reason_ = reason;
      return false;
    }
    return true;
  } catch (const std::exception&) {
    Reset();
    return false;
  }
}

bool TPDFDocument::Open() { return OpenDocument(true); }

bool TPDFDocument::OpenDocument(bool repair) {
  if (!CheckHeader()) {
    return false;
  }
  if (!ReadXRef() && !(repair && RepairXRef())) {
    return false;
  }
  if (open_password != kNoPassword) {
    SetPassword(open_password);
    DecryptDocument();
  }
  no_pages_ = false;
  locked_ = false;
  TPDFDictionary* pages = FindPages();
  if (pages == nullptr && repair && !table_.Repaired() &&
      (EncryptionStatus() == 0 || security_.PasswordAccepted())) {
    // Cross-reference data that leads to no page tree is itself the likelier fault.
    if (RepairXRef()) {
      if (open_password != kNoPassword) {
        SetPassword(open_password);
        DecryptDocument();
      }
      pages = FindPages();
    }
  }
  if (pages == nullptr) {
    no_pages_ = true;
    // A protected file whose catalog lives in an (encrypted) object stream cannot show its
    // page tree without a password: say so, rather than call the file damaged.
    locked_ = EncryptionStatus() != 0;
    return false;
  }
  if (table_.Repaired() && !PageTreeComplete(pages)) {
    return false;  // pages lost with the damage: a copy would silently lack them
  }
  MakePageTree(pages);
  CheckLinearization();
  if (EncryptionStatus() == 0 || security_.PasswordAccepted()) {
    LoadObjectStreams();
  }
  if (decode_budget_.Exhausted()) {
    NoteDecodeLimit();
  }
  return limit_reason_.empty();
}

bool TPDFDocument::PageTreeComplete(TPDFDictionary* pages) {
  // Every node the tree names must be there. Each object is visited once (explicit stack),
  // so the walk is bounded by the objects of the document.
  std::vector<TPDFDictionary*> pending{pages};
  std::unordered_set<const TPDFDictionary*> visited;
  while (!pending.empty()) {
    TPDFDictionary* node = pending.back();
    pending.pop_back();
    if (!visited.insert(node).second) {
      continue;
    }
    TPDFObject* kids_value = node->GetValue("Kids", true);
    const auto* kids = kids_value != nullptr ? kids_value->As<TPDFArray>() : nullptr;
    if (kids == nullptr) {
      continue;  // a page
    }
    for (std::size_t i = 0; i < kids->Count(); ++i) {
      TPDFObject* kid = kids->GetResolved(i);
      auto* dict = kid != nullptr ? kid->As<TPDFDictionary>() : nullptr;
      if (dict == nullptr) {
        return false;
      }
      pending.push_back(dict);
    }
  }
  return true;
}

bool TPDFDocument::CheckHeader() {
  const std::string_view head = std::string_view(file_text_).substr(0, 1024);
  std::string_view version_text;
  const std::size_t pdf = head.find("%PDF-");
  if (pdf != std::string_view::npos) {
    version_text = head.substr(pdf + 5, 10);
  } else {
    const std::size_t ps = head.find("%!PS-Adobe-");
    if (ps == std::string_view::npos) {
      return false;
    }
    const std::string_view after = head.substr(ps + 11, 20);
    const std::size_t marker = after.find("PDF-");
    if (marker == std::string_view::npos) {
      return false;
    }
    version_text = after.substr(marker + 4, 10);
  }
  std::size_t run = 0;
  while (run < version_text.size() && IsNumberByte(version_text[run])) {
    ++run;
  }
  const std::string_view version = version_text.substr(0, run);
  if (std::count(version.begin(), version.end(), '.') > 1) {
    return false;
  }
  version_ = std::string(version);
  return true;
}

bool TPDFDocument::ReadXRef() {
  TPDFXRefReader reader(file_text_);
  reader.OnEntry = [this](std::int32_t n, std::int64_t second, std::int32_t third, char kind) {
    table_.OnEntry(n, second, third, kind);
  };
  reader.OnTrailer = [this](std::string_view text) { OnTrailer(text); };
  reader.OnSection = [this](std::int64_t value) { table_.OnSection(value); };
  reader.decode_budget = &decode_budget_;
  trailer_ = nullptr;
  table_.BeginRead();
  bool ok = reader.ReadSection(reader.FindStartXRef());
  if (decode_budget_.Exhausted()) {
    NoteDecodeLimit();
  }
  if (!limit_reason_.empty()) {
    ok = false;
  }
  if (trailer_ == nullptr) {
    trailer_ = store_.NewDictionary();
  }
  table_.BuildObjectList();
  return ok;
}

bool TPDFDocument::RepairXRef() { return table_.Repair(); }

void TPDFDocument::TrailerChanged() { security_.MarkUnread(); }

void TPDFDocument::NoteLimit(std::string reason) {
  if (limit_reason_.empty()) {
    limit_reason_ = std::move(reason);
  }
}

void TPDFDocument::OnTrailer(std::string_view text) {
  if (trailer_ != nullptr) {
    return;  // only the newest trailer counts
  }
  auto* dict = store_.ParseObject(text)->As<TPDFDictionary>();
  if (dict == nullptr) {
    return;
  }
  for (const char* key : {"Prev", "Type", "W", "Index", "Length", "Filter"}) {
    dict->RemoveKey(key);
  }
  trailer_ = dict;
}

TPDFObject* TPDFDocument::ResolveNumber(std::int32_t number) {
  TPDFIndObj* record = FindObject(number);
  return record != nullptr ? LoadRecord(*record) : nullptr;
}

TPDFObject* TPDFDocument::LoadRecord(TPDFIndObj& record) {
  if (record.loaded) {
    return record.value;
  }
  if (load_depth_ >= kMaxLoadDepth) {
    return nullptr;  // too deep a chain of loads: treated as unresolvable
  }
  DepthGuard guard(load_depth_);
  return record.LoadedValue();
}

void TPDFDocument::DecryptObjectStream(TPDFIndObj& stream_record) {
  if (EncryptionStatus() == 1 && security_.PasswordAccepted()) {
    security_.RecheckAcceptedPassword();
    stream_record.DecryptOnDemand();
  }
}

std::string TPDFDocument::DecodeStream(const TPDFStream& stream) {
  bool over_limit = false;
  std::string data = stream.Decoded(decode_budget_.Remaining(), over_limit);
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
  const std::size_t mib = decode_budget_.Total() >> 20;
  limit_reason_ = "the file's compressed data expand to more than " + std::to_string(mib) +
                  " MB, the most a file of this size may need";
}

void TPDFDocument::LoadObjectStreams() {
  // Each object stream is decoded once, when its first member is loaded, and the others
  // follow with it.
  const auto& records = table_.Records();
  for (std::size_t i = 0; i < records.size() && limit_reason_.empty(); ++i) {
    TPDFIndObj& record = *records[i];
    if (record.compressed && !record.loaded) {
      ResolveNumber(record.number);
    }
  }
  table_.DropMissingMembers();
}

void TPDFDocument::CheckLinearization() {
  const std::string_view head = std::string_view(file_text_).substr(0, 1024);
  if (head.find("/Linearized") == std::string_view::npos) {
    return;
  }
  const std::size_t obj = head.find(" obj");
  if (obj == std::string_view::npos) {
    return;
  }
  // Step back over the generation, one separating byte and the object number. Without
  // two numbers there, the file is treated as not linearised.
  std::size_t i = obj;
  std::size_t gen_end = i;
  while (i > 0 && head[i - 1] >= '0' && head[i - 1] <= '9') {
    --i;
  }
  if (i == gen_end || i == 0) {
    return;
  }
  --i;  // the separator
  const std::size_t num_end = i;
  while (i > 0 && head[i - 1] >= '0' && head[i - 1] <= '9') {
    --i;
  }
  if (i == num_end) {
    return;
  }
  const std::int32_t number = TextToIntDef(head.substr(i, num_end - i), -1);
  if (number < 0 || FindObject(number) == nullptr) {
    return;
  }
  auto* dict =
      ResolveNumber(number) != nullptr ? ResolveNumber(number)->As<TPDFDictionary>() : nullptr;
  if (dict != nullptr && dict->IndexOfKey("Linearized") >= 0) {
    dict->ClearPairs();  // a saved file must no longer claim to be linearised
  }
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
    return SaveToStream(sink) && sink.ok() && file.Commit(true);
  } catch (const std::exception&) {
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Lookups and changes

TPDFDictionary* TPDFDocument::GetRoot() {
  TPDFObject* root = trailer_->GetValue("Root", true);
  if (auto* dict = root != nullptr ? root->As<TPDFDictionary>() : nullptr) {
    return dict;
  }
  TPDFDictionary* fresh = store_.NewDictionary();
  trailer_->SetValue("Root", AddIndirectRef(fresh));
  return fresh;
}

TPDFDictionary* TPDFDocument::FindPages() {
  TPDFObject* root_value = trailer_->GetValue("Root", true);
  auto* root = root_value != nullptr ? root_value->As<TPDFDictionary>() : nullptr;
  TPDFObject* pages = root != nullptr ? root->GetValue("Pages", true) : nullptr;
  return pages != nullptr ? pages->As<TPDFDictionary>() : nullptr;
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
    if (EncryptionStatus() != 1 || !security_.PasswordAccepted()) {
      return {};  // still protected: the values cannot be read
    }
    security_.RecheckAcceptedPassword();
    TPDFObject* entry = trailer_->GetValue("Info", false);
    const auto* ref = entry != nullptr ? entry->As<TPDFIndRef>() : nullptr;
    if (ref == nullptr) {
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
    std::string text =
        stream->DecodedPrefix(std::min(decode_budget_.Remaining(), kInfoTextLimit), cut);
    decode_budget_.Spend(text.size());
    return text;
  }
  return {};
}

void TPDFDocument::SetInfoText(std::string_view key, std::string_view text) {
  if (EncryptionStatus() != 0) {
    return;
  }
  TPDFDictionary* info = GetInfo();
  if (text.empty()) {
    info->RemoveKey(key);
    return;
  }
  TPDFObject* existing = info->GetValue(key, true);
  if (auto* string = existing != nullptr ? existing->As<TPDFString>() : nullptr) {
    string->SetValue(std::string(text));
    return;
  }
  if (auto* stream = existing != nullptr ? existing->As<TPDFStream>() : nullptr) {
    stream->SetData("");  // an indirect stream would otherwise still be written with the old text
  }
  info->SetValue(key, store_.NewString(std::string(text), false));
}

void TPDFDocument::RaiseVersion(std::string_view version) {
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
  TPDFDictionary* root = store_.NewDictionary();
  TPDFDictionary* page = store_.NewDictionary();
  TPDFDictionary* resources = store_.NewDictionary();
  TPDFIndRef* root_ref = AddIndirectRef(root);
  page->SetValue("Type", store_.SharedName("Page"));
  page->SetValue("Parent", root_ref);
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
  ids->Add(store_.NewString(id, true));
  ids->Add(store_.NewString(id, true));
  trailer_->SetValue("ID", ids);
  MakePageTree(root);
}

}  // namespace kelvorn
