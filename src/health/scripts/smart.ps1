# Corvantix - health probe: disk health from the storage layer, else from the drives'
# failure prediction.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# Prints 'PD|' or 'WMI|', bad '/' total, '|' names '|' drive letter; or 'ERR'.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'

$default = 'C'
$systemDrive = [string]$env:SystemDrive
if ($systemDrive.Length -ge 2) { $default = $systemDrive.Substring(0, 1).ToUpperInvariant() }
$result = $null
try {
    # A $null among the answers is no disk: @() would count it as one.
    $disks = @(Get-PhysicalDisk -ErrorAction Stop | Where-Object { $null -ne $_ })
    if ($disks.Count -gt 0) {
        $bad = @($disks | Where-Object { $_.HealthStatus -and [string]$_.HealthStatus -ne 'Healthy' })
        $names = ($bad | ForEach-Object { [string]$_.FriendlyName + ' (' + [string]$_.HealthStatus + ')' }) -join '; '
        $letter = $null
        foreach ($disk in $bad) {
            try {
                $partition = @($disk | Get-Disk -ErrorAction Stop | Get-Partition -ErrorAction Stop |
                    Where-Object { [string]$_.DriveLetter -match '^[A-Za-z]$' }) | Select-Object -First 1
                if ($partition) {
                    $letter = ([string]$partition.DriveLetter).ToUpperInvariant()
                    break
                }
            } catch { }
        }
        if (-not $letter) { $letter = $default }
        $result = 'PD|' + $bad.Count + '/' + $disks.Count + '|' + $names + '|' + $letter
    }
} catch { $result = $null }
if (-not $result) {
    try {
        $items = @(Get-CimInstance -Namespace 'root\wmi' -ClassName MSStorageDriver_FailurePredictStatus -ErrorAction Stop |
            Where-Object { $null -ne $_ })
        if ($items.Count -gt 0) {
            $bad = @($items | Where-Object { $_.PredictFailure })
            $result = 'WMI|' + $bad.Count + '/' + $items.Count + '||' + $default
        }
    } catch { $result = $null }
}
if ($result) { $result } else { 'ERR' }
