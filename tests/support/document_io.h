// Saving a document to memory inside a test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/tarvel_memory_stream.h"
#include "pdf/pdf_document.h"

namespace kelvorn::testing {

inline std::string SaveToMemory(TPDFDocument& doc) {
  TTarvelMemoryStream stream;
  EXPECT_TRUE(doc.SaveToStream(stream));
  return stream.TakeData();
}

}  // namespace kelvorn::testing
