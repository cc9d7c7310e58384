#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "engine/tarvel.h"
#include "pdf/pdf_document.h"
#include "support/pdf_builder.h"

namespace kelvorn {
namespace {

TEST(TarvelSmoke, ProtectsAndReopens) {
  for (int strength : {0, 1, 2}) {
    TTarvel facade;
    ASSERT_EQ(facade.LoadFromBytes(testing::MinimalBody().FinishWithTable("/Root 1 0 R")), 1);
    ASSERT_EQ(facade.Encrypt("owner", "user", strength,
                             TTarvel::EncodePermissions(1, 0, 0, 0, 0, 0, 0, 0)),
              1);
    const std::string out = facade.SaveToBytes();
    ASSERT_FALSE(out.empty());
    std::ofstream("/tmp/kelvorn_smoke_" + std::to_string(strength) + ".pdf", std::ios::binary)
        << out;
    for (const char* password : {"user", "owner"}) {
      TPDFDocument doc;
      doc.open_password = password;
      ASSERT_TRUE(doc.LoadFromBytes(out)) << strength << password;
      auto* stream = doc.ResolveNumber(4)->As<TPDFStream>();
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(stream->Data(), "BT /F1 12 Tf (Hello) Tj ET") << strength << password;
    }
  }
}

}  // namespace
}  // namespace kelvorn
