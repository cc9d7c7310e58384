// What became of one file of a run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/tarvel_safe_file.h"
#include "engine/run_messages.h"

namespace kelvorn {

struct TFileResult {
  bool succeeded = false;
  int pages = 0;
  TReason reason;                     // why it failed
  std::vector<std::string> warnings;  // of a protected file (repaired, signatures broken)
  bool ran = false;  // the run started this file (a cancelled run leaves later files unstarted)
  // A written and verified output waiting for its commit.
  std::shared_ptr<TTarvelSafeFile> staged;
};

}  // namespace kelvorn
