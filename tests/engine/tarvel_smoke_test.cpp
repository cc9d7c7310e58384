/*
 * Runs the facade once for each strength 0, 1 and 2. Each run loads the minimal PDF, encrypts it
 * with owner and user passwords granting print only, and saves it both to memory and to a file in
 * a scratch folder. Each copy is reopened with TPDFDocument under each password, and the content
 * stream, object 4, must decrypt back to its original text.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/tarvel.h"
#include "pdf/pdf_document.h"
#include "support/files.h"
#include "support/sample_pdfs.h"

namespace kelvorn {
namespace {

TEST(TarvelSmoke, ProtectsAndReopens) {
  const testing::ScratchFolder scratch;
  for (int strength : {0, 1, 2}) {
    TTarvel facade;
    ASSERT_EQ(facade.LoadFromBytes(testing::MinimalBody().FinishWithTable("/Root 1 0 R")), 1);
    ASSERT_EQ(facade.Encrypt("owner", "user", strength,
                             TTarvel::EncodePermissions(1, 0, 0, 0, 0, 0, 0, 0)),
              1);
    const std::string out = facade.SaveToBytes();
    ASSERT_FALSE(out.empty());
    // Saved as a file too, in a scratch folder; both copies open with either password.
    const std::string path = scratch / ("smoke_" + std::to_string(strength) + ".pdf");
    ASSERT_EQ(facade.SaveToFile(path), 1);
    const std::string saved = testing::ReadFile(path);
    // Pointers let one loop cover both copies; comparing addresses labels each failure as the
    // in-memory or the file copy.
    for (const std::string* bytes : {&out, &saved}) {
      const char* copy = bytes == &out ? " (bytes)" : " (file)";
      for (const char* password : {"user", "owner"}) {
        TPDFDocument doc;
        doc.open_password = password;
        ASSERT_TRUE(doc.LoadFromBytes(*bytes)) << strength << password << copy;
        auto* stream = doc.ResolveNumber(4)->As<TPDFStream>();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->Data(), "BT /F1 12 Tf (Hello) Tj ET") << strength << password << copy;
      }
    }
  }
}

}  // namespace
}  // namespace kelvorn
