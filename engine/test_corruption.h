// A testing seam of the program itself: with KELVORN_TEST_CORRUPT_OUTPUT set, outputs are
// damaged after they are written and before they are verified, so that tests can show
// that verification catches a damaged file and removes it, in the window and in the
// command-line tool alike. The value is the file name of the input whose output is
// damaged, or "*" for every file.
#pragma once

#include <string>

#include "engine/batch_options.h"

namespace kelvorn {

inline constexpr const char* kCorruptOutputVariable = "KELVORN_TEST_CORRUPT_OUTPUT";

// Damages the file at path in place: the bytes of its second half are overwritten.
void CorruptFileForTest(const std::string& path);

// The hook that damages the output of the input named file_name ("*": every input).
TOutputHook CorruptionHook(const std::string& file_name);

// The hook for the environment's setting; empty when the variable is not set.
TOutputHook CorruptionHookFromEnvironment();

}  // namespace kelvorn
