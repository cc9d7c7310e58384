/*
 * Holds the stop flag and routes the four stop signals to one handler. The handler only records
 * the first signal's number, and the batch runner acts on it later.
 */
#include "cli/stop_signal.h"

#include <signal.h>

namespace kelvorn {
namespace {

std::atomic<int> stop_flag{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler stores to the flag");

extern "C" void RecordStop(int signal_number) {
  // The first request names the exit status; later ones change nothing.
  int expected = 0;
  stop_flag.compare_exchange_strong(expected, signal_number);
}

}  // namespace

std::atomic<int>& TStopSignal::Flag() { return stop_flag; }

void TStopSignal::Install() {
  // Value-initialised, so no flag or mask bit is set except those assigned below.
  struct sigaction action {};
  action.sa_handler = RecordStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace kelvorn
