#include "cleanup/firewall_removal.h"

#include <string>

#include "cleanup/audit_log.h"
#include "core/text.h"

namespace corvantix::cleanup {

namespace {

constexpr std::string_view kScript =
    "$ErrorActionPreference = 'Stop'; "
    "try { "
    "$name = $env:CORVANTIX_FIREWALL_RULE_NAME; "
    "$rules = @(Get-NetFirewallRule | Where-Object { $_.Name -eq $name }); "
    "if ($rules.Count -eq 0) { [Console]::Error.WriteLine('No firewall rule is named ' + $name); "
    "exit 1 }; "
    "$rules | Remove-NetFirewallRule -ErrorAction Stop; "
    "[Console]::Out.WriteLine('removed') "
    "} catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }";

// The script's last word. A PowerShell that runs nothing and exits 0 (a stub, a
// broken install) must not count as a removal.
constexpr std::string_view kConfirmation = "removed";

}  // namespace

std::string_view firewall_rule_removal_script() { return kScript; }

DeleteResult delete_firewall_rule_item(const RemovalPorts& ports, std::string_view name) {
  const platform::Context& ctx = ports.ctx;
  const std::string given(name);
  platform::PowerShellRequest request;
  request.flavor = platform::PowerShellFlavor::Windows;
  request.args = {"-Command", std::string(kScript)};
  request.env.emplace_back(std::string(kFirewallRuleNameVariable), given);

  auto ran = ctx.powershell->run(request);
  if (!ran) {
    std::string error = "spawn powershell: " + ran.error();
    audit_log_append(ctx, ports.locks, "firewall-rule-delete", given, 0, false, error);
    return DeleteResult{given, false, std::move(error), 0};
  }
  if (ran->exit_code != 0) {
    std::string message = trim_unicode(utf8_lossy(ran->err));
    if (message.empty()) message = trim_unicode(utf8_lossy(ran->out));
    audit_log_append(ctx, ports.locks, "firewall-rule-delete", given, 0, false, message);
    return DeleteResult{given, false, "Remove-NetFirewallRule: " + message, 0};
  }
  if (trim_unicode(utf8_lossy(ran->out)) != kConfirmation) {
    std::string message = "PowerShell did not confirm the removal";
    audit_log_append(ctx, ports.locks, "firewall-rule-delete", given, 0, false, message);
    return DeleteResult{given, false, "Remove-NetFirewallRule: " + message, 0};
  }
  audit_log_append(ctx, ports.locks, "firewall-rule-delete", given, 0, true, std::nullopt);
  return DeleteResult{given, true, std::nullopt, 0};
}

}  // namespace corvantix::cleanup
