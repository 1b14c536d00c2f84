
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$name = [string]$env:CORVANTIX_SERVICE_NAME
$wql = $name.Replace('\', '\\').Replace("'", "\'")
$svc = Get-CimInstance -ClassName Win32_Service -Filter ("Name='" + $wql + "'") -ErrorAction SilentlyContinue
if (-not $svc) { Write-Output 'NotFound::false'; return }
$delayed = $false
try {
    $reg = Get-ItemProperty -LiteralPath ('HKLM:\SYSTEM\CurrentControlSet\Services\' + $name) -ErrorAction SilentlyContinue
    if ($reg -and $reg.DelayedAutostart -eq 1) { $delayed = $true }
} catch {}
Write-Output "$($svc.StartMode)::$delayed"
