# Corvantix - health probe: Microsoft Defender's state, and another antivirus product
# that the Security Center knows as enabled.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# Prints 'MPSTATUS|' real-time flag '|' signature age '|' other product; or 'MPERR|' and
# the other product.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'

$other = ''
try {
    foreach ($product in @(Get-CimInstance -Namespace 'root\SecurityCenter2' -ClassName AntiVirusProduct -ErrorAction Stop)) {
        $name = [string]$product.displayName
        if (-not $name) { continue }
        if ($name -like '*Windows Defender*' -or $name -like '*Microsoft Defender Antivirus*' -or
            $name -like '*Microsoft Defender*') { continue }
        if (([int64]$product.productState -band 0x1000) -ne 0) {
            $other = $name
            break
        }
    }
} catch { $other = '' }
try {
    $status = Get-MpComputerStatus -ErrorAction Stop
    $realtime = 0
    if ($status.RealTimeProtectionEnabled) { $realtime = 1 }
    'MPSTATUS|' + [string]$realtime + '|' + [string][int]$status.AntivirusSignatureAge + '|' + $other
} catch { 'MPERR|' + $other }
