/*
 * Turns a TDocumentInfo into the --info report, either as a block of text lines or as one JSON
 * object. Both forms start from the path, escaped when it is not UTF-8, and stop after the reason
 * when the file could not be read. protection.status sets the layout: 0 is unprotected, 2 is
 * protected in a form that is not supported, and in JSON only status 1 counts as supported.
 */
#include "cli/info_report.h"

#include "base/text_encoding.h"
#include "cli/json_text.h"
#include "engine/run_messages.h"

namespace kelvorn {

std::string InfoText(const TDocumentInfo& info) {
  // Paths are file-system bytes: a name that is not UTF-8 is shown escaped.
  const std::string path = EscapeNonUtf8(info.path);
  // A file that could not be read gives a single line: the failed status word, the path and the
  // reason.
  if (!info.read) {
    return std::string(kStatusFailed) + " " + path + ": " + EscapeNonUtf8(info.reason) + "\n";
  }
  const TProtectionDescription& protection = info.protection;
  std::string text = path + "\n";
  text += "  PDF version: " + info.version + "\n";
  text += "  Pages: " + std::to_string(info.pages) + "\n";
  if (protection.status == 0) {
    text += "  Protected: no\n";
  } else {
    text += std::string("  Protected: yes") +
            (protection.status == 2 ? ", in a form this program does not support" : "") + "\n";
    text +=
        "    Filter: " + (protection.filter.empty() ? std::string("(none)") : protection.filter) +
        "\n";
    text +=
        "    V: " + std::to_string(protection.v) + ", R: " + std::to_string(protection.r) + "\n";
    text += "    Key length: " + std::to_string(protection.key_bits) + " bits\n";
    text += "    Method: " +
            (protection.method.empty() ? std::string("(unknown)") : protection.method) + "\n";
  }
  // The permission names are joined with ", ". An unprotected file shows "all" whatever the list
  // holds, and a protected file with an empty list shows "none".
  std::string names;
  for (const std::string& name : protection.permissions) {
    names += (names.empty() ? "" : ", ") + name;
  }
  if (protection.status == 0) {
    names = "all (the file is not protected)";
  }
  text += "  Permissions: " + (names.empty() ? std::string("none") : names) + "\n";
  // Readability is checked first, so information that is encrypted is reported as encrypted and
  // not as "none".
  if (!protection.readable) {
    text += "  Document information: encrypted (the open password is needed)\n";
  } else if (info.information.empty()) {
    text += "  Document information: none\n";
  } else {
    text += "  Document information:\n";
    for (const auto& [key, value] : info.information) {
      // Keys and values are appended as they are; unlike the path and the reason, they are not
      // escaped here.
      text.append("    ").append(key).append(": ").append(value).append("\n");
    }
  }
  return text;
}

std::string InfoJson(const TDocumentInfo& info) {
  TJsonObject object;
  // A failed object carries only the file, the status and the reason.
  object.Add("file", EscapeNonUtf8(info.path)).Add("status", info.read ? "read" : "failed");
  if (!info.read) {
    return object.Add("reason", EscapeNonUtf8(info.reason)).Text();
  }
  const TProtectionDescription& protection = info.protection;
  object.Add("version", info.version)
      .Add("pages", info.pages)
      .Add("protected", protection.status != 0);
  // The encryption sub-object appears only for a protected file.
  if (protection.status != 0) {
    TJsonObject encryption;
    encryption.Add("supported", protection.status == 1)
        .Add("filter", protection.filter)
        .Add("v", protection.v)
        .Add("r", protection.r)
        .Add("key_bits", protection.key_bits)
        .Add("method", protection.method);
    object.Add("encryption", encryption);
  }
  // Unlike the text form, the list is written as given, with no "all" for an unprotected file.
  object.Add("permissions", protection.permissions);
  TJsonObject information;
  for (const auto& [key, value] : info.information) {
    information.Add(key, value);
  }
  // information_readable tells an empty object that comes from encryption apart from one that
  // comes from having no entries.
  object.Add("information_readable", protection.readable).Add("information", information);
  return object.Text();
}

}  // namespace kelvorn
