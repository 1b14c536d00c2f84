// The profile deletion script run by real PowerShell: its refusals decided on real
// folders and links of the stand-in drive, the CIM class answered by stubs.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/powershell_literal.h"
#include "disk/user_profiles.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix::disk {
namespace {

namespace fs = std::filesystem;

class PwshProfileRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    users_ = root_.host_root() + "/C/Users";
    for (const char* folder :
         {"Users/me", "Users/old", "Users/me/nested", "Elsewhere/outside", "Elsewhere/deep"}) {
      fs::create_directories(root_.host_root() + "/C/" + folder);
    }
    // This file marks the folder that the link "linked" leads to, so a deletion that followed the
    // link would show.
    root_.write("C:\\Users\\me\\keep.txt", "mine");
    // Two kinds of link are needed: "linked" is itself a link, while "via" is a link in the middle
    // of a path, so via/deep ends in a real folder that lies in Elsewhere.
    fs::create_directory_symlink(users_ + "/me", users_ + "/linked");
    fs::create_directory_symlink(root_.host_root() + "/C/Elsewhere", users_ + "/via");
    if (!pwsh_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }

  // Returns the stub text for the refusal test, one row for each situation the script has to tell
  // apart.
  std::string profiles() const {
    std::string rows;
    auto row = [&](const std::string& leaf, const std::string& sid, bool special, bool loaded) {
      rows += "[pscustomobject]@{ LocalPath = '" + leaf + "'; SID = '" + sid + "'; Special = $" +
              (special ? "true" : "false") + "; Loaded = $" + (loaded ? "true" : "false") + " },\n";
    };
    // This SID comes back in the "self" row below. That row is not loaded, so its refusal has to
    // come from the SID and not from the loaded flag.
    row(users_ + "/me", "S-1-5-21-1000-1001", false, true);
    row(users_ + "/old", "S-1-5-21-1000-1002", false, false);
    row(users_ + "/linked", "S-1-5-21-1000-1003", false, false);
    row(users_ + "/via/deep", "S-1-5-21-1000-1004", false, false);
    row(root_.host_root() + "/C/Elsewhere/outside", "S-1-5-21-1000-1005", false, false);
    // As text this path starts with the profiles folder, but the ".." leads out of it, so a plain
    // prefix comparison would let it pass.
    row(users_ + "/../Elsewhere/outside", "S-1-5-21-1000-1006", false, false);
    row(users_ + "/me/nested", "S-1-5-21-1000-1007", false, false);
    // This profile also lies outside the profiles folder; the case below expects the "special
    // profile" refusal, so that check has to win over the one on location.
    row(root_.host_root() + "/C/Windows/System32/config/systemprofile", "S-1-5-18", true, false);
    row(users_ + "/busy", "S-1-5-21-1000-1008", false, true);
    row(users_ + "/self", "S-1-5-21-1000-1001", false, false);
    // Drops the comma and line break after the last row, because PowerShell rejects a trailing
    // comma inside @( ). It relies on at least one row being there.
    rows.resize(rows.size() - 2);
    // The Get-CimInstance stub returns all rows whatever it is asked, so the choice by path has to
    // hold against the full list. Remove-CimInstance has no body and deletes nothing; the test
    // looks only at its recorded calls. The registry value makes users_ the profiles folder.
    return "$global:StubProfiles = @(\n" + rows +
           "\n)\n"
           "New-Stub 'Get-CimInstance' { $global:StubProfiles }\n"
           "New-Stub 'Remove-CimInstance'\n"
           "Set-StubKey 'HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList' @{ "
           "ProfilesDirectory = '" +
           users_ + "' }\n";
  }

  testing::TempRoot root_;
  std::string users_;
  testing::RealPowerShell pwsh_{root_, ""};
};

