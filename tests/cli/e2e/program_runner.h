// The built kelvorn-encrypt run as a separate process through the shared runner, the way a
// script runs it: given arguments, extra environment variables, standard input and a working
// folder, it returns the exit status and everything written to standard output and error.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace kelvorn::testing {

using ProgramResult = ProcessResult;

inline const char* ProgramPath() { return KELVORN_ENCRYPT_PROGRAM; }

// Environment variables the program reads; removed from the child's environment unless the
// test sets them, so the machine's own settings never leak into a test.
inline const std::vector<std::string> kProgramVariables = {
    "KELVORN_USER_PASSWORD", "KELVORN_OWNER_PASSWORD", "KELVORN_TEST_CORRUPT_OUTPUT",
    "KELVORN_TEST_HOLD_OUTPUT"};

inline ProgramResult RunProgram(const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& environment = {},
                                const std::string& input = "", const std::string& cwd = "") {
  std::vector<std::string> argv = {ProgramPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.environment = environment;
  options.unset_environment = kProgramVariables;
  options.input = input;
  options.cwd = cwd;
  return RunProcess(argv, options);
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace kelvorn::testing
