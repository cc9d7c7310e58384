// A testing seam of the program itself: with KELVORN_TEST_HOLD_OUTPUT set to a path, a run
// that has written a file's output under its temporary name (and not yet verified it)
// creates that path and waits there until the run is asked to stop. A test waits for the
// path, sends its signal and so knows where the run stood: one file in hand, its temporary
// on the disk. Without the variable (or with it empty) nothing is held.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "engine/batch_options.h"

namespace kelvorn {

inline constexpr const char* kHoldOutputVariable = "KELVORN_TEST_HOLD_OUTPUT";

// A test that never sends its signal still ends: the hold gives up after this long.
inline constexpr std::chrono::seconds kMaxHold{60};

// Creates ready_file (empty) and waits until stop is nonzero or kMaxHold has passed.
void HoldForTest(const std::string& ready_file, const std::atomic<int>& stop);

// The hook for the environment's setting, waiting on stop; empty when the variable is not set.
TOutputHook HoldHookFromEnvironment(const std::atomic<int>& stop);

}  // namespace kelvorn
