#include <gtest/gtest.h>

#include "pdf/pdf_document.h"
#include "pdf/pdf_page_tree.h"
#include "support/pdf_builder.h"

namespace kelvorn {
namespace {

using testing::MinimalBody;
using testing::PdfBuilder;

TEST(DocumentSmoke, OpensClassicTable) {
  std::string file = MinimalBody().FinishWithTable("/Root 1 0 R");
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(file));
  EXPECT_EQ(doc.Version(), "1.4");
  EXPECT_EQ(doc.PageTree().PageCount(), 1);
  auto* stream = doc.ResolveNumber(4)->As<TPDFStream>();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Data(), "BT /F1 12 Tf (Hello) Tj ET");
}

}  // namespace
}  // namespace kelvorn
