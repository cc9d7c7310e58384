// What a PDF file is, as the engine reads it (kelvorn-encrypt --info): PDF version, page
// count, how it is protected, and its document information entries.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/protection_description.h"

namespace kelvorn {

struct TDocumentInfo {
  std::string path;  // file-system bytes
  bool read = false;
  std::string reason;  // why it could not be read
  std::string version;
  int pages = 0;
  TProtectionDescription protection;
  // The information entries that are set (key, UTF-8 text), in the order they are shown;
  // none when the protection keeps them unreadable. A value is shown up to 4 KB, then
  // marked " [cut]".
  std::vector<std::pair<std::string, std::string>> information;
};

// Reads the file at its file-system path, as a run takes it.
TDocumentInfo ReadDocumentInfo(const std::string& path);

}  // namespace kelvorn
