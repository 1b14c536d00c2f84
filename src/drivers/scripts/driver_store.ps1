# Corvantix - drivers: the driver store as pnputil lists it, one JSON object per package.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'SilentlyContinue'
$pnputil = Join-Path ([Environment]::SystemDirectory) 'pnputil.exe'
# Standard error is dropped: some locales print a banner there.
$lines = @(& $pnputil /enum-drivers /format csv 2>$null)
if ($lines.Count -lt 2) {
  '[]'
  return
}
$header = -1
for ($i = 0; $i -lt $lines.Count; $i++) {
  if ([string]$lines[$i] -match '^DriverName,OriginalName,ProviderName,') {
    $header = $i
    break
  }
}
if ($header -lt 0) {
  '[]'
  return
}
$rows = @($lines[$header..($lines.Count - 1)] | ConvertFrom-Csv)
if ($rows.Count -eq 0) {
  '[]'
  return
}
$entries = foreach ($row in $rows) {
  $text = ([string]$row.DriverVersion).Trim()
  $date = ''
  $version = $text
  if ($text -match '^(?<date>\d{1,2}/\d{1,2}/\d{4})\s+(?<ver>\S.*)$') {
    $date = $Matches['date']
    $version = $Matches['ver']
  }
  [pscustomobject]@{
    publishedName = $row.DriverName
    originalName  = $row.OriginalName
    provider      = $row.ProviderName
    class         = $row.ClassName
    date          = $date
    version       = $version
    sizeBytes     = [uint64]0
  }
}
$entries | ConvertTo-Json -Compress -Depth 4
