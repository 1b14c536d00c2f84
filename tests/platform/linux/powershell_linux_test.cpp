// The PowerShell stand-in: whatever sits at the stand-in drive's Windows PowerShell path,
// started as Win32 starts it; nothing there (and pwsh always) cannot be started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_powershell.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::platform {
namespace {

using ::testing::ElementsAre;

TEST(LinuxPowerShell, CannotBeStartedWithoutAProgramAtItsPath) {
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

TEST(LinuxPowerShell, StartsTheProgramAtTheDrivesPathWithTheWindowsArguments) {
  testing::TempRoot root;
  testing::FakePowerShell fake(root);
  ASSERT_TRUE(fake.installed());
  EXPECT_EQ(fake.program(), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  // A plain line goes to standard output, #stderr sends its text to standard error, and #exit sets
  // the exit code.
  fake.answer("1", "out line\n#stderr err line\n#exit 3");
  PowerShellRequest request;
  request.args = {"-Command", "Get-Thing 'a b'"};
  // A value sets the variable for the child, and nullopt removes an inherited one.
  request.env = {{"CVX_PS_VALUE", "v\u00e9"}, {"HOME", std::nullopt}};
  auto r = root.ctx().powershell->run(request);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->out, "out line\n");
  EXPECT_EQ(r->err, "err line\n");
  const auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 1u);
  // The port puts four switches of its own before the request's arguments. The script, with its
  // blank and single quotes, arrives as one argument.
  EXPECT_THAT(calls[0].at("args").get<std::vector<std::string>>(),
              ElementsAre("-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                          "Get-Thing 'a b'"));
  EXPECT_EQ(calls[0].at("env").value("CVX_PS_VALUE", "?"), "v\u00e9");
  EXPECT_FALSE(calls[0].at("env").contains("HOME"));

  // pwsh is never the fake.
  request.flavor = PowerShellFlavor::Core;
  EXPECT_FALSE(root.ctx().powershell->run(request));
  // Still one recorded call, so the Core request did not fall back to the fake.
  EXPECT_EQ(fake.calls().size(), 1u);
}

}  // namespace
}  // namespace corvantix::platform
