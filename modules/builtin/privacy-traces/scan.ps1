#requires -Version 5.1
# Corvantix - Privacy Traces scan
# Reports Windows usage history: the Explorer history keys first, then the file targets.
# Prints one JSON array of items on standard output.

$ErrorActionPreference = 'SilentlyContinue'
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8

$items = New-Object 'System.Collections.Generic.List[object]'

# An unset variable must not turn a path into one below the current drive's root.
function Join-Under([string]$Base, [string]$Rest) {
    if ([string]::IsNullOrEmpty($Base)) { return $null }
    if ([string]::IsNullOrEmpty($Rest)) { return $Base }
    return $Base.TrimEnd('\') + '\' + $Rest
}

function Test-Folder([string]$Path) {
    if ([string]::IsNullOrEmpty($Path)) { return $false }
    return (Test-Path -LiteralPath $Path -PathType Container)
}

# Every file below the folder at any depth, hidden and system files included.
function Get-FolderSize([string]$Path) {
    $total = [int64]0
    if (-not (Test-Folder $Path)) { return $total }
    Get-ChildItem -LiteralPath $Path -Recurse -Force -File | ForEach-Object { $total += [int64]$_.Length }
    return $total
}

$explorerKey = 'Software\Microsoft\Windows\CurrentVersion\Explorer'
$registryTraces = @(
    @{ Key = 'RunMRU'; Group = 'Run Dialog History'; Icon = '⌨️'; Note = 'Win+R command history.' },
    @{ Key = 'WordWheelQuery'; Group = 'Start Menu Search History'; Icon = '🔍'; Note = 'Recent search terms typed in the Start menu.' },
    @{ Key = 'TypedPaths'; Group = 'Explorer Typed Paths'; Icon = '📁'; Note = 'Paths typed into the Explorer address bar.' },
    @{ Key = 'ComDlg32\OpenSavePidlMRU'; Group = 'File Open/Save Dialog MRU'; Icon = '📂'; Note = 'Recently opened/saved files across applications.' },
    @{ Key = 'ComDlg32\LastVisitedPidlMRU'; Group = 'File Open/Save Dialog MRU'; Icon = '📂'; Note = 'Last folders visited via file dialogs.' }
)

foreach ($trace in $registryTraces) {
    $subKey = $explorerKey + '\' + $trace.Key
    $key = $null
    try { $key = [Microsoft.Win32.Registry]::CurrentUser.OpenSubKey($subKey, $false) } catch { $key = $null }
    if ($null -eq $key) { continue }
    $count = 0
    try { $count = @($key.GetValueNames()).Count } catch { $count = 0 }
    $key.Close()
    if ($count -lt 1) { continue }
    $items.Add([ordered]@{
            path      = 'HKCU\' + $subKey
            size      = [int64]0
            kind      = 'registry-key'
            group     = $trace.Group
            groupIcon = $trace.Icon
            meta      = [ordered]@{
                subgroup    = 'privacy'
                risk        = 'low'
                preselect   = $true
                displayName = [string]$count + ' entries'
                note        = $trace.Note
            }
        })
}

$fileTraces = @(
    @{ Folder = (Join-Under $env:APPDATA 'Microsoft\Windows\Recent'); Group = 'Recent Documents'; Icon = '📄'; Risk = 'low'; Filter = ''; Note = 'List of recently opened files shown in Quick Access and Office.' },
    @{ Folder = (Join-Under $env:APPDATA 'Microsoft\Windows\Recent\AutomaticDestinations'); Group = 'Jump Lists (Auto)'; Icon = '↩️'; Risk = 'low'; Filter = ''; Note = 'Per-app right-click menus on the taskbar.' },
    @{ Folder = (Join-Under $env:APPDATA 'Microsoft\Windows\Recent\CustomDestinations'); Group = 'Jump Lists (Custom)'; Icon = '↩️'; Risk = 'low'; Filter = ''; Note = 'Custom taskbar jump entries.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Microsoft\Windows\Explorer'); Group = 'Thumbnail Cache'; Icon = '🖼️'; Risk = 'low'; Filter = 'thumbcache_*.db,iconcache_*.db'; Note = 'Pre-rendered thumbnail previews. Will be regenerated on demand.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'ConnectedDevicesPlatform'); Group = 'Activity History'; Icon = '🕓'; Risk = 'medium'; Filter = ''; Note = 'Windows Timeline / Activity history database.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Packages\Microsoft.Windows.Search_cw5n1h2txyewy\LocalState'); Group = 'Search History'; Icon = '🔍'; Risk = 'medium'; Filter = ''; Note = 'Cortana / Windows Search history. Stops some personalization.' },
    @{ Folder = (Join-Under $env:APPDATA 'Microsoft\Windows\Network Shortcuts'); Group = 'Network Shortcuts'; Icon = '🌐'; Risk = 'low'; Filter = ''; Note = 'Saved network places.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Microsoft\Terminal Server Client\Cache'); Group = 'RDP Bitmap Cache'; Icon = '🖥️'; Risk = 'low'; Filter = ''; Note = 'Cached screen tiles from Remote Desktop sessions.' },
    @{ Folder = (Join-Under $env:TEMP ''); Group = 'User Temp'; Icon = '🧹'; Risk = 'low'; Filter = ''; Note = 'Per-user temp directory. In-use files will skip.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'CrashDumps'); Group = 'Crash Dumps'; Icon = '💥'; Risk = 'low'; Filter = ''; Note = 'Per-user .dmp files from crashed apps.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Microsoft\Windows\WebCache'); Group = 'Internet Explorer / Edge Legacy WebCache'; Icon = '📚'; Risk = 'medium'; Filter = ''; Note = 'Cookies/cache DB used by IE and Edge Legacy. May be locked while signed in.' },
    @{ Folder = (Join-Under $env:APPDATA 'Microsoft\Windows\PowerShell\PSReadLine'); Group = 'PowerShell History'; Icon = '⌨️'; Risk = 'medium'; Filter = 'ConsoleHost_history.txt'; Note = 'Command history (ConsoleHost_history.txt) - may contain typed secrets.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Microsoft\Windows\Notifications'); Group = 'Notification Center History'; Icon = '🔔'; Risk = 'medium'; Filter = 'wpndatabase.db'; Note = 'Action Center notification database - contains the full text of every notification Windows has shown.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Microsoft\Windows\Explorer\ThumbCacheToDelete'); Group = 'Thumbnail Cleanup Backlog'; Icon = '🧊'; Risk = 'low'; Filter = ''; Note = 'Deferred thumbnail cache items.' },
    @{ Folder = (Join-Under $env:SystemRoot 'System32\spool\PRINTERS'); Group = 'Print Spooler Queue'; Icon = '🖨️'; Risk = 'low'; Filter = '*.SHD,*.SPL'; Note = 'Spool files for completed/stuck print jobs.' }
)

