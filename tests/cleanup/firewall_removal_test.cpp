// Firewall-rule removal: the name reaches PowerShell only through the environment, never
// inside the script, whatever it holds; failures carry their texts; one audit line each.
#include "cleanup/firewall_removal.h"

#include <gtest/gtest.h>

#include "cleanup/cleanup_fixture.h"
#include "wire/json.h"

namespace corvantix::cleanup {
namespace {

using platform::ProcessOutput;
using testing::CleanupRoot;
using testing::InProcessLocks;
using testing::RecordedPowerShell;
using testing::RecordingBin;

class FirewallRemoval : public ::testing::Test {
 protected:
  RemovalPorts ports() { return RemovalPorts{root_.ctx(), bin_, locks_}; }

  // Installs a PowerShell that answers `answer`; returns it to read its requests.
  const RecordedPowerShell& answering(Result<ProcessOutput> answer) {
    auto shell = std::make_unique<RecordedPowerShell>(std::move(answer));
    const RecordedPowerShell& seen = *shell;
    root_.ctx().powershell = std::move(shell);
    return seen;
  }

  // "action target ok|failed error" of the last audit line.
  std::string last_audit() {
    const std::vector<std::string> lines = root_.audit_lines();
    if (lines.empty()) return "none";
    auto v = wire::parse_json(lines.back());
    if (!v) return "bad line";
    return v->at("action").get<std::string>() + " " + v->at("target").get<std::string>() + " " +
           (v->at("ok").get<bool>() ? "ok" : "failed") + " " +
           (v->at("error").is_null() ? "null" : v->at("error").get<std::string>());
  }

  CleanupRoot root_;
  InProcessLocks locks_;
  RecordingBin bin_{root_.ctx(), root_.path("holding")};
};

TEST_F(FirewallRemoval, TheNameTravelsInTheEnvironmentAndTheScriptNeverChanges) {
  const std::string names[] = {
      "Contoso-In-TCP",
      "*",  // as a -Name pattern this would be every rule
      "it's \xE2\x80\x98quoted\xE2\x80\x99",
      "x'; Remove-NetFirewallRule -All; '",
      "$(Get-Process)",
  };
  const RecordedPowerShell& shell = answering(ProcessOutput{0, "removed\r\n", {}});
  for (const std::string& name : names) {
    EXPECT_EQ(delete_firewall_rule_item(ports(), name),
              (DeleteResult{name, true, std::nullopt, 0}));
    EXPECT_EQ(last_audit(), "firewall-rule-delete " + name + " ok null");
  }
  const auto requests = shell.requests();
  ASSERT_EQ(requests.size(), std::size(names));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].flavor, platform::PowerShellFlavor::Windows);
    EXPECT_EQ(requests[i].args,
              (std::vector<std::string>{"-Command", std::string(firewall_rule_removal_script())}));
    using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
    EXPECT_EQ(requests[i].env, (Env{{std::string(kFirewallRuleNameVariable), names[i]}}));
  }
  // The script reads the variable the name is put in.
  EXPECT_NE(firewall_rule_removal_script().find("$env:" + std::string(kFirewallRuleNameVariable)),
            std::string_view::npos);
}

TEST_F(FirewallRemoval, FailuresCarryTheirTextsAndTheAuditLineTheBareMessage) {
  struct Case {
    Result<ProcessOutput> answer;
    std::string error;
    std::string audit_error;
  };
  const Case cases[] = {
      {make_error("The system cannot find the file specified."),
       "spawn powershell: The system cannot find the file specified.",
       "spawn powershell: The system cannot find the file specified."},
      {ProcessOutput{1, "ignored", "\r\n  No firewall rule is named Rule \r\n"},
       "Remove-NetFirewallRule: No firewall rule is named Rule", "No firewall rule is named Rule"},
      // Nothing on standard error: standard output is the message.
      {ProcessOutput{1, " Access is denied.\r\n", " \r\n"},
       "Remove-NetFirewallRule: Access is denied.", "Access is denied."},
      {ProcessOutput{1, "", "Zugriff verweigert \xFC"},
       "Remove-NetFirewallRule: Zugriff verweigert \xEF\xBF\xBD",
       "Zugriff verweigert \xEF\xBF\xBD"},
      // Exit 0 without the script's confirmation (a stub PowerShell ran nothing).
      {ProcessOutput{0, "", ""}, "Remove-NetFirewallRule: PowerShell did not confirm the removal",
       "PowerShell did not confirm the removal"},
  };
  for (const Case& c : cases) {
    answering(c.answer);
    EXPECT_EQ(delete_firewall_rule_item(ports(), "Rule"),
              (DeleteResult{"Rule", false, c.error, 0}));
    EXPECT_EQ(last_audit(), "firewall-rule-delete Rule failed " + c.audit_error);
  }
  EXPECT_EQ(root_.audit_lines().size(), std::size(cases));
}

TEST_F(FirewallRemoval, WithoutPowerShellTheItemFailsWithThePortsText) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has PowerShell (Wine has none, with a system text of its own)";
#else
  // The stand-in context of the test's root, whose PowerShell cannot be started.
  const DeleteResult result = delete_firewall_rule_item(ports(), "Rule");
  EXPECT_EQ(result,
            (DeleteResult{"Rule", false, "spawn powershell: PowerShell cannot be started", 0}));
  EXPECT_EQ(last_audit(),
            "firewall-rule-delete Rule failed spawn powershell: PowerShell cannot be started");
#endif
}

}  // namespace
}  // namespace corvantix::cleanup
