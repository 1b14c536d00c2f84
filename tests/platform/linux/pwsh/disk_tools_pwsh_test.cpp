// Disk compaction and language-pack removal run by real PowerShell over stub cmdlets.
#include <gtest/gtest.h>

#include <filesystem>

#include "disk/disk_compaction.h"
#include "disk/language_packs.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix::disk {
namespace {

// Runs disk compaction and language removal through real PowerShell and compares what the stub
// cmdlets received with what the caller was told. Each case builds its own RealPowerShell over the
// shared root, so its recorded calls start from none. The fixture's own instance has no stubs and
// serves to skip the tests where PowerShell is unavailable; it is built from the root and so must
// be declared after it.
class PwshDiskTools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!probe_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }
  testing::TempRoot root_;
  testing::RealPowerShell probe_{root_, ""};
};

TEST_F(PwshDiskTools, OptimizeVhdReceivesTheDiskPathExactly) {
  CompactTools tools = system_compact_tools(root_.ctx());
  // With this entry cleared, the run does not depend on what the tool lookup found on the host.
  tools.pwsh = std::nullopt;
  // Answers that each disk can be opened, so the result depends on the script alone.
  tools.opens_for_writing = [](const std::string&) { return true; };
  for (const std::string& hostile : testing::hostile_values()) {
    if (hostile.find('"') != std::string::npos || hostile.find('\n') != std::string::npos) {
      continue;  // refused before any program runs
    }
    SCOPED_TRACE(hostile);
    // The hostile text becomes a folder name, and write() returns the full path that the cmdlet
    // must later receive.
    const std::string path = root_.write("disks\\" + hostile + "\\d.vhdx", "disk");
    testing::RealPowerShell pwsh{root_, "New-Stub 'Optimize-VHD'"};

    const elevated::ElevatedResult result = compact_vhdx(root_.ctx(), tools, path);

    EXPECT_TRUE(result.ok) << result.message;
    const std::vector<wire::Json> calls = pwsh.calls_of("Optimize-VHD");
    ASSERT_EQ(calls.size(), 1u);
    // The path must arrive as one argument, neither split nor altered by the characters in it.
    EXPECT_EQ(calls[0]["args"],
              wire::Json::array({"-Path", path, "-Mode", "Full", "-ErrorAction", "Stop"}));
    // A recorded call here would mean that part of a path had run as a command.
    EXPECT_EQ(pwsh.calls_of("Invoke-Breakout").size(), 0u);
    EXPECT_EQ(pwsh.errors(), "");
  }
}

TEST_F(PwshDiskTools, LanguageRemovalTakesTheInstalledCapabilitiesOfTheOneCode) {
  // For de-DE two of the four qualify: OCR is not installed, and de-CH differs in its region.
  const std::string capabilities =
      "New-Stub 'Get-WindowsCapability' { @(\n"
      "  [pscustomobject]@{ Name = 'Language.Basic~~~de-DE~0.0.1.0'; State = 'Installed' },\n"
      "  [pscustomobject]@{ Name = 'Language.Speech~~~de-DE~0.0.1.0'; State = 'Installed' },\n"
      "  [pscustomobject]@{ Name = 'Language.OCR~~~de-DE~0.0.1.0'; State = 'NotPresent' },\n"
      "  [pscustomobject]@{ Name = 'Language.Basic~~~de-CH~0.0.1.0'; State = 'Installed' }) }\n";
  struct Case {
    std::string remove_stub;
    std::string code;
    bool ok;
    std::string message;
    std::size_t removals;
  };
  // The third stub tests $args[2], the name after -Online and -Name. Basic is removed and Speech
  // throws, yet both calls are recorded, so removals is 2 while ok is false and the message names
  // just the failure.
  const std::vector<Case> cases = {
      {"New-Stub 'Remove-WindowsCapability'", "de-DE", true,
       "REMOVED:Language.Basic~~~de-DE~0.0.1.0,Language.Speech~~~de-DE~0.0.1.0", 2},
      {"New-Stub 'Remove-WindowsCapability'", "fr-FR", false,
       "No removable language capability found for 'fr-FR'. The language may have been "
       "installed via legacy tools - use Settings \xE2\x86\x92 Time & Language to remove it.",
       0},
      {"New-Stub 'Remove-WindowsCapability' { if ($args[2] -like 'Language.Speech*') { throw "
       "'The operation is not supported.' } }",
       "de-DE", false, "FAILED:Language.Speech~~~de-DE~0.0.1.0: The operation is not supported.",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " " + c.remove_stub);
    testing::RealPowerShell pwsh{root_, capabilities + c.remove_stub};
    const elevated::ElevatedResult result = remove_language_capability(root_.ctx(), c.code);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.message, c.message);
    const std::vector<wire::Json> removals = pwsh.calls_of("Remove-WindowsCapability");
    ASSERT_EQ(removals.size(), c.removals);
    // With no match there is no first call to look at.
    if (c.removals > 0) {
      EXPECT_EQ(removals[0]["args"],
                wire::Json::array({"-Online", "-Name", "Language.Basic~~~de-DE~0.0.1.0",
                                   "-ErrorAction", "Stop"}));
    }
    EXPECT_EQ(pwsh.errors(), "");
  }
}

}  // namespace
}  // namespace corvantix::disk
