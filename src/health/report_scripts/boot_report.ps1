# UTF-8 output first: redirected, Windows PowerShell writes in the console code page,
# which turns component names beyond ASCII into question marks.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'SilentlyContinue'
function J($o) { $o | ConvertTo-Json -Compress -Depth 6 }
$log = 'Microsoft-Windows-Diagnostics-Performance/Operational'
function DataOf($e) {
  $map = @{}
  $xml = [xml]$e.ToXml()
  foreach ($d in $xml.Event.EventData.Data) { $map[[string]$d.Name] = [string]$d.'#text' }
  $map
}
function Num($v) {
  if ($null -eq $v -or $v -eq '') { return [int64]0 }
  [int64]$v
}
$events = @()
try {
  $events = @(Get-WinEvent -LogName $log -MaxEvents 200 -FilterXPath '*[System[(EventID=100)]]' -ErrorAction Stop | ForEach-Object {
    $ev = $_
    $m = DataOf $ev
    [pscustomobject]@{
      ts = $ev.TimeCreated.ToString('o')
      bootMs = Num $m['BootTime']
      mainMs = Num $m['MainPathBootTime']
      postMs = Num $m['BootPostBootTime']
    }
  } | Where-Object { $_.bootMs -gt 0 } | Select-Object -First 30)
} catch {}
$deg = @()
try {
  $filter = '*[System[(EventID=101 or EventID=102 or EventID=103 or EventID=106 or EventID=109 or EventID=110)]]'
  $deg = @(Get-WinEvent -LogName $log -MaxEvents 400 -FilterXPath $filter -ErrorAction Stop | ForEach-Object {
    $ev = $_
    $m = DataOf $ev
    $category = switch ($ev.Id) {
      101 { 'Application' }
      102 { 'Driver' }
      103 { 'Service' }
      106 { 'Background' }
      109 { 'Application' }
      110 { 'Service' }
      default { 'Other' }
    }
    $impact = [int64]0
    foreach ($key in @('TotalTime', 'InitTime', 'Duration', 'EndTime')) {
      if ($m.ContainsKey($key) -and $m[$key] -ne '') { $impact = Num $m[$key]; break }
    }
    $name = ''
    if ($m.ContainsKey('NameString')) { $name = $m['NameString'] }
    elseif ($m.ContainsKey('FriendlyName')) { $name = $m['FriendlyName'] }
    elseif ($m.ContainsKey('Name')) { $name = $m['Name'] }
    [pscustomobject]@{
      ts = $ev.TimeCreated.ToString('o')
      category = $category
      name = [string]$name
      impactMs = $impact
    }
  } | Where-Object { $_.name -ne '' -and $_.impactMs -gt 0 } | Sort-Object -Property impactMs -Descending | Select-Object -First 40)
} catch {}
J ([pscustomobject]@{ events = [object[]]$events; deg = [object[]]$deg })
