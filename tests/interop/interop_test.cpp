// Every kind of input the tool meets, protected at each strength with several password and
// permission choices, then judged by independent readers and by the engine itself.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/output_check.h"
#include "engine/protect_job.h"
#include "engine/tarvel.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/pdf_builder.h"

namespace kelvorn {
namespace {

namespace fs = std::filesystem;
using testing::PdfBuilder;

const char kPage[] = "BT /F1 24 Tf 72 700 Td (Kelvorn interop page) Tj ET";

// A classic file with text on each page, a font, and an information dictionary whose
// title is UTF-16, before its table.
PdfBuilder ClassicBody(int pages, bool indirect_length) {
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(10 + 2 * i) + " 0 R ";
  }
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                     " /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> >>")
      .Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .Object(4, "<< /Title <FEFF004B0065006C0076006F0072006E0020044F> /Author (Tester) >>");
  for (int i = 0; i < pages; ++i) {
    const std::string text =
        std::string(kPage) + " BT /F1 12 Tf 72 650 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    b.Object(10 + 2 * i,
             "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(11 + 2 * i) + " 0 R >>");
    if (indirect_length && i == 0) {
      b.Object(11, "<< /Length 9 0 R >>\nstream\n" + text + "\nendstream");
      b.Object(9, std::to_string(text.size()));
    } else {
      b.Stream(11 + 2 * i, "", text);
    }
  }
  return b;
}

std::string ClassicInput(int pages, bool indirect_length) {
  return ClassicBody(pages, indirect_length).FinishWithTable("/Root 1 0 R /Info 4 0 R");
}

// Pages -> Pages -> Page, three levels.
std::string NestedInput() {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2,
              "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 3 /MediaBox [0 0 300 300] "
              "/Resources << /Font << /F1 3 0 R >> >> >>")
      .Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .Object(5, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 >>")
      .Object(6, "<< /Type /Pages /Parent 2 0 R /Kids [9 0 R] /Count 1 >>");
  for (int n : {7, 8, 9}) {
    b.Object(n, "<< /Type /Page /Parent " + std::string(n == 9 ? "6" : "5") + " 0 R /Contents " +
                    std::to_string(n + 10) + " 0 R >>");
    b.Stream(n + 10, "", "BT /F1 18 Tf 20 200 Td (Nested page " + std::to_string(n) + ") Tj ET");
  }
  return b.FinishWithTable("/Root 1 0 R");
}

// An incremental update: the newer section replaces page 1's contents.
std::string IncrementalInput() {
  PdfBuilder b = ClassicBody(2, false);
  const std::int64_t first = b.TableSection("/Root 1 0 R /Info 4 0 R");
  b.Raw("startxref\n" + std::to_string(first) + "\n%%EOF\n");
  b.ForgetObjects();
  b.Stream(11, "", "BT /F1 24 Tf 72 700 Td (Updated first page) Tj ET");
  return b.FinishWithTable("/Root 1 0 R /Info 4 0 R", first);
}

// Damaged inputs the tool repairs, as readers do, before protecting them.
// Every offset in the table 4 bytes past its object (bytes were cut from the header's
// comment line after the table was made).
std::string ShiftedOffsetsInput() {
  std::string text = ClassicInput(2, false);
  return text.erase(10, 4);
}

// Objects and a trailer, but no cross-reference table at all.
std::string MissingTableInput() {
  std::string text = ClassicInput(2, false);
  text.resize(text.rfind("xref\n"));
  return text + "trailer\n<< /Root 1 0 R /Info 4 0 R >>\n%%EOF\n";
}

