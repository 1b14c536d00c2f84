// run_powershell over the platform's own port with the recorded-output fake at Windows
// PowerShell's path (the stand-in drive, or the Wine prefix): answers chosen by the
// script's text first, then in turn, every start recorded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/powershell_runner.h"
#include "support/fake_powershell.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;

TEST(FakePowerShell, AnswersByScriptTextFirstThenInTurnAndRecordsEveryStart) {
  testing::TempRoot root;
  testing::FakePowerShell fake(root);
  if (!fake.installed()) GTEST_SKIP() << "it would replace the system's own PowerShell";
  fake.answer_when("a-probe", "Get-Probe", "probe answer");
  fake.answer("1-first", "first\n#stderr ignored\n#exit 2");
  fake.answer("2-second", "#bom\n  second  ");

  EXPECT_EQ(run_powershell(root.ctx(), "Get-Other 1"), "first");
  EXPECT_EQ(run_powershell(root.ctx(), "$x = 1; Get-Probe"), "probe answer");
  EXPECT_EQ(run_powershell(root.ctx(), "Get-Other 2"), "second");
  EXPECT_EQ(run_powershell(root.ctx(), "Get-Other 3"), "");  // no answer left
  EXPECT_EQ(run_powershell(root.ctx(), "Get-Probe"), "probe answer");

  EXPECT_THAT(fake.scripts(), ElementsAre("Get-Other 1", "$x = 1; Get-Probe", "Get-Other 2",
                                          "Get-Other 3", "Get-Probe"));
  std::vector<wire::Json> answers;
  for (const wire::Json& call : fake.calls()) answers.push_back(call.at("answer"));
  EXPECT_THAT(answers, ElementsAre("1-first", "a-probe", "2-second", nullptr, "a-probe"));
}

}  // namespace
}  // namespace corvantix
