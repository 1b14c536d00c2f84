/*
 * Sends PowerShell requests through the port in a temporary root's context. One script reports
 * from the inside which command line and environment it was given; the other request must come
 * back as an error that names the missing program.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "core/text.h"
#include "platform/powershell.h"
#include "platform/win32/wine.h"
#include "support/temp_root.h"

namespace corvantix::platform::win32 {
namespace {

using ::testing::HasSubstr;

TEST(Win32PowerShell, WindowsPowerShellRunsTheScriptWithoutProfileOrPolicy) {
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "Wine ships only a stub powershell.exe that runs no script";
  }
  testing::TempRoot root;
  PowerShellRequest request;
  // The request never passes an execution policy itself, so "True" after the bar shows that run()
  // put the switch on the command line.
  request.args = {"-Command",
                  "Write-Output ($env:CVX_PS_PROBE + '|' + [Environment]::CommandLine.Contains("
                  "'-ExecutionPolicy Bypass'))"};
  request.env = {{"CVX_PS_PROBE", "probe"}};
  auto r = root.ctx().powershell->run(request);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0) << r->err;
  EXPECT_EQ(trim_ascii(r->out), "probe|True");
}

TEST(Win32PowerShell, CoreFlavorIsAnErrorWhenPwshIsNotInPath) {
  testing::TempRoot root;
  auto& env = *root.ctx().env;
  const auto path = env.get("PATH");
  env.set("PATH", root.dir());
  PowerShellRequest request;
  request.flavor = PowerShellFlavor::Core;
  request.args = {"-Command", "exit 0"};
  auto r = root.ctx().powershell->run(request);
  // PATH is put back before the assertions, because a failing ASSERT leaves the test at once.
  if (path) env.set("PATH", *path);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("pwsh"));
}

}  // namespace
}  // namespace corvantix::platform::win32