TEST_F(PwshProfileRemoval, RefusesEveryProfileWhoseFolderLeadsElsewhereBeforeRemovingAnything) {
  struct Case {
    std::string path;
    std::string refusal;  // empty: removed
  };
  // Each path but the last has a row in profiles(). The path ending in "nobody" has none, so it
  // must end in "profile not found" and not in a refusal.
  const std::vector<Case> cases = {
      {users_ + "/old", ""},
      {users_ + "/linked", "refused: profile folder is a link"},
      {users_ + "/via/deep", "refused: profile folder is a link"},
      {root_.host_root() + "/C/Elsewhere/outside",
       "refused: profile folder is outside the profiles folder"},
      {users_ + "/../Elsewhere/outside", "refused: profile folder is outside the profiles folder"},
      {users_ + "/me/nested", "refused: profile folder lies inside another profile"},
      {root_.host_root() + "/C/Windows/System32/config/systemprofile", "refused: special profile"},
      {users_ + "/busy", "refused: profile is loaded"},
      {users_ + "/self", "refused: current user's profile"},
      {users_ + "/nobody", "profile not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A new instance for each case keeps the removal made for "old" out of the counts of the cases
    // after it.
    testing::RealPowerShell run{root_, profiles()};
    const Status removed = remove_user_profile(root_.ctx(), c.path);
    const std::vector<wire::Json> removals = run.calls_of("Remove-CimInstance");
    if (c.refusal.empty()) {
      EXPECT_TRUE(removed) << removed.error();
      ASSERT_EQ(removals.size(), 1u);
      // The removal gets the profile object itself, so the recorded argument can be checked for
      // its LocalPath.
      EXPECT_EQ(removals[0]["args"][0], "-InputObject");
      EXPECT_EQ(removals[0]["args"][1]["LocalPath"], c.path);
      EXPECT_EQ(run.errors(), "");
    } else {
      ASSERT_FALSE(removed);
      // The refusal is searched for inside the error, which may hold more text around it.
      EXPECT_NE(removed.error().find(c.refusal), std::string::npos) << removed.error();
      EXPECT_EQ(removals.size(), 0u);
    }
    // Checked after every case, the successful one too. The removal cmdlet is a stub, so a lost
    // file would mean that something else deleted it.
    EXPECT_EQ(root_.read("C:\\Users\\me\\keep.txt"), "mine");
  }
}

TEST_F(PwshProfileRemoval, AHostileFolderNameReachesTheRemovalExactlyAndRunsNothing) {
  std::vector<std::string> names = testing::hostile_values();
  // Brackets, * and ? are wildcards in PowerShell patterns: [a-z] matches a single letter and not
  // its own text, so a pattern match would miss this very folder.
  names.push_back("wild [a-z] * ? card");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = users_ + "/" + name;
    // The folder is really created, so the script's checks on folders and links have something to
    // look at.
    fs::create_directories(path);
    // The same folder name in a second profile that is loaded: the removal must pick the
    // profile by its whole path, never by a pattern that also matches the other.
    testing::RealPowerShell run{
        root_,
        "$global:StubProfiles = @(\n"
        "  [pscustomobject]@{ LocalPath = " +
            powershell_single_quoted(path) +
            "; SID = 'S-1-5-21-1000-1010'; Special = $false; Loaded = $false },\n"
            "  [pscustomobject]@{ LocalPath = " +
            powershell_single_quoted(path + "x") +
            "; SID = 'S-1-5-21-1000-1011'; Special = $false; Loaded = $true })\n"
            "New-Stub 'Get-CimInstance' { $global:StubProfiles }\n"
            "New-Stub 'Remove-CimInstance'\n"
            "Set-StubKey 'HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList' "
            "@{ ProfilesDirectory = " +
            powershell_single_quoted(users_) + " }\n"};
    const Status removed = remove_user_profile(root_.ctx(), path);
    EXPECT_TRUE(removed) << removed.error();
    const std::vector<wire::Json> removals = run.calls_of("Remove-CimInstance");
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0]["args"][1]["LocalPath"], path);
    // The SID tells the two profiles apart: 1010 is the wanted one, 1011 the loaded neighbour
    // whose path has an extra "x" at the end.
    EXPECT_EQ(removals[0]["args"][1]["SID"], "S-1-5-21-1000-1010");
    // The folder name is data on its whole way, so no call of this command may be recorded.
    EXPECT_EQ(run.calls_of("Invoke-Breakout").size(), 0u);
    EXPECT_EQ(run.errors(), "");
  }
}

TEST_F(PwshProfileRemoval, TheListingIsReadIntoProfilesWithOneProfileUnwrappedOrNone) {
  struct Case {
    std::string rows;
    std::vector<std::string> names;
  };
  // The rows go from none through one, which PowerShell may unwrap to a bare object, to three. In
  // the last case the row with a null LocalPath is dropped, so three rows give two names. A name
  // is the last part of the path: C:\Users\ann gives "ann".
  const std::vector<Case> cases = {
      {"", {}},
      {"[pscustomobject]@{ LocalPath = 'C:\\Users\\ann'; Special = $false; Loaded = $false; "
       "LastUseTime = $null }",
       {"ann"}},
      {"[pscustomobject]@{ LocalPath = 'C:\\Users\\ann'; Special = $false; Loaded = $true; "
       "LastUseTime = (Get-Date).AddDays(-3) },\n"
       "[pscustomobject]@{ LocalPath = $null; Special = $true; Loaded = $false },\n"
       "[pscustomobject]@{ LocalPath = 'C:\\Windows\\ServiceProfiles\\LocalService'; Special = "
       "$true; Loaded = $true; LastUseTime = $null }",
       {"ann", "LocalService"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    testing::RealPowerShell run{root_, "New-Stub 'Get-CimInstance' { @(" + c.rows + ") }"};
    const std::vector<UserProfile> listed = list_user_profiles(root_.ctx());
    std::vector<std::string> names;
    for (const UserProfile& p : listed) names.push_back(p.user_name);
    EXPECT_EQ(names, c.names);
    // Only the last case lists two profiles, so these field checks run for that one alone.
    if (listed.size() == 2) {
      EXPECT_EQ(listed[0].path, "C:\\Users\\ann");
      // The stub works out its date when it is called, so slightly more than three days have
      // passed when the age is taken, which gives 3 whole days.
      EXPECT_EQ(listed[0].days_since_use, 3);
      EXPECT_TRUE(listed[0].last_use.has_value());
      EXPECT_TRUE(listed[0].is_loaded);
      EXPECT_EQ(listed[1].last_use, std::nullopt);
      // Without a last use the day count is 999, so such a profile looks long unused; last_use is
      // what tells it from a real age.
      EXPECT_EQ(listed[1].days_since_use, 999);
      EXPECT_TRUE(listed[1].is_special);
    }
    EXPECT_EQ(run.errors(), "");
    const std::vector<wire::Json> queries = run.calls_of("Get-CimInstance");
    // One query has to serve the whole list, with the class name as its first argument.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0]["args"][0], "Win32_UserProfile");
  }
}

}  // namespace
}  // namespace corvantix::disk
