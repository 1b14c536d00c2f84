# Corvantix - health probe: present devices in an error state.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# Prints count '|' up to three device names joined with ' | '; or 'ERR'.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'

try {
    $devices = @(Get-PnpDevice -PresentOnly -Status Error -ErrorAction Stop)
    $names = ($devices | Select-Object -First 3 | ForEach-Object { [string]$_.FriendlyName }) -join ' | '
    [string]$devices.Count + '|' + $names
} catch {
    # Get-PnpDevice reports an empty result as an error of its own.
    if ([string]$_.CategoryInfo.Category -eq 'ObjectNotFound') { '0|' } else { 'ERR' }
}
