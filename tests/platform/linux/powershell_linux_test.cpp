// There is no PowerShell on the Linux host: the stand-in says so every time.
#include <gtest/gtest.h>

#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

TEST(LinuxPowerShell, CannotBeStarted) {
  testing::TempRoot root;
  for (auto flavor : {PowerShellFlavor::Windows, PowerShellFlavor::Core}) {
    PowerShellRequest request;
    request.flavor = flavor;
    request.args = {"-Command", "Write-Output 1"};
    auto r = root.ctx().powershell->run(request);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "PowerShell cannot be started");
  }
}

}  // namespace
}  // namespace corvantix::platform
