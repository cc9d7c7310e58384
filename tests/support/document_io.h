// Saving a document to memory inside a test, and the protection of a level.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/tarvel_memory_stream.h"
#include "pdf/pdf_document.h"
#include "security/pdf_protection_profile.h"

namespace kelvorn::testing {

inline std::string SaveToMemory(TPDFDocument& doc) {
  TTarvelMemoryStream stream;
  EXPECT_TRUE(doc.SaveToStream(stream));
  return stream.TakeData();
}

// The protection of one of the application's levels (0 RC4 40-bit, 1 RC4 128-bit, 2 AES).
inline TPDFProtectionProfile Level(int level) {
  const std::optional<TPDFProtectionProfile> profile = TPDFProtectionProfile::ForLevel(level);
  EXPECT_TRUE(profile.has_value()) << level;
  return profile.value_or(*TPDFProtectionProfile::ForLevel(0));
}

}  // namespace kelvorn::testing
