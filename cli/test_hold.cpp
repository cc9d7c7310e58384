#include "cli/test_hold.h"

#include <cstdlib>
#include <fstream>
#include <thread>

namespace kelvorn {

void HoldForTest(const std::string& ready_file, const std::atomic<int>& stop) {
  std::ofstream(ready_file, std::ios::binary | std::ios::trunc).close();
  // The stop flag is set by a signal handler, which can wake nothing: look at it often.
  constexpr auto kPoll = std::chrono::milliseconds(5);
  const auto give_up = std::chrono::steady_clock::now() + kMaxHold;
  while (stop.load() == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(kPoll);
  }
}

TOutputHook HoldHookFromEnvironment(const std::atomic<int>& stop) {
  const char* value = std::getenv(kHoldOutputVariable);
  if (value == nullptr || *value == '\0') {
    return {};
  }
  const std::string ready_file = value;
  return
      [ready_file, &stop](const TFileTask&, const std::string&) { HoldForTest(ready_file, stop); };
}

}  // namespace kelvorn
