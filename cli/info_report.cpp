#include "cli/info_report.h"

#include <exception>
#include <utility>

#include "base/tarvel_wide_file_stream.h"
#include "base/text_encoding.h"
#include "cli/json_text.h"
#include "engine/protect_job.h"
#include "engine/run_messages.h"
#include "engine/tarvel.h"
#include "pdf/pdf_document.h"
#include "security/permission_table.h"

namespace kelvorn {
namespace {

// The facade's information indexes, in the order they are shown.
struct TInformationEntry {
  int index;
  const char* key;
};
constexpr TInformationEntry kInformation[] = {
    {2, "Title"},   {1, "Author"},   {3, "Subject"},      {4, "Keywords"},
    {5, "Creator"}, {6, "Producer"}, {7, "CreationDate"}, {8, "ModDate"},
};

// Information values are shown up to this many bytes, then marked as cut: a title may be a
// stream of a gigabyte, and the engine decodes no more than a part of it.
constexpr std::size_t kShownInformation = 4096;

// The value cut to kShownInformation bytes at a UTF-8 character boundary, marked "[cut]".
std::string Shown(std::string value) {
  if (value.size() <= kShownInformation) {
    return value;
  }
  std::size_t end = kShownInformation;
  // Back over continuation bytes (10xxxxxx) to the start of the character cut in two.
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
    --end;
  }
  value.resize(end);
  return value + " [cut]";
}

const TPDFDictionary* DictionaryIn(const TPDFDictionary* dict, std::string_view key) {
  if (dict == nullptr) {
    return nullptr;
  }
  const TPDFObject* value = dict->GetValue(key, true);
  return value != nullptr ? value->As<TPDFDictionary>() : nullptr;
}

std::string NameIn(const TPDFDictionary* dict, std::string_view key) {
  if (dict == nullptr) {
    return {};
  }
  const TPDFObject* value = dict->GetValue(key, true);
  const auto* name = value != nullptr ? value->As<TPDFName>() : nullptr;
  return name != nullptr ? name->Value() : std::string();
}

// The cipher named by a crypt filter's CFM (ISO 32000-1, table 25).
std::string MethodOfCfm(const std::string& cfm) {
  if (cfm == "V2") return "RC4";
  if (cfm == "AESV2") return "AES-128";
  if (cfm == "AESV3") return "AES-256";
  if (cfm == "None" || cfm.empty()) return "none";
  return cfm;
}

// Filter, V, R, key length and method straight from the Encrypt dictionary, so that forms
// the handler does not support are described too.
void DescribeEncryption(TPDFDocument& document, TDocumentInfo& info) {
  const TPDFDictionary* trailer = document.Trailer();
  const TPDFDictionary* encrypt = DictionaryIn(trailer, "Encrypt");
  if (encrypt == nullptr) {
    return;
  }
  info.filter = NameIn(encrypt, "Filter");
  info.v = encrypt->GetInteger("V", 0);
  info.r = encrypt->GetInteger("R", 0);
  const int length = encrypt->GetInteger("Length", 0);
  if (info.v == 1 || info.v == 2 || info.v == 3) {
    info.key_bits = info.v == 1 ? 40 : (length > 0 ? length : 40);
    info.method = "RC4";
  } else if (info.v == 4 || info.v == 5) {
    const TPDFDictionary* stdcf =
        DictionaryIn(DictionaryIn(encrypt, "CF"), NameIn(encrypt, "StmF"));
    info.method = MethodOfCfm(NameIn(stdcf, "CFM"));
    info.key_bits = info.v == 5 ? 256 : 128;
  }
  info.permissions = PermissionNamesOfP(encrypt->GetInteger("P", 0), info.r);
}

}  // namespace

