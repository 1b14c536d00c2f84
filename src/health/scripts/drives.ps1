# Corvantix - health probe: space on the local fixed disks.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# Prints one compact JSON list of {letter, sizeGb, freeGb, usedPct}.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'

$list = @()
foreach ($d in @(Get-CimInstance -ClassName Win32_LogicalDisk -Filter 'DriveType=3' -ErrorAction SilentlyContinue)) {
    if (-not $d.Size -or [double]$d.Size -eq 0) { continue }
    $size = [double]$d.Size
    $free = [double]$d.FreeSpace
    $list += [pscustomobject]@{
        letter  = [string]$d.DeviceID
        sizeGb  = [math]::Round($size / 1073741824, 1)
        freeGb  = [math]::Round($free / 1073741824, 1)
        usedPct = [math]::Round(($size - $free) / $size * 100)
    }
}
ConvertTo-Json -InputObject @($list) -Compress -Depth 3
