$ErrorActionPreference='SilentlyContinue'
# Process names may hold any character; Windows PowerShell would write them in the
# console's OEM code page.
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$procs = @{}
Get-Process | ForEach-Object { $procs[[int]$_.Id] = $_.ProcessName }
$out = @()
Get-NetTCPConnection -State Listen -ErrorAction SilentlyContinue | ForEach-Object {
  $name = $procs[[int]$_.OwningProcess]
  if (-not $name) { $name = '' }
  $out += [pscustomobject]@{
    pid = $_.OwningProcess
    process = $name
    localAddress = $_.LocalAddress
    localPort = $_.LocalPort
    protocol = 'TCP'
  }
}
Get-NetUDPEndpoint -ErrorAction SilentlyContinue | ForEach-Object {
  $name = $procs[[int]$_.OwningProcess]
  if (-not $name) { $name = '' }
  $out += [pscustomobject]@{
    pid = $_.OwningProcess
    process = $name
    localAddress = $_.LocalAddress
    localPort = $_.LocalPort
    protocol = 'UDP'
  }
}
$out | ConvertTo-Json -Depth 3 -Compress
