# The path comes in an environment variable and is only compared (-eq ignores case, as
# the query language's = does), so nothing in it is ever read as code or as a query.
# Windows itself lets an administrator delete any profile that is not in use; the
# script keeps system profiles, loaded ones and the caller's own out of reach, and any
# profile whose folder would lead the deletion elsewhere: a folder that is a link (or
# lies below one), one outside the profiles folder, one inside another profile's.
$ErrorActionPreference = 'Stop'
$wanted = $env:CORVANTIX_PROFILE_PATH
$all = @(Get-CimInstance -ClassName Win32_UserProfile -ErrorAction SilentlyContinue | Where-Object { $_.LocalPath })
$target = @($all | Where-Object { $_.LocalPath -eq $wanted }) | Select-Object -First 1
if (-not $target) { throw 'profile not found' }
if ($target.Special) { throw 'refused: special profile' }
if ($target.Loaded) { throw 'refused: profile is loaded' }
if ($target.SID -eq [System.Security.Principal.WindowsIdentity]::GetCurrent().User.Value) { throw "refused: current user's profile" }

function Get-FullPath([string]$Path) {
  [System.IO.Path]::GetFullPath($Path).TrimEnd([System.IO.Path]::DirectorySeparatorChar, [System.IO.Path]::AltDirectorySeparatorChar)
}
function Test-Within([string]$Path, [string]$Folder) {
  $Path.StartsWith($Folder + [System.IO.Path]::DirectorySeparatorChar, [System.StringComparison]::OrdinalIgnoreCase)
}

$list = Get-ItemProperty -LiteralPath 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList' -Name ProfilesDirectory
$root = Get-FullPath ([Environment]::ExpandEnvironmentVariables($list.ProfilesDirectory))
$path = Get-FullPath $target.LocalPath
if (-not (Test-Within $path $root)) { throw 'refused: profile folder is outside the profiles folder' }
foreach ($other in $all) {
  if ($other.SID -ne $target.SID -and (Test-Within $path (Get-FullPath $other.LocalPath))) {
    throw 'refused: profile folder lies inside another profile'
  }
}
# Every folder from the profile's up to the profiles folder: a junction or symbolic link
# anywhere there sends the deletion to wherever it points.
$step = $path
while ($step.Length -gt $root.Length) {
  $item = Get-Item -LiteralPath $step -Force -ErrorAction SilentlyContinue
  if ($item -and ($item.Attributes -band [System.IO.FileAttributes]::ReparsePoint)) {
    throw 'refused: profile folder is a link'
  }
  $step = [System.IO.Path]::GetDirectoryName($step)
}
Remove-CimInstance -InputObject $target
