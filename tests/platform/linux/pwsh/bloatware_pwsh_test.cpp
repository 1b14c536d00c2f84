// The AppX listing and removal scripts run by real PowerShell over stub packages.
#include <gtest/gtest.h>

#include "bloatware/bloatware_removal.h"
#include "bloatware/bloatware_states.h"
#include "common/powershell_runner.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix::bloatware {
namespace {

// Feeds the AppX scripts a fixed set of packages and checks both the result and the recorded stub
// calls. The fixture installs these stubs, sources() sends each script to PowerShell under the
// same root, and calls_of() then gives the arguments and pipeline input of each call. Two records
// share one family name, while BingNewsExtra and BingWeather are near misses that must stay
// untouched.
constexpr std::string_view kPackages =
    "$global:StubPackages = @(\n"
    "  [pscustomobject]@{ PackageFamilyName = 'Microsoft.BingNews_8wekyb3d8bbwe' },\n"
    "  [pscustomobject]@{ PackageFamilyName = 'Microsoft.BingNews_8wekyb3d8bbwe' },\n"
    "  [pscustomobject]@{ PackageFamilyName = 'Microsoft.BingNewsExtra_8wekyb3d8bbwe' })\n"
    "New-Stub 'Get-AppxPackage' { $global:StubPackages }\n"
    "New-Stub 'Remove-AppxPackage'\n"
    "New-Stub 'Get-AppxProvisionedPackage' { @(\n"
    "  [pscustomobject]@{ PackageName = 'Microsoft.BingNews_4.2.1.0_neutral_~_8wekyb3d8bbwe' },\n"
    "  [pscustomobject]@{ PackageName = 'Microsoft.BingWeather_4.2.1.0_neutral_~_8wekyb3d8bbwe' }) "
    "}\n"
    "New-Stub 'Remove-AppxProvisionedPackage'\n";

class PwshBloatware : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pwsh_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }
  // The script callback captures this, so the sources must not outlive the fixture. The app list
  // is empty, so an entry can be installed only through the AppX listing.
  StateSources sources() {
    return {[this](std::string_view script) { return run_powershell(root_.ctx(), script); },
            [] { return std::vector<apps::InstalledApp>{}; }};
  }
  // Declared before pwsh_, which is built from it.
  testing::TempRoot root_;
  testing::RealPowerShell pwsh_{root_, kPackages};
};

TEST_F(PwshBloatware, TheListingMarksTheCurrentUsersPackagesInstalled) {
  const std::vector<BloatwareEntry> entries = list_bloatware_states(sources());
  std::vector<std::string> installed;
  for (const BloatwareEntry& e : entries) {
    if (e.installed) installed.push_back(e.id);
  }
  // Two equal family names give one id, and BingNewsExtra does not count as BingNews.
  EXPECT_EQ(installed, std::vector<std::string>{"ms.bingnews"});
  const std::vector<wire::Json> listings = pwsh_.calls_of("Get-AppxPackage");
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_EQ(listings[0]["args"], wire::Json::array());
  EXPECT_EQ(pwsh_.errors(), "");
}

TEST_F(PwshBloatware, RemovalTakesTheOneFamilyForEveryUserAndItsProvisionedPackage) {
  const elevated::ElevatedResult done = remove_appx_all_users(sources(), "ms.bingnews");
  EXPECT_TRUE(done.ok) << done.message;
  EXPECT_EQ(done.message, "Removed");
  const std::vector<wire::Json> removed = pwsh_.calls_of("Remove-AppxPackage");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0]["args"], wire::Json::array({"-AllUsers", "-ErrorAction", "Stop"}));
  // Both records of the family reach a single call through the pipeline; BingNewsExtra is filtered
  // out before it.
  EXPECT_EQ(removed[0]["input"],
            wire::Json::array({{{"PackageFamilyName", "Microsoft.BingNews_8wekyb3d8bbwe"}},
                               {{"PackageFamilyName", "Microsoft.BingNews_8wekyb3d8bbwe"}}}));
  const std::vector<wire::Json> provisioned = pwsh_.calls_of("Remove-AppxProvisionedPackage");
  ASSERT_EQ(provisioned.size(), 1u);
  ASSERT_EQ(provisioned[0]["input"].size(), 1u);
  // A provisioned name carries the version between name and publisher id, so it cannot be found by
  // looking for the family name as a whole.
  EXPECT_EQ(provisioned[0]["input"][0]["PackageName"],
            "Microsoft.BingNews_4.2.1.0_neutral_~_8wekyb3d8bbwe");
  EXPECT_EQ(pwsh_.errors(), "");
}

TEST_F(PwshBloatware, AFailedRemovalIsItsMessage) {
  // The later stub of the same name replaces the one in kPackages, so just the removal fails while
  // the listing still answers.
  testing::RealPowerShell refusing{
      root_, std::string(kPackages) +
                 "New-Stub 'Remove-AppxPackage' { throw 'Deployment failed with HRESULT: "
                 "0x80073CFA' }\n"};
  const elevated::ElevatedResult done = remove_appx_all_users(sources(), "ms.bingnews");
  EXPECT_FALSE(done.ok);
  EXPECT_EQ(done.message, "ERR: Deployment failed with HRESULT: 0x80073CFA");
}

}  // namespace
}  // namespace corvantix::bloatware
