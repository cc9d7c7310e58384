// --info: what a PDF file is, as the engine reads it: PDF version, page count, whether and
// how it is protected (filter, V, R, key length, method), the permissions it grants by name,
// and its document information entries.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvorn {

struct TDocumentInfo {
  std::string path;
  bool read = false;
  std::string reason;  // why it could not be read
  std::string version;
  int pages = 0;
  int protection = 0;  // the facade's encryption status: 0 none, 1 supported, 2 unsupported
  std::string filter;
  int v = 0;
  int r = 0;
  int key_bits = 0;
  std::string method;                    // "RC4", "AES-128", ...
  std::vector<std::string> permissions;  // by name; every one when not protected
  // False when the file is protected with a user password this program does not know: its
  // information strings are encrypted.
  bool information_readable = true;
  std::vector<std::pair<std::string, std::string>> information;  // key, UTF-8 text; set ones
};

TDocumentInfo ReadDocumentInfo(const std::string& path);

// A block of indented lines headed by the path.
std::string InfoText(const TDocumentInfo& info);
// One JSON object.
std::string InfoJson(const TDocumentInfo& info);

}  // namespace kelvorn
