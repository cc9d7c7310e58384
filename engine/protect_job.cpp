#include "engine/protect_job.h"

#include "base/pdf_doc_encoding.h"
#include "base/tarvel_wide_file_stream.h"
#include "base/text_encoding.h"
#include "engine/tarvel.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page_tree.h"

namespace kelvorn {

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
    if (loaded == 2) {
      admission.reason = "the file has no usable page tree";
      return admission;
    }
    if (loaded != 1) {
      admission.reason = FileExistsWide(DecodeUtf8OrUtf16(path_utf8))
                             ? "the file is not a PDF file this program can read"
                             : "the file does not exist";
      return admission;
    }
    if (facade.EncryptionStatus() != 0) {
      admission.reason = "the file is already protected";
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
      outcome.reason = loaded == 2 ? "the file has no usable page tree"
                                   : "the file could not be loaded";
      return outcome;
    }
    outcome.page_count = facade.PageCount();
    if (facade.EncryptionStatus() != 0) {
      outcome.reason = "the file is already protected";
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
      if (value == nullptr) {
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
