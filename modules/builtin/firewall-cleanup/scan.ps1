#requires -Version 5.1
# Corvantix - Firewall Cleanup scan
# Reports Windows Defender Firewall rules whose program no longer exists. The rules are read
# straight from the firewall's registry store, which is far faster than the firewall cmdlets;
# nothing is changed there. Prints one JSON array of items on standard output.

$ErrorActionPreference = 'SilentlyContinue'
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8

$items = New-Object 'System.Collections.Generic.List[object]'
$icon = [char]::ConvertFromUtf32(0x1F525)

# The text after the first "|<Field>=" of a rule, up to the next bar; $null when absent.
function Get-RuleField([string]$Rule, [string]$Field) {
    $marker = '|' + $Field + '='
    $start = $Rule.IndexOf($marker, [System.StringComparison]::Ordinal)
    if ($start -lt 0) { return $null }
    $start += $marker.Length
    $end = $Rule.IndexOf('|', $start)
    if ($end -lt 0) { return $Rule.Substring($start) }
    return $Rule.Substring($start, $end - $start)
}

function Test-PathExists([string]$Path) {
    try { return ([System.IO.File]::Exists($Path) -or [System.IO.Directory]::Exists($Path)) } catch { return $false }
}

$rulesKey = $null
try {
    $rulesKey = [Microsoft.Win32.Registry]::LocalMachine.OpenSubKey('SYSTEM\CurrentControlSet\Services\SharedAccess\Parameters\FirewallPolicy\FirewallRules', $false)
} catch { $rulesKey = $null }

if ($null -ne $rulesKey) {
    $ruleIds = @()
    try { $ruleIds = $rulesKey.GetValueNames() } catch { $ruleIds = @() }
    foreach ($ruleId in $ruleIds) {
        $rule = $null
        try { $rule = [string]$rulesKey.GetValue($ruleId, $null, [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames) } catch { $rule = $null }
        if ([string]::IsNullOrWhiteSpace($rule)) { continue }
        $program = Get-RuleField $rule 'App'
        if ($null -eq $program) { continue }
        # Rules for the system, for any program, or for network and shell locations are alive.
        if ([string]::IsNullOrWhiteSpace($program) -or $program -eq 'System' -or $program -eq 'Any') { continue }
        $expanded = [Environment]::ExpandEnvironmentVariables($program)
        if ($expanded -notmatch '^[A-Za-z]:\\') { continue }
        if (Test-PathExists $expanded) { continue }

        $displayName = Get-RuleField $rule 'Name'
        if ($null -eq $displayName) { $displayName = $program }
        $action = Get-RuleField $rule 'Action'
        if ($null -eq $action) { $action = 'Allow' }
        $direction = Get-RuleField $rule 'Dir'
        if ($null -eq $direction) { $direction = 'In' }
        $ruleProfile = Get-RuleField $rule 'Profile'
        if ($null -eq $ruleProfile) { $ruleProfile = '' }

        $items.Add([ordered]@{
                path      = [string]$ruleId
                size      = [int64]0
                kind      = 'firewall-rule'
                group     = 'Firewall Rules (Missing App)'
                groupIcon = $icon
                meta      = [ordered]@{
                    displayName = [string]$displayName
                    target      = [string]$program
                    action      = [string]$action
                    direction   = [string]$direction
                    profile     = [string]$ruleProfile
                }
            })
    }
    $rulesKey.Close()
}

if ($items.Count -eq 0) {
    $json = '[]'
} else {
    # The list's own array: pwsh 7.6 fails with "Argument types do not match" on @() of a
    # list that New-Object made.
    $json = ConvertTo-Json -InputObject $items.ToArray() -Depth 6 -Compress
}
[Console]::Out.WriteLine($json)
