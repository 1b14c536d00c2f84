
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
Get-CimInstance -ClassName Win32_Service -ErrorAction SilentlyContinue | Where-Object {
    $_.StartMode -in @('Auto','Automatic')
} | ForEach-Object {
    $svcName = $_.Name
    $delayed = $false
    try {
        $regPath = "HKLM:\SYSTEM\CurrentControlSet\Services\$svcName"
        $reg = Get-ItemProperty -Path $regPath -ErrorAction SilentlyContinue
        if ($reg -and $reg.DelayedAutostart -eq 1) { $delayed = $true }
    } catch {}
    [pscustomobject]@{
        name        = $svcName
        displayName = $_.DisplayName
        startMode   = if ($delayed) { 'AutomaticDelayedStart' } else { 'Automatic' }
        path        = $_.PathName
        state       = $_.State
        startName   = $_.StartName
    }
} | ConvertTo-Json -Depth 4 -Compress
