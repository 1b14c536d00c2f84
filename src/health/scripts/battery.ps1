# Corvantix - health probe: battery wear.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# Prints health percent '|' designed capacity '|' full-charge capacity; or 'NONE'.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'

try {
    $static = Get-CimInstance -Namespace 'root\wmi' -ClassName BatteryStaticData -ErrorAction Stop | Select-Object -First 1
    $full = Get-CimInstance -Namespace 'root\wmi' -ClassName BatteryFullChargedCapacity -ErrorAction Stop | Select-Object -First 1
    if ($static -and $full -and [double]$static.DesignedCapacity -gt 0) {
        $health = [math]::Round([double]$full.FullChargedCapacity / [double]$static.DesignedCapacity * 100)
        [string]$health + '|' + [string]$static.DesignedCapacity + '|' + [string]$full.FullChargedCapacity
    } else {
        'NONE'
    }
} catch { 'NONE' }
