// --info on values a hostile file makes huge: a Flate stream of many megabytes as the title,
// a long string as the author. Each is shown cut to a few kilobytes and marked, and the
// stream is never decoded whole.
#include "cli/info_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/pdf_builder.h"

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

TEST(InfoReport, LongValuesAreShownCut) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>")
      .Stream(4, "/Filter /FlateDecode", testing::Deflate(std::string(std::size_t{16} << 20, 'T')))
      .Object(5, "<< /Title 4 0 R /Author (" + std::string(10000, 'A') + ") /Subject (short) >>");
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("kelvorn_info_" + std::to_string(::getpid()) + ".pdf");
  {
    std::ofstream out(path, std::ios::binary);
    out << b.FinishWithTable("/Root 1 0 R /Info 5 0 R");
  }
  const TDocumentInfo info = ReadDocumentInfo(path.string());
  std::filesystem::remove(path);
  ASSERT_TRUE(info.read) << info.reason;
  const struct {
    const char* key;
    char fill;
  } cut[] = {{"Title", 'T'}, {"Author", 'A'}};
  for (const auto& c : cut) {
    SCOPED_TRACE(c.key);
    const std::string value = InformationValue(info, c.key);
    ASSERT_TRUE(value.ends_with(" [cut]")) << value.substr(0, 20);
    EXPECT_LE(value.size(), 4096u + 6u);
    EXPECT_EQ(value.find_first_not_of(c.fill), value.size() - 6);
  }
  EXPECT_EQ(InformationValue(info, "Subject"), "short");
  EXPECT_NE(InfoText(info).find("    Title: TTTT"), std::string::npos);
}

}  // namespace
}  // namespace kelvorn
