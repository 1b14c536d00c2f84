// The drivers' scripts run by real PowerShell: pnputil a program in the stand-in's system
// folder that prints a recorded CSV, the CIM classes and the update search stubs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "drivers/driver_store.h"
#include "drivers/driver_updates.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix::drivers {
namespace {

namespace fs = std::filesystem;

// Runs the driver store query and the update search through real PowerShell and checks the entries
// they return. The store query reads the CSV of a fake pnputil, which must be written before the
// query starts; the update search gets its drivers from a stubbed CIM cmdlet and its updates from
// a stubbed COM object. Each test builds its own RealPowerShell over the shared root, and the
// fixture's one decides whether to skip.
class PwshDriverScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!probe_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }
  // pnputil.exe of the stand-in's system folder printing `csv` (a banner line first).
  void pnputil_prints(const std::string& csv) {
    const fs::path program =
        testing::host_path(root_, root_.ctx().processes->system_program("pnputil.exe"));
    fs::create_directories(program.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is made executable and run. The quoted CSV marker stops the shell from expanding anything in
    // the text. A csv that is not empty must end in a line break, or the closing marker would not
    // stand on its own line.
    std::ofstream(program) << "#!/bin/sh\ncat <<'CSV'\nMicrosoft PnP Utility\n" << csv << "CSV\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  testing::TempRoot root_;
  testing::RealPowerShell probe_{root_, ""};
};

TEST_F(PwshDriverScripts, TheDriverStoreIsReadFromPnputilsCsvWithOneDriverUnwrapped) {
  const std::string header =
      "DriverName,OriginalName,ProviderName,ClassName,ClassGUID,DriverVersion,SignerName\n";
  // The version column holds date and version together; they are split at the space into two
  // fields of the entry.
  const std::string one =
      "oem3.inf,nvlddmkm.inf,NVIDIA,Display,{4d36e968},05/14/2024 31.0.15.5244,Microsoft\n";
  // The quoted name contains a comma, so cutting the line at each comma would shift the later
  // columns.
  const std::string two =
      "oem7.inf,\"rt640x64, lan.inf\",Realtek,Net,{4d36e972},1/2/2023 10.68.815.2023,Microsoft\n";
  // An empty csv leaves just the banner line, which must not be taken for a driver.
  struct Case {
    std::string csv;
    std::vector<DriverEntry> entries;
  } cases[] = {
      {"", {}},
      {header + one,
       {{"oem3.inf", "nvlddmkm.inf", "NVIDIA", "Display", "05/14/2024", "31.0.15.5244", 0}}},
      {header + one + two,
       {{"oem3.inf", "nvlddmkm.inf", "NVIDIA", "Display", "05/14/2024", "31.0.15.5244", 0},
        {"oem7.inf", "rt640x64, lan.inf", "Realtek", "Net", "1/2/2023", "10.68.815.2023", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    testing::RealPowerShell pwsh{root_, ""};
    pnputil_prints(c.csv);
    EXPECT_EQ(query_driver_store(root_.ctx()), c.entries);
    EXPECT_EQ(pwsh.errors(), "");
  }
}

TEST_F(PwshDriverScripts, UpdatesComeFromTheSearchAndTheOldSignedDrivers) {
  // The dates are counted back from today, so both drivers stay three years old whenever the test
  // runs. Search is a script method and not a stub, so it records its call itself.
  // CreateUpdateSearcher goes through $this because the local $searcher is gone by the time it is
  // called.
  testing::RealPowerShell pwsh{
      root_,
      "New-Stub 'Get-CimInstance' { [pscustomobject]@{ DriverDate = (Get-Date).AddYears(-3); "
      "Manufacturer = 'Realtek'; DeviceClass = 'NET'; HardWareID = 'PCI\\VEN_10EC'; DeviceName = "
      "'Realtek PCIe GbE'; DriverVersion = '10.1' }; [pscustomobject]@{ DriverDate = "
      "(Get-Date).AddYears(-3); Manufacturer = 'Microsoft'; DeviceClass = 'NET'; DeviceName = "
      "'Inbox' } }\n"
      "$global:StubComObjects['Microsoft.Update.Session'] = {\n"
      "  $searcher = [pscustomobject]@{}\n"
      "  $searcher | Add-Member -MemberType ScriptMethod -Name Search -Value { param($c) "
      "Write-StubCall 'Search' @($c); [pscustomobject]@{ Updates = @() } }\n"
      "  $session = [pscustomobject]@{ Searcher = $searcher }\n"
      "  $session | Add-Member -MemberType ScriptMethod -Name CreateUpdateSearcher -Value { "
      "$this.Searcher }\n"
      "  $session\n"
      "}\n"};
  const DriverUpdatesReport report = find_driver_updates(root_.ctx());
  EXPECT_EQ(report.error, std::nullopt);
  // The search returns no updates, so the one entry comes from the installed drivers; the
  // Microsoft one is left out despite its equal age.
  ASSERT_EQ(report.entries.size(), 1u);
  EXPECT_EQ(report.entries[0].provider, "Realtek");
  EXPECT_EQ(report.entries[0].title, "Realtek PCIe GbE - 10.1");
  EXPECT_EQ(pwsh.calls_of("Search").size(), 1u);
  EXPECT_EQ(pwsh.errors(), "");
}

TEST_F(PwshDriverScripts, AFailedUpdateSearchIsItsError) {
  // No COM object is registered here, so creating the update session fails.
  testing::RealPowerShell pwsh{root_, "New-Stub 'Get-CimInstance' { }\n"};
  const DriverUpdatesReport report = find_driver_updates(root_.ctx());
  ASSERT_TRUE(report.error.has_value());
  // Looks for the class name alone, since the rest of the text is PowerShell's own.
  EXPECT_NE(report.error->find("Microsoft.Update.Session"), std::string::npos) << *report.error;
}

}  // namespace
}  // namespace corvantix::drivers
