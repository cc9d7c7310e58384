// Files written by a real producer: a plain file made by the test builder is rewritten by
// qpdf with object streams and a cross-reference stream, linearised, in QDF form and as a
// classic table, and each result must open with every object that qpdf lists, at the
// place qpdf says, and with the pages and text it was built with.
//
// qpdf is installed by scripts/setup; without it these tests are skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pdf/pdf_document.h"
#include "pdf/pdf_page_tree.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/pdf_builder.h"

namespace kelvorn {
namespace {

using testing::Deflate;
using testing::PdfBuilder;

constexpr int kPages = 23;

bool HaveQpdf() { return testing::HaveProgram("qpdf"); }

// What qpdf printed (standard output and error together) and its exit status.
std::pair<int, std::string> Qpdf(std::vector<std::string> args) {
  args.insert(args.begin(), "qpdf");
  testing::ProcessOptions merged;
  merged.merge_error = true;
  testing::ProcessResult run = testing::RunProcess(args, merged);
  return {run.exit_code, std::move(run.out)};
}

// 23 pages under three intermediate nodes, content streams plain and Flate-compressed
// (one with an indirect Length), a shared font, and an information dictionary.
std::string PlainFile() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string root_kids;
  for (int node = 0; node * 10 < kPages; ++node) {
    root_kids += std::to_string(10 + node) + " 0 R ";
  }
  b.Object(2, "<< /Type /Pages /Kids [" + root_kids + "] /Count " + std::to_string(kPages) +
                  " /MediaBox [0 0 595 842] >>");
  b.Object(3, "<< /Title (Kelvorn producer fixture) /Author <FEFF004B0065006C> /Subject 5 0 R >>");
  b.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.Object(5, "(subject \\(with parentheses\\))");
  for (int node = 0; node * 10 < kPages; ++node) {
    std::string kids;
    int count = 0;
    for (int page = node * 10; page < kPages && page < node * 10 + 10; ++page, ++count) {
      kids += std::to_string(100 + 2 * page) + " 0 R ";
    }
    b.Object(10 + node, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " +
                            std::to_string(count) + " >>");
  }
  for (int page = 0; page < kPages; ++page) {
    const int number = 100 + 2 * page;
    b.Object(number, "<< /Type /Page /Parent " + std::to_string(10 + page / 10) +
                         " 0 R /Resources << /Font << /F1 4 0 R >> >> /Contents " +
                         std::to_string(number + 1) + " 0 R >>");
    const std::string content =
        "BT /F1 12 Tf 72 720 Td (page " + std::to_string(page + 1) + ") Tj ET";
    if (page == 0) {
      b.Object(number + 1, "<< /Length 6 0 R >>\nstream\n" + content + "\nendstream");
    } else if (page % 2 == 1) {
      b.Stream(number + 1, "/Filter /FlateDecode", Deflate(content));
    } else {
      b.Stream(number + 1, "", content);
    }
  }
  b.Object(6, std::to_string(std::string("BT /F1 12 Tf 72 720 Td (page 1) Tj ET").size()));
  return b.FinishWithTable("/Root 1 0 R /Info 3 0 R");
}

// One way of rewriting the plain file: a test name and qpdf's options.
struct Rewrite {
  const char* name;
  std::vector<std::string> options;
};

void PrintTo(const Rewrite& rewrite, std::ostream* out) {
  for (const std::string& option : rewrite.options) {
    *out << option << ' ';
  }
}

class ProducerFiles : public ::testing::TestWithParam<Rewrite> {
 protected:
  void SetUp() override {
    if (!HaveQpdf()) {
      GTEST_SKIP() << "qpdf is not installed (scripts/setup installs it)";
    }
    ASSERT_TRUE(testing::WriteFile(scratch_ / "in.pdf", PlainFile()));
  }

  testing::ScratchFolder scratch_;
};

TEST_P(ProducerFiles, OpensWithEveryObjectWhereQpdfListsIt) {
  const std::string in = scratch_ / "in.pdf";
  const std::string out = scratch_ / "out.pdf";
  std::vector<std::string> rewrite = GetParam().options;
  rewrite.push_back(in);
  rewrite.push_back(out);
  const auto [status, message] = Qpdf(rewrite);
  ASSERT_EQ(status, 0) << message;
  const std::string text = testing::ReadFile(out);

  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromBytes(text));
  const auto [npages_status, npages] = Qpdf({"--show-npages", out});
  ASSERT_EQ(npages_status, 0);
  EXPECT_EQ(doc.PageTree().PageCount(), std::stoi(npages));
  EXPECT_EQ(doc.PageTree().PageCount(), kPages);