// An update whose cross-reference stream ends with a sync flush instead of its final block
// (macOS Preview saves so): the update must be read, not lost to the older revision.
std::string SyncFlushedUpdateInput() {
  PdfBuilder b("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2,
              "<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 612 792] "
              "/Resources << /Font << /F1 3 0 R >> >> >>")
      .Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .Object(10, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>")
      .Stream(11, "", std::string(kPage) + " BT /F1 12 Tf 72 650 Td (Old revision) Tj ET");
  const std::int64_t first = b.TableSection("/Root 1 0 R");
  b.ForgetObjects();
  b.Stream(11, "", std::string(kPage) + " BT /F1 12 Tf 72 650 Td (New revision) Tj ET");
  testing::XRefStreamLayout layout;
  layout.explicit_index = true;
  layout.sync_flush = true;
  return b.FinishWithXRefStream(12, "/Root 1 0 R", {}, first, layout);
}

bool HaveQpdf() { return testing::HaveProgram("qpdf"); }

struct Input {
  const char* name;
  std::string (*make)(const fs::path& dir);
};

// Writes the bytes as the file at path and returns the path.
std::string Put(const fs::path& path, const std::string& bytes) {
  testing::WriteFile(path, bytes);
  return path.string();
}

// The plain file rewritten by qpdf with its options; returns the rewritten file's path.
std::string RewrittenByQpdf(const fs::path& dir, const std::string& plain,
                            std::vector<std::string> options) {
  std::string in = (dir / "in.pdf").string();
  options.insert(options.begin(), "qpdf");
  options.push_back(Put(dir / "plain.pdf", plain));
  options.push_back(in);
  testing::RunProcess(options);
  return in;
}

const Input kInputs[] = {
    {"classic", [](const fs::path& dir) { return Put(dir / "in.pdf", ClassicInput(3, false)); }},
    {"indirect_length",
     [](const fs::path& dir) { return Put(dir / "in.pdf", ClassicInput(2, true)); }},
    {"nested_pages", [](const fs::path& dir) { return Put(dir / "in.pdf", NestedInput()); }},
    {"incremental", [](const fs::path& dir) { return Put(dir / "in.pdf", IncrementalInput()); }},
    {"repair_shifted_offsets",
     [](const fs::path& dir) { return Put(dir / "in.pdf", ShiftedOffsetsInput()); }},
    {"repair_missing_table",
     [](const fs::path& dir) { return Put(dir / "in.pdf", MissingTableInput()); }},
    {"sync_flushed_update",
     [](const fs::path& dir) { return Put(dir / "in.pdf", SyncFlushedUpdateInput()); }},
    {"object_streams",
     [](const fs::path& dir) {
       return RewrittenByQpdf(dir, ClassicInput(3, false), {"--object-streams=generate"});
     }},
    {"linearized",
     [](const fs::path& dir) {
       return RewrittenByQpdf(dir, ClassicInput(4, false), {"--linearize"});
     }},
    {"linearized_object_streams",
     [](const fs::path& dir) {
       return RewrittenByQpdf(dir, NestedInput(), {"--linearize", "--object-streams=generate"});
     }},
};

struct Choice {
  const char* name;
  const char* level;
  int strength;
  const char* user;
  const char* owner;
  const char* allow;
  std::array<int, 8> flags;  // print, copy, change, annotate, forms, access, assemble, print-high
};

const Choice kChoices[] = {
    {"rc4_40_print_copy",
     "rc4-40",
     0,
     "user-pw",
     "owner-pw",
     "print,copy",
     {1, 1, 0, 0, 0, 0, 0, 0}},
    {"rc4_128_owner_only",
     "rc4-128",
     1,
     "",
     "owner-pw",
     "print,print-high,annotate,fill-forms",
     {1, 0, 0, 1, 1, 0, 0, 1}},
    {"aes_user_only_none", "aes-128", 2, "user-pw", "", "none", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"aes_both_all", "aes-128", 2, "Us3r pass", "0wner pass", "all", {1, 1, 1, 1, 1, 1, 1, 1}},
};

class Interop : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Interop, ReadersAcceptTheProtectedFile) {
  const Input& input = kInputs[std::get<0>(GetParam())];
  const Choice& choice = kChoices[std::get<1>(GetParam())];
  if (!HaveQpdf()) {
    GTEST_SKIP() << "qpdf is not installed";
  }
  if (!fs::exists(KELVORN_INTEROP_CHECK)) {
    GTEST_SKIP() << "pdf-interop-check not found at " << KELVORN_INTEROP_CHECK;
  }
  const testing::ScratchFolder scratch;
  const fs::path& dir = scratch.Path();
  const std::string in = input.make(dir);
  ASSERT_TRUE(fs::exists(in));
  const TAdmission admission = AdmitFile(in);
  ASSERT_TRUE(admission.admitted) << admission.reason.text;

  TProtectOptions options;
  options.user_password = choice.user;
  options.owner_password = choice.owner;
  options.strength = choice.strength;
  const auto& f = choice.flags;
  options.permission_word =
      TTarvel::EncodePermissions(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
  const std::string out = (dir / "out.pdf").string();
  const TProtectOutcome outcome = ProtectFile(in, out, options);
  ASSERT_TRUE(outcome.succeeded) << outcome.reason.text;
  EXPECT_EQ(outcome.repaired, std::string_view(input.name).starts_with("repair_"));

  // Without an owner password the user password is the owner password too.
  const std::string effective_owner = *choice.owner != '\0' ? choice.owner : choice.user;
  testing::ProcessOptions merged;
  merged.merge_error = true;
  const testing::ProcessResult judged = testing::RunProcess(
      {KELVORN_INTEROP_CHECK, "--original", in, "--encrypted", out, "--user", choice.user,
       "--owner", effective_owner, "--level", choice.level, "--allow", choice.allow},
      merged);
  const std::string& report = judged.out;
  EXPECT_EQ(judged.exit_code, 0) << report;
  EXPECT_NE(report.find(" 0 failed"), std::string::npos) << report;

  // The engine opens it again with each password and finds every object and page.
  const std::string bytes = testing::ReadFile(out);
  for (const char* password : {choice.user, choice.owner}) {
    if (*password == '\0' && password == choice.owner) {
      continue;  // an empty owner password is the user password
    }
    EXPECT_EQ(VerifyProtectedBytes(bytes, password, admission.page_count), "") << password;
  }
  EXPECT_NE(VerifyProtectedBytes(bytes, "not the password", admission.page_count), "");
}

INSTANTIATE_TEST_SUITE_P(
    AllInputsAndChoices, Interop,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kInputs))),
                       ::testing::Range(0, static_cast<int>(std::size(kChoices)))),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& param_info) {
      return std::string(kInputs[std::get<0>(param_info.param)].name) + "_" +
             kChoices[std::get<1>(param_info.param)].name;
    });

}  // namespace
}  // namespace kelvorn
