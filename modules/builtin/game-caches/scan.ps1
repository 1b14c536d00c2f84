#requires -Version 5.1
# Corvantix - Game Launcher Caches scan
# Reports the files of the cache, log and dump folders of the game launchers, every Steam
# library included. Installed games are never walked. Prints one JSON array of items on
# standard output.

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

# Every file below the folder, hidden ones included, but lock files and desktop.ini.
function Add-FolderFiles([string]$Folder, [string]$Group, [string]$Icon, [string]$Note) {
    if (-not (Test-Folder $Folder)) { return }
    Get-ChildItem -LiteralPath $Folder -Recurse -Force -File | ForEach-Object {
        $file = $_
        $extension = [string]$file.Extension
        if ($extension -eq '.lock' -or $extension -eq '.lockfile' -or $file.Name -eq 'desktop.ini') { return }
        $items.Add([ordered]@{
                path      = [string]$file.FullName
                size      = [int64]$file.Length
                kind      = 'file'
                group     = $Group
                groupIcon = $Icon
                meta      = [ordered]@{
                    displayName = [string]$file.Name
                    note        = $Note
                }
            })
    }
}

$steam = $null
try {
    $steam = [string](Get-ItemProperty -LiteralPath 'HKCU:\Software\Valve\Steam' -Name 'SteamPath').SteamPath
} catch { $steam = $null }
if ([string]::IsNullOrEmpty($steam)) {
    $steam = $null
    foreach ($candidate in @((Join-Under ${env:ProgramFiles(x86)} 'Steam'), (Join-Under ${env:ProgramFiles} 'Steam'))) {
        if (Test-Folder $candidate) { $steam = $candidate; break }
    }
}

if ($null -ne $steam) {
    $steam = $steam.Replace('/', '\')
    $libraries = New-Object 'System.Collections.Generic.List[string]'
    $libraries.Add($steam)
    $vdf = Join-Under $steam 'config\libraryfolders.vdf'
    $text = $null
    try { $text = [System.IO.File]::ReadAllText($vdf) } catch { $text = $null }
    if ($text) {
        foreach ($match in [regex]::Matches($text, '"path"\s+"([^"]*)"', 'IgnoreCase')) {
            $library = $match.Groups[1].Value.Replace('\\', '\')
            # -notcontains compares ignoring letter case, so the install folder is not walked twice.
            if ($library -and ($libraries -notcontains $library)) { $libraries.Add($library) }
        }
    }

    foreach ($library in $libraries) {
        Add-FolderFiles (Join-Under $library 'steamapps\downloading') 'Steam Interrupted Downloads' '⏬' 'Partial downloads from interrupted installs. Resumed on next launch if the download is still queued.'
        Add-FolderFiles (Join-Under $library 'steamapps\shadercache') 'Steam Shader Cache' '🔥' 'Per-game GPU shader caches. Regenerated automatically.'
    }
    Add-FolderFiles (Join-Under $steam 'appcache\httpcache') 'Steam HTTP Cache' '🌐' 'Steam client web cache.'
    Add-FolderFiles (Join-Under $steam 'logs') 'Steam Client Logs' '📜' 'Diagnostic logs from the Steam client.'
    Add-FolderFiles (Join-Under $steam 'dumps') 'Steam Crash Dumps' '💥' 'Steam client crash minidumps.'
}

$launchers = @(
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'EpicGamesLauncher\Saved\webcache'); Group = 'Epic Web Cache'; Icon = '🟣'; Note = 'Epic Games Launcher embedded browser cache.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'EpicGamesLauncher\Saved\Logs'); Group = 'Epic Launcher Logs'; Icon = '📜'; Note = 'Epic Games Launcher diagnostic logs.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Battle.net\Cache'); Group = 'Battle.net Cache'; Icon = '⚔️'; Note = 'Battle.net client cache.' },
    @{ Folder = (Join-Under $env:PROGRAMDATA 'Battle.net\Cache'); Group = 'Battle.net System Cache'; Icon = '⚔️'; Note = 'Battle.net shared cache.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Electronic Arts\EA Desktop\CEF Data\Cache'); Group = 'EA App Web Cache'; Icon = '🎯'; Note = 'EA Desktop embedded browser cache.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Electronic Arts\EA Desktop\CEF Data\Code Cache'); Group = 'EA App Code Cache'; Icon = '🎯'; Note = 'EA Desktop browser code cache.' },
    @{ Folder = (Join-Under $env:PROGRAMDATA 'GOG.com\Galaxy\webcache'); Group = 'GOG Galaxy Web Cache'; Icon = '🟡'; Note = 'GOG Galaxy embedded browser cache.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'GOG.com\Galaxy\logs'); Group = 'GOG Galaxy Logs'; Icon = '📜'; Note = 'GOG Galaxy diagnostic logs.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Riot Games\Riot Client\Data\Cache'); Group = 'Riot Client Cache'; Icon = '🔺'; Note = 'Riot Client (LoL/VALORANT launcher) cache.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Ubisoft Game Launcher\cache'); Group = 'Ubisoft Connect Cache'; Icon = '🟧'; Note = 'Ubisoft Connect cache.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Ubisoft Game Launcher\logs'); Group = 'Ubisoft Connect Logs'; Icon = '📜'; Note = 'Ubisoft Connect diagnostic logs.' }
)

foreach ($launcher in $launchers) {
    Add-FolderFiles $launcher.Folder $launcher.Group $launcher.Icon $launcher.Note
}

if ($items.Count -eq 0) {
    $json = '[]'
} else {
    # The list's own array: pwsh 7.6 fails with "Argument types do not match" on @() of a
    # list that New-Object made.
    $json = ConvertTo-Json -InputObject $items.ToArray() -Depth 6 -Compress
}
[Console]::Out.WriteLine($json)