function Add-FileTrace([string]$Path, [int64]$Size, $Trace, [string]$DisplayName) {
    $items.Add([ordered]@{
            path      = $Path
            size      = $Size
            kind      = 'file'
            group     = $Trace.Group
            groupIcon = $Trace.Icon
            meta      = [ordered]@{
                subgroup    = 'privacy'
                risk        = $Trace.Risk
                preselect   = ($Trace.Risk -eq 'low')
                displayName = $DisplayName
                note        = $Trace.Note
            }
        })
}

foreach ($trace in $fileTraces) {
    $folder = $trace.Folder
    if (-not (Test-Folder $folder)) { continue }
    if ($trace.Filter) {
        # Only the files directly in the folder, never those of its sub-folders.
        $patterns = @($trace.Filter.Split(',') | ForEach-Object { $_.Trim() } | Where-Object { $_ })
        foreach ($file in @(Get-ChildItem -LiteralPath $folder -File -Force)) {
            $matched = $false
            foreach ($pattern in $patterns) {
                if ($file.Name -like $pattern) { $matched = $true; break }
            }
            if ($matched) { Add-FileTrace $file.FullName ([int64]$file.Length) $trace ([string]$file.Name) }
        }
    } else {
        $size = Get-FolderSize $folder
        if ($size -ge 1024) {
            Add-FileTrace $folder $size $trace ([System.IO.Path]::GetFileName($folder.TrimEnd('\')))
        }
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
