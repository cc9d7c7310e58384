// Standard input as the password sources use it: whole lines, and secret lines typed on a
// terminal with echo off. An interface so that tests can stand in for a person at a
// terminal.
#pragma once

#include <string>
#include <string_view>

namespace kelvorn {

class TConsole {
 public:
  virtual ~TConsole() = default;

  virtual bool InputIsTerminal() = 0;
  // The next line of standard input without its line end; false when none is left.
  virtual bool ReadLine(std::string& line) = 0;
  // Shows prompt on the terminal and reads one line with echo off; false when none is left.
  virtual bool ReadSecret(std::string_view prompt, std::string& line) = 0;
};

// The process's standard input; prompts go to standard error, so that standard output
// stays clean for --json. Echo is turned off with termios(3) and always turned back on,
// also when the program is interrupted while it waits for the line.
class TSystemConsole final : public TConsole {
 public:
  bool InputIsTerminal() override;
  bool ReadLine(std::string& line) override;
  bool ReadSecret(std::string_view prompt, std::string& line) override;
};

// Longest password line taken; longer input is a mistake (a binary file named by error),
// not a password: revisions 2 to 4 use only the first 32 bytes anyway.
inline constexpr std::size_t kMaxPasswordLine = std::size_t{64} * 1024;

}  // namespace kelvorn
