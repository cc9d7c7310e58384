// --ask at a real terminal: the program runs on a pseudo-terminal, prompts twice, and what
// is typed is never echoed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/e2e/program_runner.h"
#include "engine/output_check.h"
#include "engine/protect_job.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/sample_pdfs.h"

namespace kelvorn::testing {
namespace {

// The program on a pseudo-terminal, none of the variables it reads set.
TerminalSession ProgramSession(const std::vector<std::string>& args) {
  // argv[0] is the built program, followed by the given arguments.
  std::vector<std::string> argv = {ProgramPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return TerminalSession(argv, kProgramVariables);
}

TEST(KelvornEncryptAsk, PromptsTwiceWithoutEcho) {
  const ScratchFolder scratch;
  // A 2-page input; the page count is checked again when the output is verified.
  WriteFile(scratch / "in.pdf", GoodPdf(2));
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    int exit_code;
  };
  // Matching entries protect the file, while a mismatch exits with 2 and writes nothing.
  const Case cases[] = {
      {"both typed the same", "typed-secret", "typed-secret", 0},
      {"typed differently", "typed-secret", "typo-secret", 2},
  };
  for (const Case& c : cases) {
    const std::string out = scratch / "out";
    // Clearing the output folder each time stops the earlier case's output from defeating the
    // mismatch case's check that no folder was made.
    std::filesystem::remove_all(out);
    TerminalSession session =
        ProgramSession({"--ask", "user", "-o", "owner", "-d", out, scratch / "in.pdf"});
    ASSERT_TRUE(session.Started());
    // Each entry is typed only after its prompt is on screen, so the two typed lines answer the
    // two prompts in order.
    ASSERT_TRUE(session.WaitFor("User (open) password: ")) << c.name << session.Screen();
    ASSERT_TRUE(session.Type(c.first)) << c.name;
    ASSERT_TRUE(session.WaitFor("Repeat user password: ")) << c.name << session.Screen();
    ASSERT_TRUE(session.Type(c.second)) << c.name;
    EXPECT_EQ(session.Finish(), c.exit_code) << c.name << session.Screen();
    // Both typed values contain secret and neither prompt does, so an echo of either entry shows
    // up here.
    EXPECT_EQ(session.Screen().find("secret"), std::string::npos)
        << c.name << ": a typed password was echoed:\n"
        << session.Screen();
    if (c.exit_code == 0) {
      TProtectOptions options;
      options.user_password = c.first;
      options.owner_password = "owner";
      // The output, named from in.pdf with the default suffix, must open with the typed user
      // password and the owner password.
      EXPECT_EQ(VerifyProtectedFile(out + "/in_Secure.pdf", options, 2), "") << c.name;
    } else {
      EXPECT_NE(session.Screen().find("the two user passwords typed differ"), std::string::npos)
          << c.name << session.Screen();
      EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }
  }
}

}  // namespace
}  // namespace kelvorn::testing
