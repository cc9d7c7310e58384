// kelvorn-encrypt as a function: arguments in, exit status out, everything the program
// touches besides files passed in, so that tests run it in-process.
//
// The options are checked in the window's order (files, passwords, output folder), then
// the ones the window does not have (permissions for the level, the suffix). A failed check
// prints its message and gives 2; a run gives 0 when every file was protected, else 1.
#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/password_sources.h"
#include "engine/batch_options.h"

namespace kelvorn {

struct TCliContext {
  std::ostream& out;
  std::ostream& err;
  TConsole& console;
  TEnvironment environment;
  bool err_is_terminal = false;
  unsigned processors = 1;
  // Passed on to every file's run (see TBatchOptions).
  TOutputHook before_verify;
  // The stop request (see TStopSignal): nonzero starts no new file. Null: the run keeps
  // its own, which only a closed standard output sets.
  std::atomic<int>* stop = nullptr;
  // Called just before the first file starts, once the passwords have been read (a
  // password prompt keeps the signals' usual meaning).
  std::function<void()> catch_stop_signals;
};

int RunCli(const std::vector<std::string>& args, TCliContext& context);

}  // namespace kelvorn
