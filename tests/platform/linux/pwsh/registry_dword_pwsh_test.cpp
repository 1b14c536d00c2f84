// The registry write of the tweaks run by real PowerShell against the fake registry.
#include <gtest/gtest.h>

#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"
#include "tweaks/registry_dword.h"

namespace corvantix::tweaks {
namespace {

// The probe only tells whether PowerShell is there. Each test builds its own RealPowerShell on the
// same root, which replaces the probe's stubs and logs.
class PwshRegistryDword : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!probe_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }
  testing::TempRoot root_;
  testing::RealPowerShell probe_{root_, ""};
};

// A key whose name holds wildcard characters is still the one key: the existing key keeps
// its other values.
TEST_F(PwshRegistryDword, WritesIntoTheExistingKeyAndKeepsItsOtherValues) {
  for (const char* key :
       {"Software\\Corvantix", "Software\\Corvantix[1]", "Software\\Corvantix*"}) {
    SCOPED_TRACE(key);
    // Corvantix1 is the key that both Corvantix[1] and Corvantix* would match as patterns. A
    // script that took the path for a pattern would write Setting there, or miss the key it was
    // given.
    testing::RealPowerShell pwsh{root_,
                                 "Set-StubKey 'HKCU:\\" + std::string(key) +
                                     "' @{ Other = 5 }\n"
                                     "Set-StubKey 'HKCU:\\Software\\Corvantix1' @{ Other = 6 }\n"};
    EXPECT_TRUE(set_registry_dword_with_powershell(root_.ctx(), "HKCU", key, "Setting", 7));
    const wire::Json registry = pwsh.registry();
    // The fake registry stores keys under the full hive name, so HKCU is looked up as
    // HKEY_CURRENT_USER.
    const wire::Json& written = registry["HKEY_CURRENT_USER\\" + std::string(key)];
    EXPECT_EQ(written["Other"], 5);
    EXPECT_EQ(written["Setting"], 7);
    EXPECT_EQ(registry["HKEY_CURRENT_USER\\Software\\Corvantix1"],
              wire::Json::object({{"Other", 6}}));
    // New-Item with -Force on an existing registry key would empty it, so it must not be called
    // here.
    EXPECT_EQ(pwsh.calls_of("New-Item").size(), 0u);
    EXPECT_EQ(pwsh.errors(), "");
  }
}

TEST_F(PwshRegistryDword, MakesAMissingKeyAndHandsKeyAndNameOverExactly) {
  for (const std::string& hostile : testing::hostile_values()) {
    SCOPED_TRACE(hostile);
    testing::RealPowerShell pwsh{root_, ""};
    const std::string key = "Software\\" + hostile;
    // One value serves as both the key's last part and the value name, so both ways into the
    // script are tried at once. O'Brien must arrive as HKLM:\Software\O'Brien and O'Brien.
    EXPECT_TRUE(set_registry_dword_with_powershell(root_.ctx(), "HKLM", key, hostile, 7));
    const std::vector<wire::Json> writes = pwsh.calls_of("Set-ItemProperty");
    // Has to be an ASSERT, as the next line reads the first element.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["args"], wire::Json::array({"HKLM:\\" + key, hostile, 7, "DWord"}));
    EXPECT_EQ(pwsh.calls_of("Invoke-Breakout").size(), 0u);
    EXPECT_EQ(pwsh.errors(), "");
  }
}

TEST_F(PwshRegistryDword, KeepsATextValueTextAndFailsWithoutOk) {
  testing::RealPowerShell pwsh{root_, ""};
  // With the sz type the number 400 must be handed over as the text "400" with the type String,
  // where the test above expects a bare 7 and DWord.
  EXPECT_TRUE(set_registry_dword_with_powershell(root_.ctx(), "HKCU", "Software\\T", "Delay", 400,
                                                 platform::reg_type::sz));
  EXPECT_EQ(pwsh.calls_of("Set-ItemProperty").at(0)["args"],
            wire::Json::array({"HKCU:\\Software\\T", "Delay", "400", "String"}));

  // Takes over the launcher on the same root. Its throwing stub must turn into a false result.
  testing::RealPowerShell refusing{
      root_, "New-Stub 'Set-ItemProperty' { throw 'Requested registry access is not allowed.' }"};
  EXPECT_FALSE(set_registry_dword_with_powershell(root_.ctx(), "HKCU", "Software\\T", "Delay", 1));
}

}  // namespace
}  // namespace corvantix::tweaks
