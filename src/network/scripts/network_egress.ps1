$ErrorActionPreference='SilentlyContinue'
# Process names may hold any character; Windows PowerShell would write them in the
# console's OEM code page.
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$procs = @{}
Get-Process | ForEach-Object { $procs[[int]$_.Id] = $_.ProcessName }
Get-NetTCPConnection -State Established -ErrorAction SilentlyContinue | ForEach-Object {
  $name = $procs[[int]$_.OwningProcess]
  if (-not $name) { $name = '' }
  [pscustomobject]@{
    pid = $_.OwningProcess
    process = $name
    remoteAddress = $_.RemoteAddress
    remotePort = $_.RemotePort
    state = $_.State.ToString()
    localPort = $_.LocalPort
  }
} | ConvertTo-Json -Depth 3 -Compress
