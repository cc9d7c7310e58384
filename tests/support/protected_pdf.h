// A sample document protected by the engine itself. Header-only, so that only the tests that
// include it need the engine library.
#pragma once

#include <stdexcept>
#include <string>

#include "engine/tarvel.h"
#include "support/sample_pdfs.h"

namespace kelvorn::testing {

// A one-page sample protected at RC4 128-bit with the passwords "user" and "owner" and nothing
// allowed: no password is needed to see that it is protected.
inline std::string ProtectedPdf() {
  TTarvel facade;
  if (facade.LoadFromBytes(GoodPdf(1)) != 1 ||
      facade.Encrypt("owner", "user", 1, TTarvel::EncodePermissions(0, 0, 0, 0, 0, 0, 0, 0)) != 1) {
    throw std::runtime_error("could not make a protected sample");
  }
  return facade.SaveToBytes();
}

}  // namespace kelvorn::testing
