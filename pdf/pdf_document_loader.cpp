#include "pdf/pdf_document_loader.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/number_text.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_xref_reader.h"

namespace kelvorn {
namespace {

bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

bool TPDFDocumentLoader::Load(std::string file_text) {
  TPDFDocument& doc = document_;
  try {
    doc.Reset();
    doc.file_size_ = static_cast<std::int64_t>(file_text.size());
    doc.file_text_ = std::move(file_text);
    doc.decode_budget_.Reset(doc.file_text_.size());
    bool ok = Open(false);
    if (!ok) {
      // One retry for junk in front of the header, with offsets counted from the header.
      const std::size_t header = doc.file_text_.find("%PDF-");
      if (header != std::string::npos && header > 0) {
        std::string cut = doc.file_text_.substr(header);
        const std::int64_t size = doc.file_size_;
        const std::string reason = doc.limit_reason_;
        doc.Reset();
        doc.file_size_ = size;
        doc.file_text_ = std::move(cut);
        doc.decode_budget_.Reset(doc.file_text_.size());
        ok = Open(false);
        if (doc.limit_reason_.empty()) {
          doc.limit_reason_ = reason;
        }
      }
    }
    if (!ok && !doc.locked_ && doc.allow_repair) {
      // Then a repair, which needs no offsets (from the header on, when it was cut).
      std::string text = std::move(doc.file_text_);
      const std::int64_t size = doc.file_size_;
      const std::string reason = doc.limit_reason_;
      doc.Reset();
      doc.file_size_ = size;
      doc.file_text_ = std::move(text);
      doc.decode_budget_.Reset(doc.file_text_.size());
      ok = Open(true);
      if (doc.limit_reason_.empty()) {
        doc.limit_reason_ = reason;
      }
    }
    if (!ok) {
      const bool no_pages = doc.no_pages_;
      const bool locked = doc.locked_;
      const std::string reason = doc.limit_reason_;
      doc.Reset();
      doc.no_pages_ = no_pages;
      doc.locked_ = locked;
      doc.limit_reason_ = reason;
      return false;
    }
    return true;
  } catch (const std::exception&) {
    doc.Reset();
    return false;
  }
}

bool TPDFDocumentLoader::Open(bool repair) {
  TPDFDocument& doc = document_;
  if (!CheckHeader()) {
    return false;
  }
  if (!ReadXRef() && !(repair && doc.RepairXRef())) {
    return false;
  }
  if (doc.open_password != TPDFDocument::kNoPassword) {
    doc.SetPassword(doc.open_password);
    doc.DecryptDocument();
  }
  doc.no_pages_ = false;
  doc.locked_ = false;
  TPDFDictionary* pages = FindPages();
  if (pages == nullptr && repair && !doc.table_.Repaired() &&
      (doc.EncryptionStatus() == 0 || doc.security_.PasswordAccepted())) {
    // Cross-reference data that leads to no page tree is itself the likelier fault.
    if (doc.RepairXRef()) {
      if (doc.open_password != TPDFDocument::kNoPassword) {
        doc.SetPassword(doc.open_password);
        doc.DecryptDocument();
      }
      pages = FindPages();
    }
  }
  if (pages == nullptr) {
    doc.no_pages_ = true;
    // A protected file whose catalog lives in an (encrypted) object stream cannot show its
    // page tree without a password: say so, rather than call the file damaged.
    doc.locked_ = doc.EncryptionStatus() != 0;
    return false;
  }
  if (doc.table_.Repaired() && !PageTreeComplete(pages)) {
    return false;  // pages lost with the damage: a copy would silently lack them
  }
  doc.MakePageTree(pages);
  CheckLinearization();
  if (doc.EncryptionStatus() == 0 || doc.security_.PasswordAccepted()) {
    LoadObjectStreams();
  }
  if (doc.decode_budget_.Exhausted()) {
    doc.NoteDecodeLimit();
  }
  return doc.limit_reason_.empty();
}

bool TPDFDocumentLoader::CheckHeader() {
  TPDFDocument& doc = document_;
  const std::string_view head = std::string_view(doc.file_text_).substr(0, 1024);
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
  doc.version_ = std::string(version);
  return true;
}

bool TPDFDocumentLoader::ReadXRef() {
  TPDFDocument& doc = document_;
  TPDFXRefReader reader(doc.file_text_);
  reader.OnEntry = [&doc](std::int32_t n, std::int64_t second, std::int32_t third, char kind) {
    doc.table_.OnEntry(n, second, third, kind);
  };
  reader.OnTrailer = [this](std::string_view text) { OnTrailer(text); };
  reader.OnSection = [&doc](std::int64_t value) { doc.table_.OnSection(value); };
  reader.decode_budget = &doc.decode_budget_;
  doc.trailer_ = nullptr;
  doc.table_.BeginRead();
  bool ok = reader.ReadSection(reader.FindStartXRef());
  if (doc.decode_budget_.Exhausted()) {
    doc.NoteDecodeLimit();
  }
  if (!doc.limit_reason_.empty()) {
    ok = false;
  }
  if (doc.trailer_ == nullptr) {
    doc.trailer_ = doc.store_.NewDictionary();
  }
  doc.table_.BuildObjectList();
  return ok;
}

void TPDFDocumentLoader::OnTrailer(std::string_view text) {
  TPDFDocument& doc = document_;
  if (doc.trailer_ != nullptr) {
    return;  // only the newest trailer counts
  }
  auto* dict = doc.store_.ParseObject(text)->As<TPDFDictionary>();
  if (dict == nullptr) {
    return;
  }
  for (const char* key : {"Prev", "Type", "W", "Index", "Length", "Filter"}) {
    dict->RemoveKey(key);
  }
  doc.trailer_ = dict;
}

TPDFDictionary* TPDFDocumentLoader::FindPages() {
  TPDFDocument& doc = document_;
  TPDFObject* root_value = doc.trailer_->GetValue("Root", true);
  auto* root = root_value != nullptr ? root_value->As<TPDFDictionary>() : nullptr;
  TPDFObject* pages = root != nullptr ? root->GetValue("Pages", true) : nullptr;
  return pages != nullptr ? pages->As<TPDFDictionary>() : nullptr;
}

bool TPDFDocumentLoader::PageTreeComplete(TPDFDictionary* pages) {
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

void TPDFDocumentLoader::CheckLinearization() {
  TPDFDocument& doc = document_;
  const std::string_view head = std::string_view(doc.file_text_).substr(0, 1024);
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
  if (number < 0 || doc.FindObject(number) == nullptr) {
    return;
  }
  auto* dict = doc.ResolveNumber(number) != nullptr
                   ? doc.ResolveNumber(number)->As<TPDFDictionary>()
                   : nullptr;
  if (dict != nullptr && dict->IndexOfKey("Linearized") >= 0) {
    dict->ClearPairs();  // a saved file must no longer claim to be linearised
  }
}

void TPDFDocumentLoader::LoadObjectStreams() {
  TPDFDocument& doc = document_;
  // Each object stream is decoded once, when its first member is loaded, and the others
  // follow with it.
  const auto& records = doc.table_.Records();
  for (std::size_t i = 0; i < records.size() && doc.limit_reason_.empty(); ++i) {
    TPDFIndObj& record = *records[i];
    if (record.compressed && !record.loaded) {
      doc.ResolveNumber(record.number);
    }
  }
  doc.table_.DropMissingMembers();
}

}  // namespace kelvorn
