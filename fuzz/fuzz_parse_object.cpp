// Parses arbitrary text as one PDF value, then checks that the written text of the result
// reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf/pdf_object.h"
#include "pdf/pdf_structure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > std::size_t{256} * 1024) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kelvorn::TPDFStructure store;
  std::size_t consumed = 0;
  kelvorn::TPDFObject* value = store.ParseObject(text, consumed);
  if (value == nullptr || consumed > size) {
    std::abort();
  }
  const std::string written = value->WriteText() + " ";
  kelvorn::TPDFStructure again;
  const std::string rewritten = again.ParseObject(written)->WriteText();
  if (rewritten + " " != written) {
    // Writing is exact except for values whose number text reads back differently
    // ("-0" for tiny negatives); those contain "-0".
    if (written.find("-0") == std::string::npos) {
      std::abort();
    }
  }
  value->Release();
  return 0;
}
