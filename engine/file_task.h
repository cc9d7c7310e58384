// One file of a run as its plan sees it: the input, the output it is written to, its size,
// and whether the plan already refuses it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/run_messages.h"

namespace kelvorn {

struct TFileTask {
  std::string input;      // file-system bytes
  std::string output;     // file-system bytes
  std::int64_t size = 0;  // input bytes, for progress and the memory budget (0 when unknown)
  TReason refusal;        // why the plan refuses the file; none when it may go on
};

}  // namespace kelvorn
