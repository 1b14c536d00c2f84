#requires -Version 5.1
# Corvantix - Cloud Sync Conflicts scan
# Reports the conflict copies that OneDrive, Dropbox, Google Drive and Box leave in their
# folders. Every copy is reported; which one to keep is the user's choice. Prints one JSON
# array of items on standard output.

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

$markers = New-Object 'System.Collections.Generic.List[System.Text.RegularExpressions.Regex]'
$markers.Add((New-Object System.Text.RegularExpressions.Regex -ArgumentList '\(conflicted copy[^)]*\)', 'IgnoreCase'))
$markers.Add((New-Object System.Text.RegularExpressions.Regex -ArgumentList '\([^)]*conflicted copy[^)]*\)', 'IgnoreCase'))
$markers.Add((New-Object System.Text.RegularExpressions.Regex -ArgumentList '\(Conflict\)', 'IgnoreCase'))
# Older OneDrive appends "-<computer name>" before the last extension. The name is escaped so
# that it matches only itself; without a name the marker would be a bare hyphen.
if (-not [string]::IsNullOrEmpty($env:COMPUTERNAME)) {
    $computer = [regex]::Escape($env:COMPUTERNAME)
    $markers.Add((New-Object System.Text.RegularExpressions.Regex -ArgumentList ('-' + $computer + '(\.[^.]+)?$'), 'IgnoreCase'))
}

function Test-ConflictName([string]$Name) {
    foreach ($marker in $markers) {
        if ($marker.IsMatch($Name)) { return $true }
    }
    return $false
}

$oneDrive = $env:OneDrive
if ([string]::IsNullOrEmpty($oneDrive)) { $oneDrive = Join-Under $env:USERPROFILE 'OneDrive' }

$folders = New-Object 'System.Collections.Generic.List[object]'
$folders.Add(@{ Folder = $oneDrive; Provider = 'OneDrive'; Icon = '☁️' })
if (-not [string]::IsNullOrEmpty($env:OneDriveCommercial)) {
    $folders.Add(@{ Folder = $env:OneDriveCommercial; Provider = 'OneDrive for Business'; Icon = '☁️' })
}
$folders.Add(@{ Folder = (Join-Under $env:USERPROFILE 'Dropbox'); Provider = 'Dropbox'; Icon = '📦' })
$folders.Add(@{ Folder = (Join-Under $env:USERPROFILE 'Dropbox (Personal)'); Provider = 'Dropbox'; Icon = '📦' })
$folders.Add(@{ Folder = (Join-Under $env:USERPROFILE 'Dropbox (Business)'); Provider = 'Dropbox'; Icon = '📦' })
$folders.Add(@{ Folder = (Join-Under $env:USERPROFILE 'Google Drive'); Provider = 'Google Drive'; Icon = '🇬' })
$folders.Add(@{ Folder = (Join-Under $env:USERPROFILE 'GoogleDrive'); Provider = 'Google Drive'; Icon = '🇬' })
$folders.Add(@{ Folder = (Join-Under $env:USERPROFILE 'Box'); Provider = 'Box'; Icon = '📥' })
$folders.Add(@{ Folder = (Join-Under $env:USERPROFILE 'Box Sync'); Provider = 'Box Sync'; Icon = '📥' })

$note = 'Conflict copy created when the same file was edited on multiple devices. The original lives next to it without the marker.'

foreach ($entry in $folders) {
    if (-not (Test-Folder $entry.Folder)) { continue }
    $provider = $entry.Provider
    $icon = $entry.Icon
    Get-ChildItem -LiteralPath $entry.Folder -Recurse -Force -File | ForEach-Object {
        $file = $_
        if (Test-ConflictName ([string]$file.Name)) {
            $items.Add([ordered]@{
                    path      = [string]$file.FullName
                    size      = [int64]$file.Length
                    kind      = 'file'
                    group     = $provider + ' conflicts'
                    groupIcon = $icon
                    meta      = [ordered]@{
                        displayName = [string]$file.Name
                        provider    = $provider
                        note        = $note
                    }
                })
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
