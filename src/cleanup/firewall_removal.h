#pragma once
// Removal of firewall rules through Windows PowerShell. The rule name never becomes
// part of the script: the script reads it from an environment variable and compares it
// with -eq, so it stays one literal name. (Remove-NetFirewallRule -Name reads its
// argument as a wildcard pattern, where "*" would remove every rule.)
#include <string_view>

#include "cleanup/removal.h"

namespace corvantix::cleanup {

// The variable the script reads the rule name from.
inline constexpr std::string_view kFirewallRuleNameVariable = "CORVANTIX_FIREWALL_RULE_NAME";

// The fixed script: removes every rule whose Name equals the variable's text, and fails
// when no rule has that name.
std::string_view firewall_rule_removal_script();

// Removes the firewall rules whose `Name` (not display name) is `name`. Audit line
// "firewall-rule-delete" with the bare message on failure; the result's error is
// "spawn powershell: " + the port's text, or "Remove-NetFirewallRule: " + the message.
DeleteResult delete_firewall_rule_item(const RemovalPorts& ports, std::string_view name);

}  // namespace corvantix::cleanup
