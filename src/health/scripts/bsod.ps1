# Corvantix - health probe: unexpected shutdowns and kernel crashes of the last 30 days.
# Runs as one -Command argument: single quotes only (a double quote would be read by the
# command-line parsing of powershell.exe), ASCII only, read-only.
# Prints count '|' date of the newest (yyyy-MM-dd, empty when none); or 'ERR'.
# UTF-8 output first: redirected, Windows PowerShell writes in the console code page.
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8
$ErrorActionPreference = 'Stop'

try {
    $since = (Get-Date).AddDays(-30)
    $filter = '*[System[(EventID=41 or EventID=1001 or EventID=6008)]]'
    $events = @(Get-WinEvent -LogName 'System' -FilterXPath $filter -MaxEvents 50 -ErrorAction Stop |
        Where-Object { $_.TimeCreated -ge $since })
    $last = ''
    if ($events.Count -gt 0) {
        $newest = $events | Sort-Object -Property TimeCreated -Descending | Select-Object -First 1
        $last = $newest.TimeCreated.ToString('yyyy-MM-dd', [Globalization.CultureInfo]::InvariantCulture)
    }
    [string]$events.Count + '|' + $last
} catch {
    # Get-WinEvent reports an empty result as an error of its own.
    if ([string]$_.FullyQualifiedErrorId -like 'NoMatchingEventsFound*') { '0|' } else { 'ERR' }
}
