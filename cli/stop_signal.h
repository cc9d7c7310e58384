// The run's stop request: SIGINT, SIGTERM, SIGHUP and SIGPIPE only set a flag, which the
// batch runner checks before it starts a file, so an interrupted run finishes the files in
// hand, removes its temporaries, reports what was done and exits 128 + the signal.
//
// The flag is the one piece of process-wide state of the program: a signal handler can
// reach nothing else. It is a lock-free atomic, which a handler may store to.
#pragma once

#include <atomic>

namespace kelvorn {

class TStopSignal {
 public:
  // Marks a stop that no signal caused (standard output could not be written).
  static constexpr int kOutputClosed = -1;

  // The flag: 0 while the run may go on, else the signal number (or kOutputClosed).
  static std::atomic<int>& Flag();
  // Routes the four signals to the flag. Blocking calls resume after the handler
  // (SA_RESTART): the flag is looked at between files, not in the middle of one.
  static void Install();
};

}  // namespace kelvorn
