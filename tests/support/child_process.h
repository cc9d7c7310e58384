// Other programs run from a test the way a script runs them: the program and its arguments
// as a list (no shell between, so no path needs quoting), variables added to or taken from
// the environment, bytes for standard input and a working folder. A run ends with the exit
// status and everything the program wrote. TerminalSession runs a program on a
// pseudo-terminal, for what must see a real terminal.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvorn::testing {

struct ProcessOptions {
  std::map<std::string, std::string> environment;  // set in the child
  std::vector<std::string> unset_environment;      // removed in the child unless set above
  std::string input;                               // standard input
  std::string cwd;                                 // the working folder, when not empty
  bool merge_error = false;                        // standard error into out, as 2>&1 does
};

struct ProcessResult {
  // The exit status; 127 when the program could not be started (as a shell says), -1 when
  // a signal ended it.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up on PATH when it holds no slash) with the arguments that follow and
// waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Whether a program of that name is installed: it runs and `name --version` succeeds.
bool HaveProgram(const std::string& name);

// A copy of the PDF protected by qpdf (an independent writer) with 128-bit AES and the two
// passwords, qpdf's extra options given first; nothing when qpdf is missing or fails.
std::optional<std::string> ProtectedByQpdf(std::string_view pdf, const std::string& user,
                                           const std::string& owner,
                                           const std::vector<std::string>& options = {});

// A program on a pseudo-terminal: lines typed after prompts, the whole screen collected.
// The program is killed when the session goes before it ended.
class TerminalSession {
 public:
  TerminalSession(const std::vector<std::string>& argv,
                  const std::vector<std::string>& unset_environment = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool Started() const { return child_ > 0 && master_ >= 0; }

  // Reads until the screen holds text past what was already consumed; false when the
  // program ended first. The poll limit only keeps a broken program from hanging the test.
  bool WaitFor(const std::string& text);

  // Types the line and its end; false when it could not all be written.
  bool Type(const std::string& line);

  // Everything up to the program's end, and its exit status (-1 when a signal ended it).
  int Finish();

  const std::string& Screen() const { return screen_; }

 private:
  bool ReadSome();

  int master_ = -1;
  pid_t child_ = -1;
  bool waited_ = false;
  std::string screen_;
  std::size_t consumed_ = 0;
};

}  // namespace kelvorn::testing
