#requires -Version 5.1
# Corvantix - Windows Update & Installer Cache scan
# Reports Windows Update downloads and logs, the Delivery Optimization cache, the previous
# Windows installation and, for awareness, the installer cache and component store backups.
# Prints one JSON array of items on standard output.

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

# Every file below the folder at any depth, hidden and system files included.
function Get-FolderSize([string]$Path) {
    $total = [int64]0
    if (-not (Test-Folder $Path)) { return $total }
    Get-ChildItem -LiteralPath $Path -Recurse -Force -File | ForEach-Object { $total += [int64]$_.Length }
    return $total
}

function Add-Folder([string]$Path, [int64]$Size, [string]$Group, [string]$Icon, [string]$Subgroup,
                    [string]$Risk, [string]$DisplayName, [string]$Note) {
    $items.Add([ordered]@{
            path      = $Path
            size      = $Size
            kind      = 'file'
            group     = $Group
            groupIcon = $Icon
            meta      = [ordered]@{
                subgroup    = $Subgroup
                risk        = $Risk
                preselect   = ($Risk -eq 'low')
                displayName = $DisplayName
                note        = $Note
            }
        })
}

$caches = @(
    @{ Folder = (Join-Under $env:WINDIR 'SoftwareDistribution\Download'); Group = 'Windows Update Downloads'; Icon = '📥'; Risk = 'low'; Note = 'Downloaded update payloads. Safe to remove; Windows Update redownloads if needed.' },
    @{ Folder = (Join-Under $env:WINDIR 'SoftwareDistribution\DataStore\Logs'); Group = 'Windows Update Logs'; Icon = '📜'; Risk = 'low'; Note = 'Old Windows Update log files.' },
    @{ Folder = (Join-Under $env:WINDIR 'Logs\CBS'); Group = 'Component Servicing Logs'; Icon = '📜'; Risk = 'low'; Note = 'CBS / DISM operation logs.' },
    @{ Folder = (Join-Under $env:WINDIR 'Logs\WindowsUpdate'); Group = 'Windows Update Logs'; Icon = '📜'; Risk = 'low'; Note = 'Old WindowsUpdate.log archives.' },
    @{ Folder = (Join-Under $env:LOCALAPPDATA 'Microsoft\Windows\DeliveryOptimization\Cache'); Group = 'Delivery Optimization Cache'; Icon = '🚀'; Risk = 'low'; Note = 'Peer update payload cache. Safe to remove.' },
    @{ Folder = (Join-Under $env:WINDIR 'Prefetch'); Group = 'Prefetch'; Icon = '⚡'; Risk = 'medium'; Note = 'Will be regenerated; brief slowdown on next boot.' },
    @{ Folder = (Join-Under $env:WINDIR 'Temp'); Group = 'Windows Temp'; Icon = '🧹'; Risk = 'low'; Note = 'System temp dir. In-use files will skip.' }
)

foreach ($cache in $caches) {
    $size = Get-FolderSize $cache.Folder
    if ($size -ge 1024) {
        $leaf = [System.IO.Path]::GetFileName($cache.Folder.TrimEnd('\'))
        Add-Folder $cache.Folder $size $cache.Group $cache.Icon 'cache' $cache.Risk $leaf $cache.Note
    }
}

$windowsOld = Join-Under $env:SystemDrive 'Windows.old'
$size = Get-FolderSize $windowsOld
if ($size -gt 0) {
    Add-Folder $windowsOld $size 'Previous Windows Installation (Windows.old)' '🗄️' 'system' 'high' 'Windows.old' `
        'Used to roll back to the previous Windows version. Once removed, rollback is impossible. Auto-deleted by Windows after 10 days.'
}

$installer = Join-Under $env:WINDIR 'Installer'
$size = Get-FolderSize $installer
if ($size -gt 104857600) {
    Add-Folder $installer $size 'MSI Installer Cache (review only)' '⚠️' 'system' 'high' 'C:\Windows\Installer' `
        'WARNING: This folder is required to repair/uninstall MSI apps. Listed for awareness only. Do not delete.'
}

if (Test-Folder (Join-Under $env:WINDIR 'WinSxS')) {
    $backup = Join-Under $env:WINDIR 'WinSxS\Backup'
    $size = Get-FolderSize $backup
    if ($size -gt 104857600) {
        Add-Folder $backup $size 'Component Store Backups' '🗃️' 'system' 'medium' 'WinSxS\Backup' `
            'Old component manifests. Best removed via "DISM /StartComponentCleanup", but this folder can be safely removed.'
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
