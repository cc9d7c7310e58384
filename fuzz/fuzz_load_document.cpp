// Opens arbitrary bytes as a PDF document, then reads everything a caller can reach: every
// object's value (stream data decoded), the page count, a few pages looked up and
// selected, their size and resources, and the information dictionary. A hostile file may
// fail to open or give null objects, but must never crash, hang or exhaust memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/pdf_document.h"
#include "pdf/pdf_object.h"
#include "pdf/pdf_page_tree.h"

namespace {

// Large enough for files with object streams, cross-reference streams and a few pages.
constexpr std::size_t kMaxInput = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) {
    return 0;
  }
  kelvorn::TPDFDocument doc;
  if (!doc.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size))) {
    return 0;
  }
  // By index: loading never adds objects, but the list is re-read each time regardless.
  for (std::size_t i = 0; i < doc.Objects().size(); ++i) {
    kelvorn::TPDFObject* value = doc.Objects()[i]->LoadedValue();
    if (value == nullptr) {
      continue;
    }
    if (const auto* stream = value->As<kelvorn::TPDFStream>()) {
      (void)doc.DecodeStream(*stream);  // within the document's budget, as the engine decodes
    }
    (void)value->WriteText();
  }
  kelvorn::TPDFPageTree& tree = doc.PageTree();
  const std::int32_t count = tree.PageCount();
  for (std::int32_t n : {1, 2, 3, count - 1, count}) {
    (void)tree.FindPage(n);
  }
  for (std::int32_t n : {2, count, 1}) {
    tree.SelectPage(n);
    (void)tree.PageWidth();
    (void)tree.PageHeight();
    (void)tree.PageResources();
    (void)tree.PageReference(n);
  }
  // PageNumberOf is left out: on a tree that is not flat it looks pages up one by one, as
  // documented, which costs time quadratic in the number of pages.

  (void)doc.GetInfoText("Title");
  doc.SetInfoText("Producer", "fuzz");
  return 0;
}
