#requires -Version 5.1
# Corvantix - Folder View Cache scan
# Reports Explorer's per-folder view caches (Bags and BagMRU) once they have grown past what
# a fresh installation holds. Only reads the registry. Prints one JSON array of items on
# standard output.

$ErrorActionPreference = 'SilentlyContinue'
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8

$items = New-Object 'System.Collections.Generic.List[object]'

# A fresh installation has a handful of entries; from this many on the cache is bloated.
$threshold = 50
$icon = [char]::ConvertFromUtf32(0x1F5C2)

$caches = @(
    @{ Key = 'HKCU:\Software\Microsoft\Windows\Shell\Bags'; Label = 'Shell Bags (legacy)'; Type = 'Bags' },
    @{ Key = 'HKCU:\Software\Microsoft\Windows\Shell\BagMRU'; Label = 'Shell BagMRU (legacy)'; Type = 'BagMRU' },
    @{ Key = 'HKCU:\Software\Classes\Local Settings\Software\Microsoft\Windows\Shell\Bags'; Label = 'Shell Bags'; Type = 'Bags' },
    @{ Key = 'HKCU:\Software\Classes\Local Settings\Software\Microsoft\Windows\Shell\BagMRU'; Label = 'Shell BagMRU'; Type = 'BagMRU' }
)

foreach ($cache in $caches) {
    $key = $null
    try { $key = [Microsoft.Win32.Registry]::CurrentUser.OpenSubKey($cache.Key.Substring('HKCU:\'.Length), $false) } catch { $key = $null }
    if ($null -eq $key) { continue }
    $entries = 0
    try { $entries = [int]$key.SubKeyCount } catch { $entries = 0 }
    $key.Close()
    if ($entries -lt $threshold) { continue }
    $items.Add([ordered]@{
            path      = 'HKCU' + $cache.Key.Substring('HKCU:'.Length)
            size      = [int64]0
            kind      = 'registry-key'
            group     = 'Folder View Caches'
            groupIcon = $icon
            meta      = [ordered]@{
                cacheLabel = $cache.Label
                cacheType  = $cache.Type
                entries    = $entries
                target     = [string]$entries + ' cached folder entries'
            }
        })
}

if ($items.Count -eq 0) {
    $json = '[]'
} else {
    # The list's own array: pwsh 7.6 fails with "Argument types do not match" on @() of a
    # list that New-Object made.
    $json = ConvertTo-Json -InputObject $items.ToArray() -Depth 6 -Compress
}
[Console]::Out.WriteLine($json)
