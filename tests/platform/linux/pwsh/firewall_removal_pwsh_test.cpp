// Firewall-rule removal run by real PowerShell: the rule cmdlets are stubs over a list
// of rules, Get-NetFirewallRule's -Name a wildcard pattern as in Windows.
#include <gtest/gtest.h>

#include "cleanup/cleanup_fixture.h"
#include "cleanup/firewall_removal.h"
#include "common/powershell_literal.h"
#include "platform/linux/pwsh/real_powershell.h"

namespace corvantix::cleanup {
namespace {

// The rules: each name of `names`; Get-NetFirewallRule answers those its pattern matches
// or fails as ObjectNotFound, Remove-NetFirewallRule takes them from the pipeline.
std::string firewall_stubs(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) {
    // Quoted as a PowerShell literal, so a quote or a dollar sign in a name stays part of the
    // name.
    list += "[pscustomobject]@{ Name = " + powershell_single_quoted(n) + " },\n";
  }
  // Drops the last ",\n", since PowerShell does not parse a list that ends in a comma; no names at
  // all leave "@()".
  if (!list.empty()) list.resize(list.size() - 2);
  // The stub takes its pattern from $args[1], the value after "-Name", so the code under test must
  // pass that parameter first.
  return "$global:StubRules = @(" + list +
         ")\n"
         "New-Stub 'Get-NetFirewallRule' {\n"
         "  $pattern = [System.Management.Automation.WildcardPattern]::new($args[1])\n"
         "  $found = @($global:StubRules | Where-Object { $pattern.IsMatch($_.Name) })\n"
         "  if ($found.Count -eq 0) { Write-Error -Category ObjectNotFound -Message ('No "
         "MSFT_NetFirewallRule objects found with property Name equal to ' + $args[1]) }\n"
         "  $found\n"
         "}\n"
         "New-Stub 'Remove-NetFirewallRule'\n";
}

// Shares the removal ports among the tests. root_ has to stay declared before bin_ and probe_,
// which are built from it. probe_ has no stubs and only answers whether PowerShell is there; each
// test makes its own with its rules.
class PwshFirewallRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!probe_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }
  testing::CleanupRoot root_;
  testing::InProcessLocks locks_;
  testing::RecordingBin bin_{root_.ctx(), root_.path("holding")};
  testing::RealPowerShell probe_{root_.root(), ""};
};

TEST_F(PwshFirewallRemoval, RemovesExactlyTheNamedRulesWhateverTheNamesHold) {
  std::vector<std::string> names = testing::hostile_values();
  names.push_back("Rule[1]");
  names.push_back("Rule*");
  // Rule1 and RuleX are decoys nobody asks to remove: taken as a pattern, "Rule[1]" matches Rule1
  // but not itself, and "Rule*" matches both decoys.
  std::vector<std::string> rules = names;
  rules.push_back("Rule1");
  rules.push_back("RuleX");
  testing::RealPowerShell pwsh{root_.root(), firewall_stubs(rules)};

  const std::vector<DeleteResult> results =
      delete_firewall_rule_items(RemovalPorts{root_.ctx(), bin_, locks_}, names);

  ASSERT_EQ(results.size(), names.size());
  std::vector<std::string> removed;
  for (const wire::Json& call : pwsh.calls_of("Remove-NetFirewallRule")) {
    // The stub's record keeps the piped rule objects under "input"; one call may carry several, so
    // they are flattened in order.
    for (const wire::Json& rule : call["input"]) removed.push_back(rule["Name"]);
  }
  // Compares order and count too: a decoy, a rule removed twice or a missing one fails here.
  EXPECT_EQ(removed, names);
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_TRUE(results[i].ok) << names[i] << ": " << results[i].error.value_or("");
  }
  EXPECT_EQ(pwsh.calls_of("Invoke-Breakout").size(), 0u);
  EXPECT_EQ(pwsh.errors(), "");
}

// The failures stand before and after "Go", so neither may stop or spoil its removal. "Go*" would
// match Go as a pattern, but no rule bears that very name, so it has to fail.
TEST_F(PwshFirewallRemoval, AMissingRuleFailsAloneWithItsText) {
  testing::RealPowerShell pwsh{root_.root(), firewall_stubs({"Keep", "Go"})};
  const std::vector<DeleteResult> results =
      delete_firewall_rule_items(RemovalPorts{root_.ctx(), bin_, locks_}, {"Gone", "Go", "Go*"});
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results[0].ok);
  EXPECT_EQ(results[0].error, "Remove-NetFirewallRule: No firewall rule is named Gone");
  EXPECT_TRUE(results[1].ok) << results[1].error.value_or("");
  EXPECT_FALSE(results[2].ok);
  EXPECT_EQ(results[2].error, "Remove-NetFirewallRule: No firewall rule is named Go*");
}

}  // namespace
}  // namespace corvantix::cleanup
