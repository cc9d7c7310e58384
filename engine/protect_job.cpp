#include "engine/protect_job.h"

#include "base/pdf_doc_encoding.h"
#include "base/tarvel_wide_file_stream.h"
#include "base/text_encoding.h"
#include "engine/tarvel.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page_tree.h"

namespace kelvorn {
namespace {

constexpr std::string_view kAlreadyProtected = "the file is already protected";

// The loader turns an object whose text is damaged (a wrong header, no "obj") into null, so
// a null value passes only when the text really says "n g obj null".
bool WrittenAsNull(TPDFIndObj& record) {
  std::string scratch;
  std::string_view text = record.GetText(scratch);
  const std::size_t keyword = text.find("obj");
  if (keyword == std::string_view::npos) {
    return false;
  }
  text.remove_prefix(keyword + 3);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' ||
                           text.front() == '\r' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  return text.starts_with("null");
}

}  // namespace

std::u16string TrimText(std::u16string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && text[begin] <= 32) {
    ++begin;
  }
  while (end > begin && text[end - 1] <= 32) {
    --end;
  }
  return std::u16string(text.substr(begin, end - begin));
}

bool PasswordToBytes(std::u16string_view password, std::string& bytes) {
  bytes.clear();
  for (const char16_t unit : password) {
    const int byte = PdfDocByteOf(unit);
    if (byte < 0) {
      bytes.clear();
      return false;
    }
    bytes += static_cast<char>(byte);
  }
  return true;
}

std::string LoadRefusal(int load_result, std::string_view path_utf8) {
  if (load_result == 2) {
    return "the file has no usable page tree";
  }
  return FileExistsWide(DecodeUtf8OrUtf16(path_utf8))
             ? "the file is not a PDF file this program can read"
             : "the file does not exist";
}

std::string_view CheckPasswords(const TPasswordEntry& user, const TPasswordEntry& owner,
                                TProtectOptions& options) {
  options.user_password.clear();
  options.owner_password.clear();
  if (!user.enabled && !owner.enabled) {
    return kMessageNoPassword;
  }
  const std::u16string user_text = user.enabled ? TrimText(user.text) : std::u16string();
  const std::u16string owner_text = owner.enabled ? TrimText(owner.text) : std::u16string();
  if (user.enabled && user_text.empty()) {
    return kMessageNoUserPassword;
  }
  if (owner.enabled && owner_text.empty()) {
    return kMessageNoOwnerPassword;
  }
  if (user.enabled && owner.enabled && user_text == owner_text) {
    return kMessageSamePasswords;
  }
  std::string user_bytes;
  std::string owner_bytes;
  if (!PasswordToBytes(user_text, user_bytes)) {
    return kMessageUserPasswordChars;
  }
  if (!PasswordToBytes(owner_text, owner_bytes)) {
    return kMessageOwnerPasswordChars;
  }
  options.user_password = std::move(user_bytes);
  options.owner_password = std::move(owner_bytes);
  return {};
}

std::int32_t PermissionWordFor(const TPermissionChoice& choice) {
  const auto flag = [](bool on) { return on ? 1 : 0; };
  return TTarvel::EncodePermissions(flag(choice.print), flag(choice.copy), flag(choice.change),
                                    flag(choice.annotate), flag(choice.fill_forms),
                                    flag(choice.accessibility), flag(choice.assemble),
                                    flag(choice.print && choice.print_high));
}

std::u16string FileNameOf(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string OutputPathFor(std::u16string_view output_folder, std::u16string_view input_path,
                             TOutputNaming naming, std::u16string_view suffix) {
  const std::u16string name = FileNameOf(input_path);
  std::u16string out(output_folder);
  out += u'/';
  if (naming == TOutputNaming::kKeepOriginal) {
    return out + name;
  }
  const std::size_t dot = name.rfind(u'.');
  out += dot == std::u16string::npos ? name : name.substr(0, dot);
  out += TrimText(suffix);
  out += u".pdf";
  return out;
}

TAdmission AdmitFile(std::string_view path_utf8) {
  TAdmission admission;
  try {
    TTarvel facade;
    const int loaded = facade.LoadFromFile(path_utf8);
    if (loaded != 1) {
      admission.reason = LoadRefusal(loaded, path_utf8);
      return admission;
    }
    if (facade.EncryptionStatus() != 0) {
      admission.reason = kAlreadyProtected;
      return admission;
    }
    admission.page_count = facade.PageCount();
    admission.admitted = true;
  } catch (const std::exception& error) {
    admission.reason = error.what();
  }
  return admission;
}

TProtectOutcome ProtectFile(std::string_view input_utf8, std::string_view output_utf8,
                            const TProtectOptions& options) {
  TProtectOutcome outcome;
  try {
    TTarvel facade;
    const int loaded = facade.LoadFromFile(input_utf8);
    if (loaded != 1) {
      outcome.reason = LoadRefusal(loaded, input_utf8);
      return outcome;
    }
    outcome.page_count = facade.PageCount();
    if (facade.EncryptionStatus() != 0) {
      outcome.reason = kAlreadyProtected;
      return outcome;
    }
    facade.SetInformation(5, kCreatorText);
    facade.SetInformation(6, kProducerText);
    if (facade.Encrypt(options.owner_password, options.user_password, options.strength,
                       options.permission_word) != 1) {
      outcome.reason = "protection failed (code " + std::to_string(facade.LastErrorCode()) + ")";
      return outcome;
    }
    if (facade.SaveToFile(output_utf8) != 1) {
      outcome.reason = "the output could not be written";
      return outcome;
    }
    outcome.succeeded = true;
  } catch (const std::exception& error) {
    outcome.reason = error.what();
  }
  return outcome;
}

std::string VerifyProtectedFile(std::string_view path_utf8, const TProtectOptions& options,
                                int expected_pages) {
  std::string bytes;
  try {
    TTarvelWideFileStream file(DecodeUtf8OrUtf16(path_utf8), TTarvelWideFileStream::kLoadMode);
    const std::int64_t size = file.Size();
    if (size < 0) {
      return "the output cannot be read";
    }
    bytes.resize(static_cast<std::size_t>(size));
    if (file.Read(bytes.data(), bytes.size()) != bytes.size()) {
      return "the output cannot be read";
    }
  } catch (const std::exception&) {
    return "the output cannot be read";
  }
  std::string reason = VerifyProtectedBytes(bytes, options.user_password, expected_pages);
  if (!reason.empty()) {
    return "with the user password: " + reason;
  }
  if (!options.owner_password.empty()) {
    reason = VerifyProtectedBytes(bytes, options.owner_password, expected_pages);
    if (!reason.empty()) {
      return "with the owner password: " + reason;
    }
  }
  return {};
}

std::string VerifyProtectedBytes(const std::string& bytes, std::string_view password,
                                 int expected_pages) {
  try {
    TPDFDocument document;
    document.open_password = std::string(password);
    if (!document.LoadFromBytes(bytes)) {
      return "the output does not open";
    }
    // A password that opened the document has removed its protection in memory.
    if (document.EncryptionStatus() != 0) {
      return "the password is not accepted by the output";
    }
    for (const auto& record : document.Objects()) {
      TPDFObject* value = record->LoadedValue();
      if (value == nullptr || (value->Kind() == TPDFKind::Null && !WrittenAsNull(*record))) {
        return "object " + std::to_string(record->number) + " does not parse";
      }
      if (auto* stream = value->As<TPDFStream>()) {
        stream->Decoded();
      }
    }
    if (document.PageTree().PageCount() != expected_pages) {
      return "the output's page count differs from the input's";
    }
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

}  // namespace kelvorn