  // Every entry that qpdf lists: "n/g: uncompressed; offset = o" or
  // "n/g: compressed; stream = s, index = i".
  const auto [xref_status, xref] = Qpdf({"--show-xref", out});
  ASSERT_EQ(xref_status, 0) << xref;
  std::istringstream lines(xref);
  std::string line;
  int listed = 0;
  while (std::getline(lines, line)) {
    int number = 0;
    int generation = 0;
    long long offset = 0;
    int stream = 0;
    int index = 0;
    if (std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %lld", &number, &generation,
                    &offset) == 3) {
      TPDFIndObj* record = doc.FindObject(number);
      ASSERT_NE(record, nullptr) << line;
      EXPECT_FALSE(record->compressed) << line;
      EXPECT_EQ(record->text_offset, offset) << line;
      EXPECT_EQ(record->generation, generation) << line;
    } else if (std::sscanf(line.c_str(), "%d/%d: compressed; stream = %d, index = %d", &number,
                           &generation, &stream, &index) == 4) {
      TPDFIndObj* record = doc.FindObject(number);
      ASSERT_NE(record, nullptr) << line;
      EXPECT_TRUE(record->compressed) << line;
      EXPECT_EQ(record->object_stream_number, stream) << line;
      EXPECT_EQ(record->index, index) << line;
    } else {
      continue;
    }
    ++listed;
    // None of the fixture's objects is null, and each carries its own number.
    TPDFObject* value = doc.FindObject(number)->LoadedValue();
    ASSERT_NE(value, nullptr) << line;
    EXPECT_NE(value->Kind(), TPDFKind::Null) << line;
    EXPECT_EQ(value->ObjectNumber(), number) << line;
    if (auto* s = value->As<TPDFStream>()) {
      EXPECT_EQ(s->Dict()->GetInteger("Length", -1), static_cast<std::int32_t>(s->Data().size()))
          << line;
    }
  }
  EXPECT_GE(listed, 2 * kPages + 5);

  // The pages in order, each with its own text.
  for (int n = 1; n <= kPages; ++n) {
    TPDFDictionary* page = doc.PageTree().FindPage(n);
    ASSERT_NE(page, nullptr) << n;
    TPDFObject* contents = page->GetValue("Contents", true);
    ASSERT_NE(contents, nullptr) << n;
    TPDFStream* first = contents->As<TPDFStream>();
    if (auto* array = contents->As<TPDFArray>()) {
      ASSERT_GE(array->Count(), 1u) << n;
      first = array->GetResolved(0)->As<TPDFStream>();
    }
    ASSERT_NE(first, nullptr) << n;
    EXPECT_NE(first->Decoded().find("(page " + std::to_string(n) + ")"), std::string::npos) << n;
  }
  doc.PageTree().SelectPage(kPages);
  EXPECT_EQ(doc.PageTree().PageWidth(), 595);
  EXPECT_EQ(doc.PageTree().PageHeight(), 842);
  EXPECT_EQ(doc.GetInfoText("Title"), "Kelvorn producer fixture");
  EXPECT_EQ(doc.GetInfoText("Author"), std::string("\xFE\xFF\0K\0e\0l", 8));
  EXPECT_EQ(doc.GetInfoText("Subject"), "subject (with parentheses)");

  // A linearised file's parameter dictionary no longer claims linearisation.
  const std::size_t linearized = text.substr(0, 1024).find("/Linearized");
  if (linearized != std::string::npos) {
    const std::size_t obj = text.find(" obj");
    const int number = std::stoi(text.substr(text.rfind('\n', obj) + 1));
    auto* dict = doc.ResolveNumber(number)->As<TPDFDictionary>();
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(dict->PairCount(), 0u);
  }
}

const Rewrite kRewrites[] = {
    {"ObjectStreams", {"--object-streams=generate"}},
    {"Linearized", {"--linearize"}},
    {"Qdf", {"--qdf"}},
    {"LinearizedObjectStreams", {"--linearize", "--object-streams=generate"}},
    {"ClassicTable", {"--object-streams=disable", "--compress-streams=n"}},
    {"NewlineBeforeEndstream", {"--object-streams=generate", "--newline-before-endstream"}},
};

std::string RewriteName(const ::testing::TestParamInfo<Rewrite>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Qpdf, ProducerFiles, ::testing::ValuesIn(kRewrites), RewriteName);

}  // namespace
}  // namespace kelvorn
