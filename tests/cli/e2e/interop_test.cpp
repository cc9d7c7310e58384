// Outputs of kelvorn-encrypt judged by independent PDF readers (qpdf, poppler, MuPDF,
// pikepdf, pypdf) through pdf-interop-check, for every level and a spread of permissions.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "cli/e2e/program_runner.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/sample_pdfs.h"

namespace kelvorn::testing {
namespace {

namespace fs = std::filesystem;

// One level, permission set and password pair. An empty user means no open password, and in that
// case no user variable is set.
struct InteropCase {
  const char* name;
  std::string level;
  std::string allow;        // as given to -a
  std::string judge_allow;  // the same permissions in the judge's words (print-high alone there)
  std::string user;
  std::string owner;
};

TEST(KelvornEncryptInterop, OutputsPassIndependentReaders) {
  // The checker's path comes from the KELVORN_INTEROP_CHECK macro. When the checker is absent, the
  // test is skipped rather than failed.
  const std::string judge = KELVORN_INTEROP_CHECK;
  if (!fs::exists(judge)) {
    GTEST_SKIP() << "pdf-interop-check not found at " << judge;
  }
  // The levels covered are aes-128, rc4-128 and rc4-40. Assemble and print-high, which rc4-40
  // cannot carry, appear only with the 128-bit levels. The last case uses passwords with non-ASCII
  // bytes.
  const InteropCase cases[] = {
      {"aes-128, nothing allowed", "aes-128", "none", "none", "user", "owner"},
      {"aes-128, print high and copy", "aes-128", "print-high,copy", "print,print-high,copy",
       "user", "owner"},
      {"aes-128, owner password only", "aes-128", "fill-forms,accessibility",
       "fill-forms,accessibility", "", "owner"},
      {"rc4-128, everything", "rc4-128", "all", "all", "user", "owner"},
      {"rc4-128, low resolution print, assemble", "rc4-128", "print,assemble", "print,assemble",
       "user", "owner"},
      {"rc4-40, print and annotate", "rc4-40", "print,annotate", "print,annotate", "user", "owner"},
      {"rc4-40, latin-1 passwords", "rc4-40", "copy,change", "copy,change", "caf\xC3\xA9",
       "na\xC3\xAFve"},
  };
  const ScratchFolder scratch;
  // Two inputs, a 3-page plain file and the ObjectStreamPdf sample, so every case is judged on
  // both.
  WriteFile(scratch / "in/pages.pdf", GoodPdf(3, "Interop"));
  WriteFile(scratch / "in/streams.pdf", ObjectStreamPdf());
  for (const InteropCase& c : cases) {
    const std::string out = scratch / "out";
    // Outputs of the earlier case are removed so no stale file is judged.
    fs::remove_all(out);
    // Passwords go in through the environment rather than -u or -o, and the owner variable is set
    // in every case.
    std::map<std::string, std::string> environment = {{"KELVORN_OWNER_PASSWORD", c.owner}};
    if (!c.user.empty()) {
      environment["KELVORN_USER_PASSWORD"] = c.user;
    }
    // The in folder is passed whole, so both inputs come out as name_Secure.pdf in out.
    const ProgramResult run =
        RunProgram({"-e", c.level, "-a", c.allow, "-d", out, scratch / "in"}, environment);
    ASSERT_EQ(run.exit_code, 0) << c.name << run.out << run.err;
    for (const char* name : {"pages", "streams"}) {
      ProcessOptions merged;
      // Standard error is merged into out, so the verdict line is found whichever stream the
      // checker writes to.
      merged.merge_error = true;
      const ProcessResult judged =
          RunProcess({judge, "--original", scratch / "in/" + name + ".pdf", "--encrypted",
                      out + "/" + name + "_Secure.pdf", "--user", c.user, "--owner", c.owner,
                      "--level", c.level, "--allow", c.judge_allow},
                     merged);
      const std::string& verdict = judged.out;
      std::smatch counts;
      // The verdict must hold a line such as 3 passed, 0 failed, where group 1 is the passed count
      // and group 2 the failed count.
      ASSERT_TRUE(std::regex_search(verdict, counts, std::regex(R"((\d+) passed, (\d+) failed)")))
          << c.name << " " << name << ":\n"
          << verdict;
      EXPECT_EQ(counts[2].str(), "0") << c.name << " " << name << ":\n" << verdict;
      // Requiring a nonzero passed count keeps a checker that judged nothing from counting as a
      // pass.
      EXPECT_NE(counts[1].str(), "0") << c.name << " " << name << ": nothing was judged";
      EXPECT_EQ(judged.exit_code, 0) << c.name << " " << name << ":\n" << verdict;
    }
  }
}

}  // namespace
}  // namespace kelvorn::testing
