# Corvantix - health probe: a pending restart, and the days since the last start.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# Prints True or False '|' whole days of uptime.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'

$pending = $false
$keys = @(
    'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Component Based Servicing\RebootPending',
    'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\WindowsUpdate\Auto Update\RebootRequired',
    'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Component Based Servicing\PackagesPending'
)
foreach ($key in $keys) {
    if (Test-Path -LiteralPath $key) { $pending = $true }
}
$renames = Get-ItemProperty -LiteralPath 'HKLM:\SYSTEM\CurrentControlSet\Control\Session Manager' -Name 'PendingFileRenameOperations' -ErrorAction SilentlyContinue
if ($null -ne $renames) { $pending = $true }
$days = 0
try {
    $os = Get-CimInstance -ClassName Win32_OperatingSystem -ErrorAction Stop
    $days = [int][math]::Floor(((Get-Date) - $os.LastBootUpTime).TotalDays)
} catch { $days = 0 }
[string]$pending + '|' + [string]$days
