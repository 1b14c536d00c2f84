// Under Wine the first process that needs the desktop starts Wine's desktop process and
// hands it its own standard error, which that process keeps open until the Wine server
// ends. Were that first process a child whose output a test reads (corvantix.exe is a
// GUI program and asks for the desktop at its start), the output would never end and
// the test would wait on it. So the test binary asks for the desktop before any test.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32/wine.h"

namespace corvantix::testing {
namespace {

class WineDesktopFirst final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (running_under_wine()) GetDesktopWindow();
  }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new WineDesktopFirst);

}  // namespace
}  // namespace corvantix::testing
