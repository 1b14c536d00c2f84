# Corvantix - health probe: memory in use.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# Prints used percent '|' total GB '|' free GB; nothing when the system cannot be read.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'

try {
    $os = Get-CimInstance -ClassName Win32_OperatingSystem -ErrorAction Stop
    $total = [double]$os.TotalVisibleMemorySize
    $free = [double]$os.FreePhysicalMemory
    $used = [math]::Round(($total - $free) / $total * 100)
    [string]$used + '|' + [string][math]::Round($total / 1048576, 1) + '|' + [string][math]::Round($free / 1048576, 1)
} catch { }
