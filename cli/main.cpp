// kelvorn-encrypt: protects PDF files with passwords from the command line.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <thread>

#include "cli/cli_main.h"
#include "cli/stop_signal.h"
#include "cli/test_hold.h"
#include "engine/test_corruption.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    kelvorn::TSystemConsole console;
    const auto environment = [](const char* name) -> std::optional<std::string> {
      const char* value = std::getenv(name);
      return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    // The testing seams, each empty unless its variable is set: hold first, so that a
    // signal sent during the hold meets the output before any damage.
    const auto corrupt = kelvorn::CorruptionHookFromEnvironment();
    const auto hold = kelvorn::HoldHookFromEnvironment(kelvorn::TStopSignal::Flag());
    kelvorn::TOutputHook before_verify;
    if (corrupt || hold) {
      before_verify = [corrupt, hold](const kelvorn::TFileTask& task, const std::string& path) {
        if (hold) {
          hold(task, path);
        }
        if (corrupt) {
          corrupt(task, path);
        }
      };
    }
    kelvorn::TCliContext context{std::cout,
                                 std::cerr,
                                 console,
                                 environment,
                                 isatty(STDERR_FILENO) == 1,
                                 std::thread::hardware_concurrency(),
                                 before_verify,
                                 &kelvorn::TStopSignal::Flag(),
                                 [] { kelvorn::TStopSignal::Install(); }};
    return kelvorn::RunCli(args, context);
  } catch (const std::exception& error) {
    // Nothing the engine raises gets here (the facade catches it); this is the last stop
    // for the program's own failures, such as a thread that cannot be started.
    std::cerr << "kelvorn-encrypt: " << error.what() << '\n';
    return 1;
  }
}
