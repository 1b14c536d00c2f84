#pragma once
// The PowerShell texts of the startup manager, kept exactly as they run. Each prints
// compact JSON (or one "mode::delayed" line) on standard output.
#include <string_view>

namespace corvantix::startup {

// Every scheduled task with a logon trigger: path, name, author, state, enabled, command.
inline constexpr std::string_view kLogonTasksScript = R"ps(
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$tasks = Get-ScheduledTask -ErrorAction SilentlyContinue | Where-Object {
    $_.Triggers | Where-Object { $_.CimClass.CimClassName -match 'Logon' }
}
$tasks | ForEach-Object {
    $info = $null
    try { $info = Get-ScheduledTaskInfo -TaskPath $_.TaskPath -TaskName $_.TaskName -ErrorAction SilentlyContinue } catch {}
    $author = ''
    try { $author = "$($_.Author)" } catch {}
    $action = ($_.Actions | Select-Object -First 1)
    $exec = ''
    if ($action) {
        $exec = "$($action.Execute) $($action.Arguments)".Trim()
    }
    [pscustomobject]@{
        path     = "$($_.TaskPath)$($_.TaskName)"
        name     = $_.TaskName
        author   = $author
        state    = "$($_.State)"
        enabled  = ($_.State -ne 'Disabled')
        command  = $exec
    }
} | ConvertTo-Json -Depth 4 -Compress
)ps";

// Every service that starts automatically: name, displayName, startMode, path, state,
// startName.
inline constexpr std::string_view kAutoServicesScript = R"ps(
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
Get-CimInstance -ClassName Win32_Service -ErrorAction SilentlyContinue | Where-Object {
    $_.StartMode -in @('Auto','Automatic')
} | ForEach-Object {
    $svcName = $_.Name
    $delayed = $false
    try {
        $regPath = "HKLM:\SYSTEM\CurrentControlSet\Services\$svcName"
        $reg = Get-ItemProperty -Path $regPath -ErrorAction SilentlyContinue
        if ($reg -and $reg.DelayedAutostart -eq 1) { $delayed = $true }
    } catch {}
    [pscustomobject]@{
        name        = $svcName
        displayName = $_.DisplayName
        startMode   = if ($delayed) { 'AutomaticDelayedStart' } else { 'Automatic' }
        path        = $_.PathName
        state       = $_.State
        startName   = $_.StartName
    }
} | ConvertTo-Json -Depth 4 -Compress
)ps";

// One service's start mode and whether it starts delayed, as "<mode>::<True|False>";
// the quoted service name stands between the three pieces (twice).
inline constexpr std::string_view kServiceStartModeScript[] = {R"ps(
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$svc = Get-CimInstance -ClassName Win32_Service -Filter "Name=')ps",
                                                               R"ps('" -ErrorAction SilentlyContinue
if (-not $svc) { Write-Output 'NotFound::false'; return }
$delayed = $false
try {
    $reg = Get-ItemProperty -Path "HKLM:\SYSTEM\CurrentControlSet\Services\)ps",
                                                               R"ps(" -ErrorAction SilentlyContinue
    if ($reg -and $reg.DelayedAutostart -eq 1) { $delayed = $true }
} catch {}
Write-Output "$($svc.StartMode)::$delayed"
)ps"};

}  // namespace corvantix::startup
