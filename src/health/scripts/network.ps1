# Corvantix - health probe: the fastest connected physical adapter and the latency to
# 1.1.1.1.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# Prints name '|' Mbps '|' media type (or nothing) '||' latency in ms (-1: no answer).
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'

$link = ''
try {
    # By the numeric speed: the LinkSpeed text ('866.7 Mbps', '1 Gbps') does not sort.
    $adapter = @(Get-NetAdapter -Physical -ErrorAction Stop | Where-Object { [string]$_.Status -eq 'Up' } |
        Sort-Object -Property Speed -Descending) | Select-Object -First 1
    if ($adapter) {
        $speed = [string]$adapter.LinkSpeed
        $mbps = 0
        if ($speed -match '([\d\.]+)\s*Gbps') {
            $mbps = [int]([double]$Matches[1] * 1000)
        } elseif ($speed -match '([\d\.]+)\s*Mbps') {
            $mbps = [int][double]$Matches[1]
        }
        $link = [string]$adapter.Name + '|' + [string]$mbps + '|' + [string]$adapter.MediaType
    }
} catch { $link = '' }
$latency = -1
try {
    $ping = Join-Path ([Environment]::SystemDirectory) 'PING.EXE'
    $lines = @(& $ping -n 1 -w 1500 1.1.1.1 2>$null)
    if ($LASTEXITCODE -eq 0) {
        $latency = 0
        # '=' or '<' before the number, whatever the language says for time ('Zeit=12ms',
        # 'temps=12 ms').
        foreach ($line in $lines) {
            if ([string]$line -match '[=<](\d+)\s?ms') {
                $latency = [int]$Matches[1]
                break
            }
        }
    }
} catch { $latency = -1 }
$link + '||' + [string]$latency
