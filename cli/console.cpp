#include "cli/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace kelvorn {
namespace {

// Reads up to a line end from fd byte by byte: the rest of standard input must stay unread
// for the next password line, so nothing may be buffered beyond it.
bool ReadLineFrom(int fd, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return any;
    }
    any = true;
    if (c == '\n') {
      break;
    }
    if (line.size() >= kMaxPasswordLine) {
      return false;
    }
    line += c;
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return true;
}

// The terminal state to restore when a signal ends the program while echo is off. Written
// before the handlers are installed and only read by them.
struct termios saved_terminal;
volatile sig_atomic_t terminal_saved = 0;

extern "C" void RestoreTerminalAndRaise(int signal_number) {
  if (terminal_saved != 0) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void WriteToError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool TSystemConsole::InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool TSystemConsole::ReadLine(std::string& line) { return ReadLineFrom(STDIN_FILENO, line); }

bool TSystemConsole::ReadSecret(std::string_view prompt, std::string& line) {
  struct termios quiet;
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) {
    WriteToError(prompt);
    return ReadLineFrom(STDIN_FILENO, line);
  }
  quiet = saved_terminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  terminal_saved = 1;
  const auto old_int = std::signal(SIGINT, RestoreTerminalAndRaise);
  const auto old_term = std::signal(SIGTERM, RestoreTerminalAndRaise);
  const auto old_hup = std::signal(SIGHUP, RestoreTerminalAndRaise);
  // Echo goes off before the prompt appears, so nothing typed in answer to it is shown.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  WriteToError(prompt);
  const bool ok = ReadLineFrom(STDIN_FILENO, line);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
  terminal_saved = 0;
  std::signal(SIGINT, old_int);
  std::signal(SIGTERM, old_term);
  std::signal(SIGHUP, old_hup);
  if (!ok) {
    WriteToError("\n");
  }
  return ok;
}

}  // namespace kelvorn
