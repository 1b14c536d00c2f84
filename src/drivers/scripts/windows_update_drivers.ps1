# Corvantix - drivers: the driver updates Windows Update offers that are not installed yet.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'
try {
  $session = New-Object -ComObject Microsoft.Update.Session
  $searcher = $session.CreateUpdateSearcher()
  $found = $searcher.Search('IsInstalled=0 and Type=''Driver''')

  # A property that cannot be read counts as empty.
  function Read-Text($update, [string]$name) {
    try {
      $value = $update.$name
      if ($null -eq $value) { return '' }
      return [string]$value
    } catch {
      return ''
    }
  }

  $records = @()
  foreach ($update in $found.Updates) {
    $date = ''
    try {
      if ($update.DriverVerDate) { $date = ([datetime]$update.DriverVerDate).ToString('yyyy-MM-dd') }
    } catch {
      $date = ''
    }
    $kbIds = @()
    foreach ($id in $update.KBArticleIDs) { $kbIds += [string]$id }
    $records += [pscustomobject]@{
      title       = [string]$update.Title
      driverClass = Read-Text $update 'DriverClass'
      provider    = Read-Text $update 'DriverProvider'
      model       = Read-Text $update 'DriverModel'
      driverDate  = $date
      hardwareID  = Read-Text $update 'DriverHardwareID'
      severity    = Read-Text $update 'MsrcSeverity'
      kbIds       = [string[]]$kbIds
      supportUrl  = Read-Text $update 'SupportUrl'
    }
  }
  if ($records.Count -eq 0) {
    '[]'
  } else {
    $records | ConvertTo-Json -Depth 4 -Compress
  }
} catch {
  [Console]::Error.WriteLine('WUA_ERROR:' + $_.Exception.Message)
  exit 1
}
