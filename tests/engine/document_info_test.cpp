// What --info reads: how a file is protected, and values a hostile file makes huge (a Flate
// stream of many megabytes as the title, a long string as the author), each cut to a few
// kilobytes and marked, the stream never decoded whole.
#include "engine/document_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/tarvel.h"
#include "support/files.h"
#include "support/pdf_builder.h"
#include "support/sample_pdfs.h"

namespace kelvorn {
namespace {

using testing::PdfBuilder;

std::string InformationValue(const TDocumentInfo& info, const std::string& key) {
  for (const auto& [name, value] : info.information) {
    if (name == key) {
      return value;
    }
  }
  return "<none>";
}

TEST(DocumentInfo, LongValuesAreCut) {
  PdfBuilder b;
  // The title is an indirect reference to a Flate stream that decodes to 16 << 20 = 16,777,216 'T'
  // bytes. The author is a literal of 10,000 'A's, and the subject stays short enough to pass
  // unchanged.
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>")
      .Stream(4, "/Filter /FlateDecode", testing::Deflate(std::string(std::size_t{16} << 20, 'T')))
      .Object(5, "<< /Title 4 0 R /Author (" + std::string(10000, 'A') + ") /Subject (short) >>");
  const testing::ScratchFolder scratch;
  const std::string path = scratch / "info.pdf";
  // The trailer points /Root at object 1 and /Info at object 5.
  ASSERT_TRUE(testing::WriteFile(path, b.FinishWithTable("/Root 1 0 R /Info 5 0 R")));
  const TDocumentInfo info = ReadDocumentInfo(path);
  ASSERT_TRUE(info.read) << info.reason;
  const struct {
    const char* key;
    char fill;
  } cut[] = {{"Title", 'T'}, {"Author", 'A'}};
  for (const auto& c : cut) {
    SCOPED_TRACE(c.key);
    const std::string value = InformationValue(info, c.key);
    ASSERT_TRUE(value.ends_with(" [cut]")) << value.substr(0, 20);
    // Four kilobytes of text plus the six characters of the " [cut]" marker.
    EXPECT_LE(value.size(), 4096u + 6u);
    // Everything before the marker is the fill character, so the cut keeps the start of the value
    // and adds nothing else.
    EXPECT_EQ(value.find_first_not_of(c.fill), value.size() - 6);
  }
  EXPECT_EQ(InformationValue(info, "Subject"), "short");
  // A file with no encryption reports its information as readable.
  EXPECT_TRUE(info.protection.readable);
}

// The description of each level the run writes, read back from the protected file; the
// information stays unreadable while the user password is needed.
TEST(DocumentInfo, DescribesTheProtection) {
  struct Case {
    const char* name;
    int strength;
    const char* user;
    std::int32_t word;
    int v;
    int r;
    int key_bits;
    const char* method;
    std::vector<std::string> permissions;
    bool readable;
  };
  // Strength 0, 1 and 2 give V/R 1/2 (40-bit RC4), 2/3 (128-bit RC4) and 4/4 (AES-128). The 40-bit
  // word sets six flags, but only print and copy read back, because that level carries just the
  // first four flags. With an empty user password, the file's information stays readable.
  const Case cases[] = {
      {"RC4 40-bit, print and copy",
       0,
       "user",
       TTarvel::EncodePermissions(1, 1, 0, 0, 1, 1, 1, 1),
       1,
       2,
       40,
       "RC4",
       {"print", "copy"},
       false},
      {"RC4 128-bit, owner password only",
       1,
       "",
       TTarvel::EncodePermissions(0, 0, 0, 1, 0, 0, 1, 0),
       2,
       3,
       128,
       "RC4",
       {"annotate", "assemble"},
       true},
      {"AES 128-bit, print in high quality",
       2,
       "user",
       TTarvel::EncodePermissions(1, 0, 0, 0, 0, 0, 0, 1),
       4,
       4,
       128,
       "AES-128",
       {"print", "print-high"},
       false},
  };
  testing::ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTarvel facade;
    ASSERT_EQ(facade.LoadFromBytes(testing::GoodPdf(2)), 1);
    ASSERT_EQ(facade.Encrypt("owner", c.user, c.strength, c.word), 1);
    const std::string path = scratch / "protected.pdf";
    testing::WriteFile(path, facade.SaveToBytes());
    const TDocumentInfo info = ReadDocumentInfo(path);
    ASSERT_TRUE(info.read) << info.reason;
    EXPECT_EQ(info.pages, 2);
    const TProtectionDescription& protection = info.protection;
    EXPECT_EQ(protection.status, 1);
    EXPECT_EQ(protection.filter, "Standard");
    EXPECT_EQ(protection.v, c.v);
    EXPECT_EQ(protection.r, c.r);
    EXPECT_EQ(protection.key_bits, c.key_bits);
    EXPECT_EQ(protection.method, c.method);
    EXPECT_EQ(protection.permissions, c.permissions);
    EXPECT_EQ(protection.readable, c.readable);
    // The information list is empty exactly when reading it would need the user password.
    EXPECT_EQ(info.information.empty(), !c.readable);
  }
  const TDocumentInfo plain = ReadDocumentInfo(scratch / "missing.pdf");
  EXPECT_FALSE(plain.read);
  // A missing file is not read, and its reason is the same text that batch checking uses.
  EXPECT_EQ(plain.reason, "the file does not exist");
}

}  // namespace
}  // namespace kelvorn
