# Corvantix - health probe: updates waiting in Windows Update.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# Prints software count '|' driver count; or 'ERR'.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'

try {
    $session = New-Object -ComObject 'Microsoft.Update.Session'
    $searcher = $session.CreateUpdateSearcher()
    # No Type in the criteria: it would leave out every driver update.
    $found = $searcher.Search('IsInstalled=0 and IsHidden=0')
    $software = 0
    $drivers = 0
    foreach ($update in $found.Updates) {
        # The update's own type: 1 software, 2 driver.
        if ([int]$update.Type -eq 2) { $drivers++ } else { $software++ }
    }
    [string]$software + '|' + [string]$drivers
} catch { 'ERR' }
