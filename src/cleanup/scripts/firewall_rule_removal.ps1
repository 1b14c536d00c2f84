# Removes the firewall rules named by the JSON list in CORVANTIX_FIREWALL_RULE_NAMES, one
# answer line per name: "<index><TAB>removed" or "<index><TAB>failed<TAB><message>".
# A name that no rule carries is "ObjectNotFound" to Get-NetFirewallRule; every other
# failure of the lookup is reported as it comes.
$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$names = ConvertFrom-Json -InputObject $env:CORVANTIX_FIREWALL_RULE_NAMES
$i = 0
foreach ($name in @($names)) {
  try {
    $name = [string]$name
    try { $rules = @(Get-NetFirewallRule -Name ([WildcardPattern]::Escape($name)) -ErrorAction Stop) }
    catch { if ($_.CategoryInfo.Category -eq 'ObjectNotFound') { $rules = @() } else { throw } }
    $rules = @($rules | Where-Object { $_.Name -eq $name })
    if ($rules.Count -eq 0) { throw ('No firewall rule is named ' + $name) }
    $rules | Remove-NetFirewallRule -ErrorAction Stop
    [Console]::Out.WriteLine([string]$i + "`tremoved")
  } catch {
    [Console]::Out.WriteLine([string]$i + "`tfailed`t" + ($_.Exception.Message -replace '\s+', ' ').Trim())
  }
  $i++
}
