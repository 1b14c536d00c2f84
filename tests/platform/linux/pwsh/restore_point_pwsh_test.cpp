// The restore point script run by real PowerShell against the fake registry.
#include <gtest/gtest.h>

#include "health/restore_point.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix::health {
namespace {

// The fake registry's spelling of the key, with the full hive name; the seed below writes the same
// key as HKLM:\.
constexpr std::string_view kKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore";

class PwshRestorePoint : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!probe_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }
  testing::TempRoot root_;
  testing::RealPowerShell probe_{root_, ""};
};

TEST_F(PwshRestorePoint, KeepsTheExistingSystemRestoreKeyWithItsValuesAndSubKeys) {
  // The two values and the Setup subkey would be lost if the script made the key anew, so each is
  // looked up after the run.
  testing::RealPowerShell pwsh{
      root_,
      "Set-StubKey 'HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore' "
      "@{ RPSessionInterval = 1; DisableSR = 0 }\n"
      "Set-StubKey 'HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore\\Setup'"
      " @{ Done = 1 }\n"
      "New-Stub 'Checkpoint-Computer'\n"};

  // The harness has to exist before this call, which starts the launcher it wrote.
  const elevated::ElevatedResult made = create_system_restore_point(root_.ctx(), "Before tweaks");

  EXPECT_TRUE(made.ok) << made.message;
  EXPECT_EQ(made.message, "Restore point 'Before tweaks' created.");
  const wire::Json registry = pwsh.registry();
  const wire::Json& key = registry[std::string(kKey)];
  EXPECT_EQ(key["RPSessionInterval"], 1);
  EXPECT_EQ(key["DisableSR"], 0);
  // The value the script adds. At 0 Windows does not skip a restore point because a recent one
  // exists.
  EXPECT_EQ(key["SystemRestorePointCreationFrequency"], 0);
  EXPECT_EQ(registry[std::string(kKey) + "\\Setup"]["Done"], 1);
  // The key was seeded, so the script must take the path that creates nothing.
  EXPECT_EQ(pwsh.calls_of("New-Item").size(), 0u);
  EXPECT_EQ(pwsh.errors(), "");
}

TEST_F(PwshRestorePoint, CreatesAMissingKeyAndHandsEveryDescriptionOverExactly) {
  std::vector<std::string> descriptions = testing::hostile_values();
  // The plain text goes first, so a failure on it points at the script itself and not at the
  // quoting.
  descriptions.insert(descriptions.begin(), "Before tweaks");
  for (const std::string& description : descriptions) {
    SCOPED_TRACE(description);
    // No key is seeded, so the script has to create it before it can write the frequency. A
    // New-Stub without a body is enough to record the call.
    testing::RealPowerShell pwsh{root_, "New-Stub 'Checkpoint-Computer'\n"};

    const elevated::ElevatedResult made = create_system_restore_point(root_.ctx(), description);

    EXPECT_TRUE(made.ok) << made.message;
    EXPECT_EQ(pwsh.registry()[std::string(kKey)]["SystemRestorePointCreationFrequency"], 0);
    const std::vector<wire::Json> points = pwsh.calls_of("Checkpoint-Computer");
    ASSERT_EQ(points.size(), 1u);
    // The description must be one argument, even where it holds spaces, quotes or a line break. A
    // value that ended its literal early would change this list or add an Invoke-Breakout call.
    EXPECT_EQ(points[0]["args"], wire::Json::array({"-Description", description,
                                                    "-RestorePointType", "MODIFY_SETTINGS"}));
    EXPECT_EQ(pwsh.calls_of("Invoke-Breakout").size(), 0u);
    EXPECT_EQ(pwsh.errors(), "");
  }
}

TEST_F(PwshRestorePoint, AFailedCheckpointIsItsMessage) {
  // The stub's exception stands for a cmdlet that fails at the last step.
  testing::RealPowerShell pwsh{
      root_, "New-Stub 'Checkpoint-Computer' { throw 'The service cannot be started.' }\n"};
  const elevated::ElevatedResult made = create_system_restore_point(root_.ctx(), "x");
  EXPECT_FALSE(made.ok);
  // The message is the thrown text alone, without the position details PowerShell prints around an
  // error.
  EXPECT_EQ(made.message, "The service cannot be started.");
}

}  // namespace
}  // namespace corvantix::health
