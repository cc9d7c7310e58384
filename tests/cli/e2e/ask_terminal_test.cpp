// --ask at a real terminal: the program runs on a pseudo-terminal, prompts twice, and what
// is typed is never echoed.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "cli/e2e/program_runner.h"
#include "engine/output_check.h"
#include "engine/protect_job.h"
#include "support/sample_pdfs.h"

namespace kelvorn::testing {
namespace {

// The program on a pseudo-terminal: type lines after prompts, collect the whole screen.
class TerminalSession {
 public:
  explicit TerminalSession(const std::vector<std::string>& args) {
    std::vector<std::string> text = {ProgramPath()};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : text) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    child_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (child_ == 0) {
      for (const char* name : kProgramVariables) {
        unsetenv(name);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~TerminalSession() {
    if (master_ >= 0) {
      close(master_);
    }
    if (child_ > 0 && !waited_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  bool Started() const { return child_ > 0 && master_ >= 0; }

  // Reads until the screen holds text past what was already consumed; false when the
  // program ended first. The poll limit only keeps a broken program from hanging the test.
  bool WaitFor(const std::string& text) {
    for (int rounds = 0; rounds < 600; ++rounds) {
      if (screen_.find(text, consumed_) != std::string::npos) {
        consumed_ = screen_.find(text, consumed_) + text.size();
        return true;
      }
      if (!ReadSome()) {
        return false;
      }
    }
    return false;
  }

  void Type(const std::string& line) {
    const std::string bytes = line + "\n";
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything up to the program's end, and its exit status.
  int Finish() {
    while (ReadSome()) {
    }
    int status = 0;
    waitpid(child_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Screen() const { return screen_; }

 private:
  bool ReadSome() {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) {
      return true;  // nothing yet
    }
    char buffer[512];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) {
      return false;  // EIO: the program closed the terminal
    }
    screen_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool waited_ = false;
  std::string screen_;
  std::size_t consumed_ = 0;
};

TEST(KelvornEncryptAsk, PromptsTwiceWithoutEcho) {
  const ScratchFolder scratch;
  WriteFile(scratch / "in.pdf", GoodPdf(2));
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    int exit_code;
  };
  const Case cases[] = {
      {"both typed the same", "typed-secret", "typed-secret", 0},
      {"typed differently", "typed-secret", "typo-secret", 2},
  };
  for (const Case& c : cases) {
    const std::string out = scratch / "out";
    std::filesystem::remove_all(out);
    TerminalSession session({"--ask", "user", "-o", "owner", "-d", out, scratch / "in.pdf"});
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitFor("User (open) password: ")) << c.name << session.Screen();
    session.Type(c.first);
    ASSERT_TRUE(session.WaitFor("Repeat user password: ")) << c.name << session.Screen();
    session.Type(c.second);
    EXPECT_EQ(session.Finish(), c.exit_code) << c.name << session.Screen();
    EXPECT_EQ(session.Screen().find("secret"), std::string::npos)
        << c.name << ": a typed password was echoed:\n"
        << session.Screen();
    if (c.exit_code == 0) {
      TProtectOptions options;
      options.user_password = c.first;
      options.owner_password = "owner";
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
