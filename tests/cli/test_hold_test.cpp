// The program's hold seam: inert without its variable, and with it a run waits at the known
// point until it is asked to stop, having said so through the ready file first.
#include "cli/test_hold.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "support/files.h"

namespace kelvorn {
namespace {

namespace fs = std::filesystem;

// Sets the variable for one test and removes it again.
class HoldVariable {
 public:
  explicit HoldVariable(const char* value) {
    if (value != nullptr) {
      ::setenv(kHoldOutputVariable, value, 1);
    } else {
      ::unsetenv(kHoldOutputVariable);
    }
  }
  ~HoldVariable() { ::unsetenv(kHoldOutputVariable); }
};

TEST(HoldHook, IsInertWithoutItsVariable) {
  const std::atomic<int> stop{0};
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value == nullptr ? "unset" : "empty");
    const HoldVariable variable(value);
    EXPECT_FALSE(HoldHookFromEnvironment(stop));
  }
}

TEST(HoldHook, SaysItIsReadyThenWaitsForTheStop) {
  const testing::ScratchFolder scratch;
  const std::string ready = scratch / "ready";
  const HoldVariable variable(ready.c_str());
  std::atomic<int> stop{0};
  const auto hook = HoldHookFromEnvironment(stop);
  ASSERT_TRUE(hook);
  // The "signal" comes only once the ready file is there, as the end-to-end script sends it.
  std::atomic<bool> returned{false};
  std::thread signaller([&] {
    while (!fs::exists(ready) && !returned.load()) {
      std::this_thread::yield();
    }
    stop.store(15);
  });
  hook(TFileTask{}, scratch / "output.tmp");
  const int stop_seen = stop.load();
  returned.store(true);
  signaller.join();
  EXPECT_EQ(stop_seen, 15) << "the hold ended before the stop (or never said it was ready)";
}

}  // namespace
}  // namespace kelvorn