TDocumentInfo ReadDocumentInfo(const std::string& path) {
  TDocumentInfo info;
  info.path = path;
  try {
    // The path is file-system bytes, as the run takes it: a name that is not UTF-8 is read
    // as it is, never converted on the way.
    std::string bytes;
    const TFileRead read = ReadRegularFile(path, bytes);
    if (!read.ok()) {
      info.reason = ReadRefusal(read).text;
      return info;
    }
    TTarvel facade;
    const int loaded = facade.LoadFromBytes(std::move(bytes), path);
    if (loaded != 1) {
      info.reason = LoadedBytesRefusal(loaded, false, facade.LastLoadLimit()).text;
      return info;
    }
    TPDFDocument& document = facade.Document();
    info.read = true;
    info.version = facade.GetInformation(0);
    info.pages = facade.PageCount();
    info.protection = facade.EncryptionStatus();
    if (info.protection == 0) {
      info.permissions = PermissionNamesOfP(-1, 4);
    } else {
      DescribeEncryption(document, info);
      // The engine tries the empty user password on every load; only then are the
      // information strings readable.
      info.information_readable = !document.AcceptedPassword().empty();
    }
    if (info.information_readable) {
      for (const auto& entry : kInformation) {
        std::string value = facade.GetInformation(entry.index);
        if (!value.empty()) {
          info.information.emplace_back(entry.key, Shown(std::move(value)));
        }
      }
    }
  } catch (const std::exception& error) {
    info.read = false;
    info.reason = error.what();
  }
  return info;
}

std::string InfoText(const TDocumentInfo& info) {
  // Paths are file-system bytes: a name that is not UTF-8 is shown escaped.
  const std::string path = EscapeNonUtf8(info.path);
  if (!info.read) {
    return std::string(kStatusFailed) + " " + path + ": " + EscapeNonUtf8(info.reason) + "\n";
  }
  std::string text = path + "\n";
  text += "  PDF version: " + info.version + "\n";
  text += "  Pages: " + std::to_string(info.pages) + "\n";
  if (info.protection == 0) {
    text += "  Protected: no\n";
  } else {
    text += std::string("  Protected: yes") +
            (info.protection == 2 ? ", in a form this program does not support" : "") + "\n";
    text += "    Filter: " + (info.filter.empty() ? std::string("(none)") : info.filter) + "\n";
    text += "    V: " + std::to_string(info.v) + ", R: " + std::to_string(info.r) + "\n";
    text += "    Key length: " + std::to_string(info.key_bits) + " bits\n";
    text += "    Method: " + (info.method.empty() ? std::string("(unknown)") : info.method) + "\n";
  }
  std::string names;
  for (const std::string& name : info.permissions) {
    names += (names.empty() ? "" : ", ") + name;
  }
  if (info.protection == 0) {
    names = "all (the file is not protected)";
  }
  text += "  Permissions: " + (names.empty() ? std::string("none") : names) + "\n";
  if (!info.information_readable) {
    text += "  Document information: encrypted (the open password is needed)\n";
  } else if (info.information.empty()) {
    text += "  Document information: none\n";
  } else {
    text += "  Document information:\n";
    for (const auto& [key, value] : info.information) {
      text += "    " + key + ": " + value + "\n";
    }
  }
  return text;
}

std::string InfoJson(const TDocumentInfo& info) {
  TJsonObject object;
  object.Add("file", EscapeNonUtf8(info.path)).Add("status", info.read ? "read" : "failed");
  if (!info.read) {
    return object.Add("reason", EscapeNonUtf8(info.reason)).Text();
  }
  object.Add("version", info.version)
      .Add("pages", info.pages)
      .Add("protected", info.protection != 0);
  if (info.protection != 0) {
    TJsonObject encryption;
    encryption.Add("supported", info.protection == 1)
        .Add("filter", info.filter)
        .Add("v", info.v)
        .Add("r", info.r)
        .Add("key_bits", info.key_bits)
        .Add("method", info.method);
    object.Add("encryption", encryption);
  }
  object.Add("permissions", info.permissions);
  TJsonObject information;
  for (const auto& [key, value] : info.information) {
    information.Add(key, value);
  }
  object.Add("information_readable", info.information_readable).Add("information", information);
  return object.Text();
}

}  // namespace kelvorn
