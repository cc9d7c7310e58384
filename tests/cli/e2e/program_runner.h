// Runs the built kelvorn-encrypt as a separate process, the way a script would: given
// arguments, extra environment variables and standard input, it returns the exit status
// and everything written to standard output and standard error.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/sample_pdfs.h"

namespace kelvorn::testing {

struct ProgramResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline const char* ProgramPath() { return KELVORN_ENCRYPT_PROGRAM; }

// Environment variables the program reads; removed from the child's environment unless the
// test sets them, so the machine's own settings never leak into a test.
inline const char* const kProgramVariables[] = {"KELVORN_USER_PASSWORD", "KELVORN_OWNER_PASSWORD",
                                                "KELVORN_TEST_CORRUPT_OUTPUT",
                                                "KELVORN_TEST_HOLD_OUTPUT"};

inline ProgramResult RunProgram(const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& environment = {},
                                const std::string& input = "", const std::string& cwd = "") {
  const ScratchFolder scratch;
  const std::string in_path = scratch / "stdin";
  const std::string out_path = scratch / "stdout";
  const std::string err_path = scratch / "stderr";
  WriteFile(in_path, input);
  std::vector<std::string> argv_text = {ProgramPath()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(127);
    }
    for (const char* name : kProgramVariables) {
      unsetenv(name);
    }
    for (const auto& [name, value] : environment) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
      _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  ProgramResult result;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace kelvorn::testing
