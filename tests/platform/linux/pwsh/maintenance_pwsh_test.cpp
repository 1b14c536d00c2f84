// The search-index repair run by real PowerShell: the script, as the repair task's
// command line hands it to PowerShell, stops the service, deletes the index and starts
// the service again, each a stub.
#include <gtest/gtest.h>

#include "common/powershell_runner.h"
#include "maintenance/maintenance_scripts.h"
#include "maintenance/maintenance_task.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "platform/linux/windows_args.h"
#include "support/temp_root.h"

namespace corvantix::maintenance {
namespace {

TEST(PwshMaintenance, RepairSearchStopsDeletesAndStarts) {
  testing::TempRoot root;
  testing::RealPowerShell pwsh{root,
                               "New-Stub 'Stop-Service'\nNew-Stub 'Remove-Item'\n"
                               "New-Stub 'Start-Service'\n$env:ProgramData = 'C:\\ProgramData'\n"};
  if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  // What PowerShell receives: the task's command line split by the Windows rules (cmd
  // passes it on as written).
  const std::vector<std::string> args =
      platform::linux_standin::split_windows_args(find_maintenance_task("repair-search")->command);
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[2], "-Command");
  (void)run_powershell(root.ctx(), args[3]);
  std::vector<std::string> order;
  for (const wire::Json& call : pwsh.calls()) order.push_back(call["command"]);
  EXPECT_EQ(order, (std::vector<std::string>{"Stop-Service", "Remove-Item", "Start-Service"}));
  EXPECT_EQ(pwsh.calls_of("Stop-Service")[0]["args"], wire::Json::array({"WSearch", "-Force"}));
  EXPECT_EQ(pwsh.calls_of("Remove-Item")[0]["args"],
            wire::Json::array({"-Recurse", "-Force",
                               "C:\\ProgramData\\Microsoft\\Search\\Data\\Applications\\Windows\\"
                               "Windows.edb",
                               "-ErrorAction", "SilentlyContinue"}));
  EXPECT_EQ(pwsh.calls_of("Start-Service")[0]["args"], wire::Json::array({"WSearch"}));
  EXPECT_EQ(pwsh.errors(), "");
}

}  // namespace
}  // namespace corvantix::maintenance
