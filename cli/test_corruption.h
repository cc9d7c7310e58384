// A testing seam of the program itself: with KELVORN_TEST_CORRUPT_OUTPUT set, outputs are
// damaged after they are written and before they are verified, so that tests can show
// that verification catches a damaged file and removes it. The value is the file name of
// the input whose output is damaged, or "*" for every file.
#pragma once

#include <functional>
#include <string>

#include "cli/file_task.h"

namespace kelvorn {

inline constexpr const char* kCorruptOutputVariable = "KELVORN_TEST_CORRUPT_OUTPUT";

// Damages the file at path in place: the bytes of its second half are overwritten.
void CorruptFileForTest(const std::string& path);

// The hook for the environment's setting; empty when the variable is not set.
std::function<void(const TFileTask& task, const std::string& path)> CorruptionHookFromEnvironment();

}  // namespace kelvorn
