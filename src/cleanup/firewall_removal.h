#pragma once
// Removal of firewall rules through Windows PowerShell, many in one run. The rule names
// never become part of the script: the script reads them from an environment variable
// (a JSON array of texts), escapes each with [WildcardPattern]::Escape before handing it
// to Get-NetFirewallRule -Name (which reads its argument as a wildcard pattern, where
// "*" would be every rule) and keeps only the rules whose Name equals it, so each stays
// one literal name. It answers each name on a line of its own, so every item's result
// is exact.
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/removal.h"

namespace corvantix::cleanup {

// The variable the script reads the names from.
inline constexpr std::string_view kFirewallRuleNamesVariable = "CORVANTIX_FIREWALL_RULE_NAMES";

// A batch stays below this many bytes of names, as JSON, so the variable fits the
// limit Windows sets on one environment variable (32,767 characters).
inline constexpr std::size_t kFirewallBatchBytes = 30000;

// The fixed script. For the name at index i of the variable's array it prints
// "i<TAB>removed", or "i<TAB>failed<TAB>message" when no rule has that name or the
// removal fails.
std::string_view firewall_rule_removal_script();

// Removes the firewall rules whose `Name` (not display name) is each of `names`, in
// batches of one PowerShell run each; one result and one audit line
// "firewall-rule-delete" per name, in order. A failed item's audit line carries the bare
// message; the result's error is "spawn powershell: " + the port's text, or
// "Remove-NetFirewallRule: " + the message.
std::vector<DeleteResult> delete_firewall_rule_items(const RemovalPorts& ports,
                                                     const std::vector<std::string>& names);

// One name alone, as above.
DeleteResult delete_firewall_rule_item(const RemovalPorts& ports, std::string_view name);

}  // namespace corvantix::cleanup
