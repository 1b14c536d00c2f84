// The scoop and npm commands run by real PowerShell, the managers stub functions that
// answer recorded outputs: the listings read by the program's parsers, the upgrades
// handed the package id as one argument.
#include <gtest/gtest.h>

#include "packages/package_listing.h"
#include "packages/upgrade_runner.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/event_recorder.h"
#include "support/temp_root.h"
#include "support/test_paths.h"

namespace corvantix::packages {
namespace {

// A stub manager that writes the lines of a fixture the way the real one does: scoop
// through Write-Host (the information stream), npm on standard output.
std::string manager_stub(const std::string& name, const std::string& fixture, bool host) {
  // Get-Content hands on one line at a time, and host picks the stream each line goes to. The path
  // stands between single quotes unescaped, so the fixtures folder must not have a quote in its
  // name.
  return "New-Stub '" + name + "' { Get-Content -LiteralPath '" + testing::fixtures_dir() + "/" +
         fixture + "' -Encoding utf8 | ForEach-Object { " + (host ? "Write-Host $_" : "$_") +
         " } }\n";
}

// Joins name and available version, as in "7zip 23.01", and keeps the order of the list, so the
// comparisons below check order too.
std::vector<std::string> names_of(const std::vector<UpgradablePackage>& packages) {
  std::vector<std::string> out;
  for (const UpgradablePackage& p : packages) out.push_back(p.name + " " + p.available_version);
  return out;
}

// The probe_ member has no stubs and only answers whether PowerShell is there; each test builds
// its own instance with the stubs it needs.
class PwshPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!probe_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }
  testing::TempRoot root_;
  testing::RealPowerShell probe_{root_, ""};
};

TEST_F(PwshPackages, TheListingsReadTheManagersRecordedOutputs) {
  // Both managers share one instance, so a single call record covers both listings.
  testing::RealPowerShell pwsh{root_,
                               manager_stub("scoop", "packages/scoop-status.txt", true) +
                                   manager_stub("npm", "packages/npm-outdated-global.json", false)};
  Result<std::vector<UpgradablePackage>> scoop = list_scoop_upgrades(root_.ctx());
  ASSERT_TRUE(scoop) << scoop.error();
  EXPECT_EQ(names_of(*scoop), (std::vector<std::string>{"7zip 23.01", "git 2.43.0.windows.1"}));
  Result<std::vector<UpgradablePackage>> npm = list_npm_upgrades(root_.ctx());
  ASSERT_TRUE(npm) << npm.error();
  EXPECT_EQ(names_of(*npm), (std::vector<std::string>{"is-number 7.0.0", "left-pad 1.3.0"}));
  // Calls are expected in the order they were made: scoop was listed first, so it is at index 0.
  const std::vector<wire::Json> calls = pwsh.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["args"], wire::Json::array({"status"}));
  EXPECT_EQ(calls[1]["args"], wire::Json::array({"outdated", "-g", "--json", "--long"}));
  EXPECT_EQ(pwsh.errors(), "");
}

TEST_F(PwshPackages, AnUpgradeHandsTheIdOverAsOneArgument) {
  // Unquoted, @x is splatting in PowerShell and would pass the contents of a variable x in place
  // of the text, so an id with a leading @ shows whether it is handed over literally. The scoop
  // ids go through unchanged, while the npm id gains a suffix: "@scope/name" becomes
  // "@scope/name@latest".
  struct Case {
    const char* source;
    const char* id;
    std::vector<std::string> args;
  } cases[] = {
      {"scoop", "@x", {"update", "@x"}},
      {"scoop", "extras/vscode", {"update", "extras/vscode"}},
      {"npm", "@scope/name", {"install", "-g", "@scope/name@latest"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Both stubs exist in every case, and the new instance keeps earlier cases out of the record.
    // In the scoop stub $args[1] is the id, since $args[0] is "update".
    testing::RealPowerShell pwsh{root_,
                                 "New-Stub 'scoop' { Write-Host ('Updating ' + $args[1]) }\n"
                                 "New-Stub 'npm' { 'changed 1 package' }\n"};
    testing::EventRecorder events;
    UpgradeCancelTable table;
    UpgradePorts p = system_upgrade_ports(root_.ctx(), events.emitter());
    // The ports are filled by position: process runner, PowerShell and emitter come from the
    // system ports, while the second is replaced by a function that returns nothing and the cancel
    // table is the test's own.
    const UpgradePorts ports{p.processes, [] { return std::optional<std::string>(); }, p.powershell,
                             table, p.emit};
    auto ran = run_package_upgrade(ports, c.source, c.id);
    ASSERT_TRUE(ran) << ran.error();
    // Two results are checked: ran says that the run itself came back without an error, ran->ok
    // that the upgrade counted as successful.
    EXPECT_TRUE(ran->ok);
    const std::vector<wire::Json> calls = pwsh.calls_of(c.source);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["args"], wire::Json(c.args));
    EXPECT_EQ(pwsh.errors(), "");
  }
}

}  // namespace
}  // namespace corvantix::packages
