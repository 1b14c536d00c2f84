# Corvantix - health probe: hottest thermal zone and CPU power throttling of the last day.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# Prints degrees Celsius (-1 without a sensor) '|' throttle event count.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'

$throttles = 0
try {
    $filter = @{
        LogName      = 'System'
        ProviderName = 'Microsoft-Windows-Kernel-Processor-Power'
        Id           = 37, 55
        StartTime    = (Get-Date).AddDays(-1)
    }
    $throttles = @(Get-WinEvent -FilterHashtable $filter -ErrorAction Stop).Count
} catch { $throttles = 0 }
$temperature = -1
try {
    $zones = @(Get-CimInstance -Namespace 'root/wmi' -ClassName MSAcpi_ThermalZoneTemperature -ErrorAction Stop)
    $hottest = ($zones | Measure-Object -Property CurrentTemperature -Maximum).Maximum
    if ($hottest -gt 0) { $temperature = [int][math]::Round($hottest / 10.0 - 273.15) }
} catch { $temperature = -1 }
[string]$temperature + '|' + [string]$throttles
