#requires -Version 5.1
# Corvantix - Bluetooth Devices scan
# Reports every paired Bluetooth device, grouped as broken, stale, disconnected or connected.
# This file has no byte-order mark, so it holds only ASCII: icons are built from code points.
# Prints one JSON array of items on standard output.

$ErrorActionPreference = 'SilentlyContinue'
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8

function Get-Icon([int[]]$CodePoints) {
    $text = ''
    foreach ($point in $CodePoints) { $text += [char]::ConvertFromUtf32($point) }
    return $text
}

$thresholdDays = 90
$now = Get-Date
$cutoff = $now.AddDays(-$thresholdDays)

# --- What the Bluetooth radio remembers of each address ---------------------------------------

function Get-RadioName($Data) {
    if ($null -eq $Data) { return $null }
    if ($Data -is [byte[]]) {
        $text = [System.Text.Encoding]::Unicode.GetString($Data).TrimEnd([char]0)
        if ([string]::IsNullOrEmpty($text)) { $text = [System.Text.Encoding]::UTF8.GetString($Data).TrimEnd([char]0) }
        return $text
    }
    return [string]$Data
}

function Get-RadioLastSeen($Data) {
    if ($Data -isnot [byte[]] -or $Data.Length -lt 8) { return $null }
    $fileTime = [System.BitConverter]::ToInt64($Data, 0)
    if ($fileTime -le 0) { return $null }
    try { return [DateTime]::FromFileTimeUtc($fileTime).ToLocalTime() } catch { return $null }
}

$radio = @{}
$devicesKey = $null
try {
    $devicesKey = [Microsoft.Win32.Registry]::LocalMachine.OpenSubKey('SYSTEM\CurrentControlSet\Services\BTHPORT\Parameters\Devices', $false)
} catch { $devicesKey = $null }
if ($null -ne $devicesKey) {
    $addresses = @()
    try { $addresses = $devicesKey.GetSubKeyNames() } catch { $addresses = @() }
    foreach ($address in $addresses) {
        $deviceKey = $null
        try { $deviceKey = $devicesKey.OpenSubKey($address, $false) } catch { $deviceKey = $null }
        if ($null -eq $deviceKey) { continue }
        $nameData = $null
        $seenData = $null
        try { $nameData = $deviceKey.GetValue('Name') } catch { $nameData = $null }
        try { $seenData = $deviceKey.GetValue('LastSeen') } catch { $seenData = $null }
        $deviceKey.Close()
        $radio[$address.ToUpperInvariant()] = @{
            Name     = (Get-RadioName $nameData)
            LastSeen = (Get-RadioLastSeen $seenData)
        }
    }
    $devicesKey.Close()
}

# --- Paired devices ---------------------------------------------------------------------------

$rank = @{
    'Broken / Error State'  = 4
    'Stale Pairings'        = 3
    'Paired (Disconnected)' = 2
    'Currently Connected'   = 1
}
$staleGroup = 'Stale Pairings (>' + $thresholdDays + ' days)'
$byAddress = [ordered]@{}

foreach ($device in @(Get-PnpDevice -Class Bluetooth)) {
    $instanceId = [string]$device.InstanceId
    if ($instanceId -notmatch '^(BTHENUM|BTHLE)\\DEV_([0-9A-F]{12})\\') { continue }
    $mac = $Matches[2].ToUpperInvariant()
    $known = $radio[$mac]

    $displayName = [string]$device.FriendlyName
    if ([string]::IsNullOrEmpty($displayName) -and $null -ne $known) { $displayName = [string]$known.Name }
    if ([string]::IsNullOrEmpty($displayName)) { $displayName = 'Bluetooth ' + $mac }

    $status = [string]$device.Status
    $problem = 0
    if ($null -ne $device.ConfigManagerErrorCode) { $problem = [int]$device.ConfigManagerErrorCode }
    $lastSeen = $null
    if ($null -ne $known) { $lastSeen = $known.LastSeen }
    $ageDays = $null
    if ($null -ne $lastSeen) { $ageDays = [int][Math]::Round(($now - $lastSeen).TotalDays, [MidpointRounding]::ToEven) }

    # Problem code 45 means the device is not present, which is no problem of the pairing.
    if ($status -eq 'Error' -or ($problem -ne 0 -and $problem -ne 45)) {
        $group = 'Broken / Error State'
        $rankKey = $group
        $icon = Get-Icon 0x26A0, 0xFE0F
        if ($status -eq 'Error') { $reason = 'Error state' } else { $reason = 'CM error ' + $problem }
    } elseif ($null -ne $lastSeen -and $lastSeen -lt $cutoff) {
        $group = $staleGroup
        $rankKey = 'Stale Pairings'
        $icon = Get-Icon 0x1F558
        $reason = 'Last seen ' + $ageDays + ' days ago'
    } elseif ($status -eq 'OK') {
        $group = 'Currently Connected'
        $rankKey = $group
        $icon = Get-Icon 0x2705
        $reason = 'Active'
    } else {
        $group = 'Paired (Disconnected)'
        $rankKey = $group
        $icon = Get-Icon 0x1F517
        if ($null -ne $lastSeen) { $reason = 'Last seen ' + $ageDays + ' days ago' } else { $reason = 'Not connected' }
    }

    $lastSeenText = $null
    if ($null -ne $lastSeen) { $lastSeenText = $lastSeen.ToString('s', [System.Globalization.CultureInfo]::InvariantCulture) }

    $item = [ordered]@{
        path      = $instanceId
        size      = [int64]0
        kind      = 'pnp-device'
        group     = $group
        groupIcon = $icon
        meta      = [ordered]@{
            displayName = $displayName
            status      = $status
            reason      = $reason
            mac         = $mac
            ageDays     = $ageDays
            lastSeen    = $lastSeenText
        }
    }

    # One item per address: the worse state wins, the first one met on a tie.
    if ($byAddress.Contains($mac)) {
        if ($rank[$rankKey] -le $byAddress[$mac].Rank) { continue }
    }
    $byAddress[$mac] = @{ Rank = $rank[$rankKey]; Item = $item }
}

$items = New-Object 'System.Collections.Generic.List[object]'
foreach ($entry in $byAddress.Values) { $items.Add($entry.Item) }

if ($items.Count -eq 0) {
    $json = '[]'
} else {
    # The list's own array: pwsh 7.6 fails with "Argument types do not match" on @() of a
    # list that New-Object made.
    $json = ConvertTo-Json -InputObject $items.ToArray() -Depth 6 -Compress
}
[Console]::Out.WriteLine($json)
