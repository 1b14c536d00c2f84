# UTF-8 output first, so names outside the console's code page arrive whole.
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$now = Get-Date
$rows = @(Get-CimInstance Win32_UserProfile -ErrorAction SilentlyContinue | Where-Object { $_.LocalPath } | ForEach-Object {
  $last = $_.LastUseTime
  if ($last) {
    $lastUse = $last.ToString('yyyy-MM-dd HH:mm:ss')
    $days = [int64][Math]::Round(($now - $last).TotalDays, [MidpointRounding]::ToEven)
  } else {
    $lastUse = $null
    $days = 999
  }
  [pscustomobject]@{
    userName = (Split-Path $_.LocalPath -Leaf)
    path = $_.LocalPath
    sizeBytes = 0
    lastUse = $lastUse
    daysSinceUse = $days
    isSpecial = [bool]$_.Special
    isLoaded = [bool]$_.Loaded
  }
})
if ($rows.Count -gt 0) { $rows | ConvertTo-Json -Compress -Depth 3 }
