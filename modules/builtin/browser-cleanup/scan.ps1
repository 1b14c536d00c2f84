#requires -Version 5.1
# Corvantix - Browser Cleanup scan
# Reports the caches, cookies and sessions, and history of every profile of the installed
# Chromium-family browsers and of Firefox. Prints one JSON array of items on standard output.

$ErrorActionPreference = 'SilentlyContinue'
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8

$items = New-Object 'System.Collections.Generic.List[object]'

# An unset variable must not turn a path into one below the current drive's root.
function Join-Under([string]$Base, [string]$Rest) {
    if ([string]::IsNullOrEmpty($Base)) { return $null }
    return $Base.TrimEnd('\') + '\' + $Rest
}

function Test-Folder([string]$Path) {
    if ([string]::IsNullOrEmpty($Path)) { return $false }
    return (Test-Path -LiteralPath $Path -PathType Container)
}

function Test-File([string]$Path) {
    if ([string]::IsNullOrEmpty($Path)) { return $false }
    return (Test-Path -LiteralPath $Path -PathType Leaf)
}

# Every file below the folder at any depth, hidden and system files included.
function Get-FolderSize([string]$Path) {
    $total = [int64]0
    if (-not (Test-Folder $Path)) { return $total }
    Get-ChildItem -LiteralPath $Path -Recurse -Force -File | ForEach-Object { $total += [int64]$_.Length }
    return $total
}

function Get-FileSize([string]$Path) {
    if (-not (Test-File $Path)) { return [int64]0 }
    return [int64](Get-Item -LiteralPath $Path -Force).Length
}

function Get-FolderOrFileSize([string]$Path) {
    if (Test-Folder $Path) { return (Get-FolderSize $Path) }
    return (Get-FileSize $Path)
}

$running = @{}
$processBrowsers = @{ 'msedge' = 'Edge'; 'chrome' = 'Chrome'; 'brave' = 'Brave'; 'opera' = 'Opera'; 'firefox' = 'Firefox' }
foreach ($process in @(Get-Process)) {
    $processName = [string]$process.ProcessName
    if ($processBrowsers.ContainsKey($processName)) { $running[$processBrowsers[$processName]] = $true }
}

$cacheTargets = @('Cache', 'Code Cache', 'GPUCache', 'Service Worker\CacheStorage', 'Service Worker\ScriptCache')
$cookieTargets = @('Cookies', 'Cookies-journal', 'Network\Cookies', 'Network\Cookies-journal', 'Sessions', 'Session Storage', 'Local Storage')
$historyTargets = @('History', 'History-journal', 'Top Sites', 'Visited Links', 'Favicons', 'Favicons-journal')
$firefoxCacheTargets = @('cache2', 'startupCache', 'OfflineCache', 'jumpListCache', 'thumbnails', 'shader-cache')
$firefoxCookieTargets = @('cookies.sqlite', 'cookies.sqlite-wal', 'cookies.sqlite-shm', 'sessionstore.jsonlz4', 'sessionstore-backups')
$firefoxHistoryTargets = @('places.sqlite', 'places.sqlite-wal', 'places.sqlite-shm', 'formhistory.sqlite', 'downloads.sqlite')

function Add-Target([string]$Folder, [string]$Name, [string]$Measure, [int64]$Minimum,
                    [string]$Browser, [string]$Tag, [string]$Icon, [string]$ProfileName,
                    [string]$GroupSuffix, [string]$Subgroup, [string]$Risk, [bool]$Preselect) {
    $path = Join-Under $Folder $Name
    if ($null -eq $path) { return }
    switch ($Measure) {
        'folder' { $size = Get-FolderSize $path }
        'either' { $size = Get-FolderOrFileSize $path }
        default { $size = Get-FileSize $path }
    }
    if ($size -lt $Minimum) { return }
    $items.Add([ordered]@{
            path      = $path
            size      = [int64]$size
            kind      = 'file'
            group     = $Tag + $GroupSuffix
            groupIcon = $Icon
            meta      = [ordered]@{
                browser     = $Browser
                profile     = $ProfileName
                subgroup    = $Subgroup
                risk        = $Risk
                locked      = [bool]$running[$Browser]
                preselect   = $Preselect
                displayName = $Name
            }
        })
}

function Add-Caches([string]$Folder, [string[]]$Names, [string]$Browser, [string]$Tag, [string]$Icon, [string]$ProfileName) {
    foreach ($name in $Names) {
        Add-Target $Folder $name 'folder' 1024 $Browser $Tag $Icon $ProfileName ' - Cache' 'cache' 'low' $true
    }
}

function Add-Cookies([string]$Folder, [string[]]$Names, [string]$Browser, [string]$Tag, [string]$Icon, [string]$ProfileName) {
    foreach ($name in $Names) {
        Add-Target $Folder $name 'either' 1 $Browser $Tag $Icon $ProfileName ' - Cookies & Sessions' 'cookies' 'medium' $false
    }
}

function Add-History([string]$Folder, [string[]]$Names, [string]$Browser, [string]$Tag, [string]$Icon, [string]$ProfileName) {
    foreach ($name in $Names) {
        Add-Target $Folder $name 'file' 1 $Browser $Tag $Icon $ProfileName ' - History' 'history' 'medium' $false
    }
}

$chromium = @(
    @{ Name = 'Edge'; Data = (Join-Under $env:LOCALAPPDATA 'Microsoft\Edge\User Data'); Icon = '🌀' },
    @{ Name = 'Chrome'; Data = (Join-Under $env:LOCALAPPDATA 'Google\Chrome\User Data'); Icon = '🟢' },
    @{ Name = 'Brave'; Data = (Join-Under $env:LOCALAPPDATA 'BraveSoftware\Brave-Browser\User Data'); Icon = '🦁' },
    @{ Name = 'Opera'; Data = (Join-Under $env:APPDATA 'Opera Software\Opera Stable'); Icon = '🟥' }
)

foreach ($browser in $chromium) {
    $name = $browser.Name
    $data = $browser.Data
    if (-not (Test-Folder $data)) { continue }
    $profiles = New-Object 'System.Collections.Generic.List[object]'
    $default = Join-Under $data 'Default'
    if (Test-Folder $default) {
        $profiles.Add(@{ Folder = $default; Name = 'Default'; Tag = $name })
    }
    foreach ($dir in @(Get-ChildItem -LiteralPath $data -Directory -Force)) {
        if ($dir.Name -like 'Profile *') {
            $profiles.Add(@{ Folder = $dir.FullName; Name = [string]$dir.Name; Tag = $name + ' - ' + $dir.Name })
        }
    }
    # Opera keeps a single profile directly in its user-data folder.
    if ($name -eq 'Opera' -and $profiles.Count -eq 0) {
        $profiles.Add(@{ Folder = $data; Name = [System.IO.Path]::GetFileName($data.TrimEnd('\')); Tag = $name })
    }
    foreach ($found in $profiles) {
        Add-Caches $found.Folder $cacheTargets $name $found.Tag $browser.Icon $found.Name
        Add-Cookies $found.Folder $cookieTargets $name $found.Tag $browser.Icon $found.Name
        Add-History $found.Folder $historyTargets $name $found.Tag $browser.Icon $found.Name
    }
}

# Firefox keeps its caches in the local twin of each roaming profile.
$firefoxRoaming = Join-Under $env:APPDATA 'Mozilla\Firefox\Profiles'
$firefoxLocal = Join-Under $env:LOCALAPPDATA 'Mozilla\Firefox\Profiles'
if (Test-Folder $firefoxRoaming) {
    foreach ($dir in @(Get-ChildItem -LiteralPath $firefoxRoaming -Directory -Force)) {
        $profileName = [string]$dir.Name
        $tag = 'Firefox - ' + $profileName
        Add-Caches (Join-Under $firefoxLocal $profileName) $firefoxCacheTargets 'Firefox' $tag '🦊' $profileName
        Add-Cookies $dir.FullName $firefoxCookieTargets 'Firefox' $tag '🦊' $profileName
        Add-History $dir.FullName $firefoxHistoryTargets 'Firefox' $tag '🦊' $profileName
    }
}

if ($items.Count -eq 0) {
    $json = '[]'
} else {
    # The list's own array: pwsh 7.6 fails with "Argument types do not match" on @() of a
    # list that New-Object made.
    $json = ConvertTo-Json -InputObject $items.ToArray() -Depth 6 -Compress
}
[Console]::Out.WriteLine($json)
