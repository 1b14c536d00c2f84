// The elevation check run by real PowerShell, the principal a stub.
#include <gtest/gtest.h>

#include "common/elevation.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix {
namespace {

// Sets the stub's answer to $true, then $false, and expects query_process_elevated to return the
// same after asking for the role once.
TEST(PwshElevationCheck, AnswersWhatTheAdministratorRoleSays) {
  testing::TempRoot root;
  for (bool administrator : {true, false}) {
    SCOPED_TRACE(administrator);
    // Made anew in each pass, so that the record holds this pass's call alone and the count of one
    // below is right.
    testing::RealPowerShell pwsh{
        root, std::string("$global:StubAdministrator = $") + (administrator ? "true" : "false")};
    if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
    EXPECT_EQ(query_process_elevated(root.ctx()), administrator);
    const std::vector<wire::Json> asked = pwsh.calls_of("IsInRole");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["args"], wire::Json::array({"Administrator"}));
    EXPECT_EQ(pwsh.errors(), "");
  }
}

}  // namespace
}  // namespace corvantix
