// How a document is protected, as the engine reads it: the facade's encryption status, and
// from the Encrypt dictionary itself (so that forms the handler does not support are
// described too) its filter, V, R, key length, method and the permissions its P grants.
#pragma once

#include <string>
#include <vector>

namespace kelvorn {

class TPDFDocument;

struct TProtectionDescription {
  int status = 0;  // the facade's encryption status: 0 none, 1 supported, 2 unsupported
  std::string filter;
  int v = 0;
  int r = 0;
  int key_bits = 0;
  std::string method;                    // "RC4", "AES-128", ...; empty when unknown
  std::vector<std::string> permissions;  // by the permission table's names; every one when
                                         // the document is not protected
  // Whether its strings can be read: not protected, or opened by the empty user password
  // (which the engine tries on every load).
  bool readable = true;
};

// The description of document, whose encryption status is status.
TProtectionDescription DescribeProtection(TPDFDocument& document, int status);

}  // namespace kelvorn
