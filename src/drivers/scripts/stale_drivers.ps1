# Corvantix - drivers: signed third-party drivers whose date is more than two years old.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'
try {
  $cutoff = (Get-Date).AddYears(-2)
  $drivers = @(Get-CimInstance -ClassName Win32_PnPSignedDriver -ErrorAction SilentlyContinue)
  $skippedClasses = @('SYSTEM', 'COMPUTER', 'VOLUME', 'LEGACYDRIVER', 'UNKNOWN')
  $seen = New-Object 'System.Collections.Generic.HashSet[string]'
  $records = @()
  foreach ($driver in $drivers) {
    if (-not $driver.DriverDate -or $driver.DriverDate -ge $cutoff) { continue }
    if (-not $driver.Manufacturer -or $driver.Manufacturer -eq 'Microsoft') { continue }
    if (-not $driver.DeviceClass -or $skippedClasses -contains $driver.DeviceClass) { continue }
    $hardwareId = ''
    if ($driver.HardWareID) { $hardwareId = @($driver.HardWareID) -join ';' }
    # One record per device and class: the first one stays.
    if (-not $seen.Add($hardwareId + '|' + $driver.DeviceClass)) { continue }
    $records += [pscustomobject]@{
      title       = [string]$driver.DeviceName + ' - ' + [string]$driver.DriverVersion
      driverClass = [string]$driver.DeviceClass
      provider    = [string]$driver.Manufacturer
      model       = [string]$driver.DeviceName
      driverDate  = $driver.DriverDate.ToString('yyyy-MM-dd')
      hardwareID  = $hardwareId
      severity    = ''
      kbIds       = @()
      supportUrl  = ''
    }
  }
  if ($records.Count -eq 0) {
    '[]'
  } else {
    $records | ConvertTo-Json -Depth 4 -Compress
  }
} catch {
  '[]'
}
