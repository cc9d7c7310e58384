/*
 * Checks the reporter that turns per-file outcomes into result lines, a closing summary and an
 * optional progress bar. RunReport drives one reporter through a fixed order of calls into string
 * streams: two Finished calls, two Result calls, then Summary. Each test compares what lands on
 * standard output and standard error with exact text. The cases show the style's four flags by
 * position: JSON, quiet, progress bar and dry run.
 */
#include "cli/batch_report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kelvorn {
namespace {

// The captured text of one run, with standard output in out and standard error in err.
struct Report {
  std::string out;
  std::string err;
};

// Two files: a.pdf protected (1,500,000 bytes), b.pdf refused (500,000 bytes).
Report RunReport(TReportStyle style) {
  std::ostringstream out;
  std::ostringstream err;
  // The totals, 2 files and 2,000,000 bytes, are what the bar counts against. Taking 1 MB as
  // 1,000,000 bytes, they print as 2/2 files and 2.0 MB.
  TBatchReport report(out, err, style, 2, 2000000);
  const TFileTask a{"in/a.pdf", "out/a_Secure.pdf", 1500000, {}};
  const TFileTask b{"in/b.pdf", "out/b_Secure.pdf", 500000, {}};
  TFileResult good;
  good.succeeded = true;
  good.pages = 4;
  TFileResult bad;
  bad.reason = Reason(TReasonKind::kAlreadyProtected);
  // Finished is called in the order the files end, b first, so the middle bar frame reads 1/2
  // files and 0.5 MB (b's 500,000 bytes). The Result lines still follow a, then b.
  report.Finished(b.size);
  report.Finished(a.size);
  report.Result(a, good);
  report.Result(b, bad);
  report.Summary();
  // The counts must hold in every style, including quiet, where the success line is hidden.
  EXPECT_EQ(report.Succeeded(), 1u);
  EXPECT_EQ(report.Failed(), 1u);
  return {out.str(), err.str()};
}

TEST(BatchReport, TextJsonQuietAndDryRun) {
  struct Case {
    const char* name;
    TReportStyle style;
    std::string out;
  };
  // Quiet text keeps only the failure lines and drops the summary, while quiet JSON keeps the
  // summary object. Dry run changes the wording and the summary, not the order of the lines.
  const Case cases[] = {
      {"text",
       {},
       "Succeed! in/a.pdf -> out/a_Secure.pdf\n"
       "Failed! in/b.pdf: the file is already protected\n"
       "PDF encryption completed: 1 of 2 files protected, 1 failed.\n"},
      {"quiet", {false, true, false, false}, "Failed! in/b.pdf: the file is already protected\n"},
      {"dry run",
       {false, false, false, true},
       "Would write in/a.pdf -> out/a_Secure.pdf\n"
       "Would refuse in/b.pdf: the file is already protected\n"
       "Dry run: 1 of 2 files would be written, 1 refused; nothing was written.\n"},
      {"json",
       {true, false, false, false},
       "{\"input\":\"in/a.pdf\",\"output\":\"out/a_Secure.pdf\",\"status\":\"succeeded\","
       "\"pages\":4,\"bytes\":1500000}\n"
       "{\"input\":\"in/b.pdf\",\"output\":\"out/b_Secure.pdf\",\"status\":\"failed\","
       "\"reason\":\"the file is already protected\",\"pages\":0,\"bytes\":500000}\n"
       "{\"summary\":{\"files\":2,\"succeeded\":1,\"failed\":1,\"dry_run\":false}}\n"},
      {"quiet json keeps the summary",
       {true, true, false, false},
       "{\"input\":\"in/b.pdf\",\"output\":\"out/b_Secure.pdf\",\"status\":\"failed\","
       "\"reason\":\"the file is already protected\",\"pages\":0,\"bytes\":500000}\n"
       "{\"summary\":{\"files\":2,\"succeeded\":1,\"failed\":1,\"dry_run\":false}}\n"},
  };
  for (const Case& c : cases) {
    const Report report = RunReport(c.style);
    EXPECT_EQ(report.out, c.out) << c.name;
    // None of these styles sets the progress flag, so standard error must stay empty.
    EXPECT_EQ(report.err, "") << c.name << ": no bar unless asked";
  }
}

TEST(BatchReport, ProgressBarCountsFilesAndBytesOnStandardError) {
  const Report report = RunReport({false, false, true, false});
  // Turning the bar on must leave standard output exactly as it is in the plain text style.
  EXPECT_EQ(report.out, RunReport({}).out) << "the bar never reaches standard output";
  EXPECT_NE(report.err.find("] 0/2 files, 0.0 MB of 2.0 MB"), std::string::npos) << report.err;
  EXPECT_NE(report.err.find("] 1/2 files, 0.5 MB of 2.0 MB"), std::string::npos) << report.err;
  // The bar is full at 2/2. The check after it requires the last four characters to be a carriage
  // return followed by the terminal's erase-line sequence.
  EXPECT_NE(report.err.find("[##############################] 2/2 files, 2.0 MB of 2.0 MB"),
            std::string::npos)
      << report.err;
  // Wiped before the lines and at the end, so the terminal is left clean.
  EXPECT_EQ(report.err.substr(report.err.size() - 4), "\r\033[K");
}

}  // namespace
}  // namespace kelvorn
