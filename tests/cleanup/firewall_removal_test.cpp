// Firewall-rule removal: the names reach PowerShell only through the environment, never
// inside the script, whatever they hold; many go in one run, each answered on its own
// line; failures carry their texts; one audit line each.
#include "cleanup/firewall_removal.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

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

// The names of a request's variable, decoded as the script decodes them.
std::vector<std::string> names_of(const platform::PowerShellRequest& request) {
  for (const auto& [name, value] : request.env) {
    if (name != kFirewallRuleNamesVariable || !value) continue;
    auto parsed = wire::parse_json(*value);
    if (!parsed || !parsed->is_array()) return {"not a JSON array: " + *value};
    std::vector<std::string> names;
    for (const wire::Json& n : *parsed) names.push_back(n.get<std::string>());
    return names;
  }
  return {"no names variable"};
}

// Answers every name of each run as removed, except names in `missing`, and keeps the
// requests.
class AnsweringPowerShell final : public platform::PowerShell {
 public:
  explicit AnsweringPowerShell(std::set<std::string> missing = {}) : missing_(std::move(missing)) {}
  Result<ProcessOutput> run(const platform::PowerShellRequest& request) const override {
    requests_.push_back(request);
    std::string out;
    const std::vector<std::string> names = names_of(request);
    for (std::size_t i = 0; i < names.size(); ++i) {
      out += std::to_string(i) + (missing_.count(names[i])
                                      ? "\tfailed\tNo firewall rule is named " + names[i] + "\r\n"
                                      : "\tremoved\r\n");
    }
    return ProcessOutput{0, out, {}};
  }
  const std::vector<platform::PowerShellRequest>& requests() const { return requests_; }

 private:
  std::set<std::string> missing_;
  mutable std::vector<platform::PowerShellRequest> requests_;
};

TEST_F(FirewallRemoval, TheNamesTravelInTheEnvironmentAndTheScriptNeverChanges) {
  const std::vector<std::string> names = {
      "Contoso-In-TCP",
      "*",  // as a -Name pattern this would be every rule
      "[abc]?",
      "it's \xE2\x80\x98quoted\xE2\x80\x99",
      "x'; Remove-NetFirewallRule -All; '",
      "$(Get-Process)",
      "line\nbreak \"quoted\" back\\slash",
  };
  auto shell = std::make_unique<AnsweringPowerShell>();
  const AnsweringPowerShell& seen = *shell;
  root_.ctx().powershell = std::move(shell);

  const std::vector<DeleteResult> results = delete_firewall_rule_items(ports(), names);
  ASSERT_EQ(results.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(results[i], (DeleteResult{names[i], true, std::nullopt, 0}));
  }
  const std::vector<std::string> lines = root_.audit_lines();
  ASSERT_EQ(lines.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto v = wire::parse_json(lines[i]);
    ASSERT_TRUE(v) << lines[i];
    EXPECT_EQ(v->at("target"), names[i]);
    EXPECT_EQ(v->at("action"), "firewall-rule-delete");
    EXPECT_EQ(v->at("ok"), true);
  }
  // All of them in one run, each name exactly as given, the script always the same.
  ASSERT_EQ(seen.requests().size(), 1u);
  const platform::PowerShellRequest& request = seen.requests()[0];
  EXPECT_EQ(request.flavor, platform::PowerShellFlavor::Windows);
  EXPECT_EQ(request.args,
            (std::vector<std::string>{"-Command", std::string(firewall_rule_removal_script())}));
  EXPECT_EQ(request.env.size(), 1u);
  EXPECT_EQ(names_of(request), names);
  const std::string_view script = firewall_rule_removal_script();
  EXPECT_NE(script.find("$env:" + std::string(kFirewallRuleNamesVariable)), std::string_view::npos);
  // The name reaches -Name only escaped, and only a rule of exactly that name is removed.
  EXPECT_NE(script.find("-Name ([WildcardPattern]::Escape($name))"), std::string_view::npos);
  EXPECT_NE(script.find("$_.Name -eq $name"), std::string_view::npos);
}

TEST_F(FirewallRemoval, EachNameOfABatchGetsItsOwnOutcome) {
  // Rule "b" has no line (the run stopped before it), "c" is missing, "d" answered twice.
  const RecordedPowerShell& shell = answering(
      ProcessOutput{0,
                    "0\tremoved\r\n2\tfailed\tNo firewall rule is named c\r\nnoise\r\n3\tremoved\n"
                    "3\tfailed\tlater\r\n9\tremoved\r\n",
                    {}});
  const std::vector<DeleteResult> results =
      delete_firewall_rule_items(ports(), {"a", "b", "c", "d"});
  EXPECT_EQ(results,
            (std::vector<DeleteResult>{
                {"a", true, std::nullopt, 0},
                {"b", false, "Remove-NetFirewallRule: PowerShell did not confirm the removal", 0},
                {"c", false, "Remove-NetFirewallRule: No firewall rule is named c", 0},
                {"d", true, std::nullopt, 0}}));
  EXPECT_EQ(shell.requests().size(), 1u);
  EXPECT_EQ(root_.audit_lines().size(), 4u);
  EXPECT_EQ(last_audit(), "firewall-rule-delete d ok null");
}

TEST_F(FirewallRemoval, ManyNamesAreSplitIntoRunsThatFitOneVariable) {
  std::vector<std::string> names;
  for (int i = 0; i < 700; ++i)
    names.push_back("Dead rule " + std::to_string(i) + std::string(90, 'x'));
  auto shell = std::make_unique<AnsweringPowerShell>(std::set<std::string>{names[450]});
  const AnsweringPowerShell& seen = *shell;
  root_.ctx().powershell = std::move(shell);

  const std::vector<DeleteResult> results = delete_firewall_rule_items(ports(), names);
  ASSERT_EQ(results.size(), names.size());
  std::vector<std::string> handed;
  for (const auto& request : seen.requests()) {
    ASSERT_EQ(request.env.size(), 1u);
    // Windows takes at most 32,767 characters in one variable.
    EXPECT_LT(request.env[0].second->size(), 32767u);
    for (const std::string& n : names_of(request)) handed.push_back(n);
  }
  EXPECT_GT(seen.requests().size(), 1u);
  EXPECT_LT(seen.requests().size(), 10u);
  EXPECT_EQ(handed, names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(results[i].path, names[i]);
    EXPECT_EQ(results[i].ok, i != 450) << i;
  }
  EXPECT_EQ(results[450].error, "Remove-NetFirewallRule: No firewall rule is named " + names[450]);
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
      // The old single-word answer is no confirmation of a name.
      {ProcessOutput{0, "removed\r\n", ""},
       "Remove-NetFirewallRule: PowerShell did not confirm the removal",
       "PowerShell did not confirm the removal"},
      // The name's own line carries its message.
      {ProcessOutput{0, "0\tfailed\t Access is denied. \r\n", ""},
       "Remove-NetFirewallRule: Access is denied.", "Access is denied."},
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
