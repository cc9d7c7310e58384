/*
 * Owns the open documents through unique_ptr and keeps a raw pointer to the selected one, which
 * every document operation dereferences. A handle is the document's address as an integer, so
 * selecting or removing searches the list for it. New and loaded documents are appended and
 * selected; each operation turns a std::exception into its failure result.
 */
#include "engine/tarvel.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "base/pdf_date.h"
#include "base/tarvel_memory_stream.h"
#include "base/tarvel_wide_file_stream.h"
#include "base/text_encoding.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page_tree.h"
#include "security/pdf_protection_profile.h"
#include "security/standard_security.h"

namespace kelvorn {
namespace {

// The only header versions SetInformation accepts for index 0; any other value leaves the version
// as it is, and the read-back check then returns 0.
constexpr std::string_view kVersions[] = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7"};

std::intptr_t HandleOf(const TPDFDocument* document) {
  return reinterpret_cast<std::intptr_t>(document);
}

// Information values as PDF text strings, from and to the caller's UTF-8.
void SetText(TPDFDocument& document, std::string_view key, std::string_view value) {
  document.SetInfoText(key, EncodeTextString(DecodeUtf8OrUtf16(value), false));
}

}  // namespace

// NewDocument also selects the blank document, so selected_ is set from here on.
TTarvel::TTarvel() {
  // A facade always holds a document; if even the blank one cannot be made, the facade
  // cannot work at all.
  if (NewDocument() == 0) {
    throw std::bad_alloc();
  }
}

// Defined here, where TPDFDocument is complete, because the header only declares it and the
// unique_ptrs must destroy it.
TTarvel::~TTarvel() = default;

void TTarvel::SetRandomSource(TTarvelRandomSource* source) {
  random_ = source;
  for (const auto& document : documents_) {
    document->SetRandomSource(source);
  }
}

std::intptr_t TTarvel::NewDocument() {
  last_error_code_ = 0;
  try {
    auto document = std::make_unique<TPDFDocument>();
    document->SetRandomSource(random_);
    document->SetupBlankDocument();
    SetText(*document, "Producer", kBanner);
    SetText(*document, "Creator", kBanner);
    const std::string now = PdfDateNow();
    document->SetInfoText("CreationDate", now);
    document->SetInfoText("ModDate", now);
    document->PageTree().SelectPage(1);
    selected_ = document.get();
    documents_.push_back(std::move(document));
    return HandleOf(selected_);
  } catch (const std::exception&) {
    return 0;
  }
}

int TTarvel::LoadFromBytes(std::string bytes, std::string_view file_name) {
  try {
    auto document = std::make_unique<TPDFDocument>();
    document->SetRandomSource(random_);
    document->open_password = std::string(TPDFDocument::kNoPassword);
    // Cleared before each load so these fields describe only the latest one, including a load that
    // succeeds.
    last_load_locked_ = false;
    last_load_limit_.clear();
    if (!document->LoadFromBytes(std::move(bytes))) {
      last_load_locked_ = document->Locked();
      last_load_limit_ = document->LimitReason();
      // A failed document is dropped and the selection stays; NoPages decides between 2 and 0.
      return document->NoPages() ? 2 : 0;
    }
    document->source_file_name = DecodeUtf8OrUtf16(file_name);
    selected_ = document.get();
    documents_.push_back(std::move(document));
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

// A missing file returns 0 before last_error_code_ is cleared and without touching the last-load
// fields.
int TTarvel::LoadFromFile(std::string_view file_name) {
  try {
    const std::u16string path = DecodeUtf8OrUtf16(file_name);
    if (!FileExistsWide(path)) {
      return 0;
    }
    last_error_code_ = 0;
    std::string bytes;
    {
      TTarvelWideFileStream file(path, TTarvelWideFileStream::kLoadMode);
      const std::int64_t size = file.Size();
      if (size < 0) {
        return 0;
      }
      bytes.resize(static_cast<std::size_t>(size));
      if (file.Read(bytes.data(), bytes.size()) != bytes.size()) {
        return 0;
      }
    }
    return LoadFromBytes(std::move(bytes), file_name);
  } catch (const std::exception&) {
    return 0;
  }
}

int TTarvel::EncryptionStatus() {
  try {
    return selected_->EncryptionStatus();
  } catch (const std::exception&) {
    return 2;
  }
}

TProtectionDescription TTarvel::DescribeProtection() {
  // Taken outside the try, so that if describing fails the fallback still carries the status;
  // readable is then true only for status 0.
  const int status = EncryptionStatus();
  try {
    return kelvorn::DescribeProtection(*selected_, status);
  } catch (const std::exception&) {
    TProtectionDescription description;
    description.status = status;
    description.readable = status == 0;
    return description;
  }
}

int TTarvel::PageCount() {
  try {
    return selected_->PageTree().PageCount();
  } catch (const std::exception&) {
    return 0;
  }
}

std::int32_t TTarvel::EncodePermissions(int print, int copy, int change, int annotate,
                                        int fill_forms, int accessibility, int assemble,
                                        int print_high) {
  // Qualified because the member of the same name would otherwise be found, as with
  // DescribeProtection above.
  return kelvorn::EncodePermissions(print, copy, change, annotate, fill_forms, accessibility,
                                    assemble, print_high);
}

int TTarvel::Encrypt(std::string_view owner_password, std::string_view user_password, int strength,
                     std::int32_t permission_word) {
  last_error_code_ = 0;
  try {
    // The checks stop at the first refusal, so a protected document reports kErrorAlreadyProtected
    // whatever the strength or permission word.
    if (selected_->EncryptionStatus() != 0) {
      last_error_code_ = kErrorAlreadyProtected;
      return 0;
    }
    // The level becomes the form of protection here, once.
    const std::optional<TPDFProtectionProfile> profile = TPDFProtectionProfile::ForLevel(strength);
    if (!profile) {
      last_error_code_ = kErrorBadStrength;
      return 0;
    }
    if (!PermissionWordCheckByteValid(permission_word)) {
      last_error_code_ = kErrorBadPermissionWord;
      return 0;
    }
    const TPDFAllowFlags flags = AllowFlagsFromPermissionWord(permission_word);
    const std::string old_version = selected_->Version();
    // MinimumPdfVersion is in tens: with needed 16 and version "1.4", number is 14, so the version
    // becomes "1.6"; a "1.7" document is left alone.
    if (const int needed = profile->MinimumPdfVersion(); needed > 0) {
      // The version as tens from its first and third characters (1.4 gives 14); a missing
      // or non-numeric version counts as 0.
      const std::string& version = selected_->Version();
      int number = 0;
      if (version.size() >= 3 && std::isdigit(static_cast<unsigned char>(version[0])) &&
          std::isdigit(static_cast<unsigned char>(version[2]))) {
        number = (version[0] - '0') * 10 + (version[2] - '0');
      }
      if (number < needed) {
        selected_->SetVersion(std::to_string(needed / 10) + "." + std::to_string(needed % 10));
      }
    }
    if (!selected_->SetupEncryption(owner_password, user_password, *profile, flags.allow,
                                    flags.allow_ext)) {
      selected_->SetVersion(old_version);  // a refusal leaves the document as it was
      last_error_code_ = kErrorProtectionFailed;
      return 0;
    }
    return 1;
  } catch (const std::exception&) {
    last_error_code_ = kErrorProtectionFailed;
    return 0;
  }
}

int TTarvel::SetInformation(int index, std::string_view value) {
  last_error_code_ = 0;
  try {
    const std::u16string text = DecodeUtf8OrUtf16(value);
    // A protected document refuses any change, including the version, before anything is written.
    if (selected_->EncryptionStatus() != 0) {
      last_error_code_ = kErrorInformationProtected;
      return 0;
    }
    if (index == 0) {
      const std::string utf8 = EncodeUtf8(text);
      if (std::find(std::begin(kVersions), std::end(kVersions), utf8) != std::end(kVersions)) {
        selected_->SetVersion(utf8);
      }
    } else if (index >= 1 && index <= 6) {
      SetText(*selected_, kInformationKeys[index], value);
    } else {
      // Indices 7 and 8 (CreationDate, ModDate) can be read but not set, so they end here.
      last_error_code_ = kErrorBadInformationIndex;
      return 0;
    }
    // Success means the stored value reads back equal; index 0 with "2.0" is not in kVersions, so
    // the version stays and 0 is returned with no error code.
    return DecodeUtf8OrUtf16(GetInformation(index)) == text ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::string TTarvel::GetInformation(int index) {
  last_error_code_ = 0;
  try {
    if (index == 0) {
      return selected_->Version();
    }
    // Outside 0 to 8 the result is empty with no error code, as it is for a missing entry or an
    // exception.
    if (index < 1 || index > 8) {
      return {};
    }
    return EncodeUtf8(DecodeTextString(selected_->GetInfoText(kInformationKeys[index])));
  } catch (const std::exception&) {
    return {};
  }
}

int TTarvel::SaveToFile(std::string_view file_name) {
  last_error_code_ = 0;
  try {
    const std::u16string path = DecodeUtf8OrUtf16(file_name);
    // ModDate is set before writing and stays changed even when the write fails.
    selected_->SetInfoText("ModDate", PdfDateNow());
    return selected_->SaveToFile(path) ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::string TTarvel::SaveToBytes() {
  try {
    selected_->SetInfoText("ModDate", PdfDateNow());
    // Room for the whole output at once: it is about the size of the input plus the
    // encryption's padding, and growing by doubling would hold it twice for a moment.
    std::string buffer;
    // For a FileSize of 3,000,000 this reserves 3,000,000 + 1,048,576 bytes; a negative size
    // counts as 0.
    buffer.reserve(static_cast<std::size_t>(std::max<std::int64_t>(selected_->FileSize(), 0)) +
                   (std::size_t{1} << 20));
    TTarvelMemoryStream stream(std::move(buffer));
    if (!selected_->SaveToStream(stream)) {
      return {};
    }
    return stream.TakeData();
  } catch (const std::exception&) {
    return {};
  }
}

std::intptr_t TTarvel::SelectedDocument() const { return HandleOf(selected_); }

// An unknown handle returns 0 and keeps the current selection.
int TTarvel::SelectDocument(std::intptr_t handle) {
  for (const auto& document : documents_) {
    if (HandleOf(document.get()) == handle) {
      selected_ = document.get();
      return 1;
    }
  }
  return 0;
}

int TTarvel::RemoveDocument(std::intptr_t handle) {
  auto it = std::find_if(documents_.begin(), documents_.end(),
                         [&](const auto& document) { return HandleOf(document.get()) == handle; });
  if (it == documents_.end()) {
    return 0;
  }
  std::size_t position = static_cast<std::size_t>(it - documents_.begin());
  // Removing the only document first adds a blank one, so the list never empties; if that fails
  // the document is kept and 0 is returned.
  if (documents_.size() == 1) {
    if (NewDocument() == 0) {
      return 0;
    }
    position = 0;  // the new document was appended behind it
  }
  // The list now holds at least two documents, so index 1 exists. The selection moves to the left
  // neighbour, or to index 1 when the removed one is first: removing A or C from [A, B, C] selects
  // B.
  if (documents_[position].get() == selected_) {
    const std::size_t next = position > 0 ? position - 1 : 1;
    selected_ = documents_[next].get();
  }
  documents_.erase(documents_.begin() + static_cast<std::ptrdiff_t>(position));
  return 1;
}

}  // namespace kelvorn
