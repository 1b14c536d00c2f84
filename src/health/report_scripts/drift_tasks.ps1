[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
Get-ScheduledTask -ErrorAction SilentlyContinue | Where-Object { $null -ne $_ } | ForEach-Object { '{0}{1}|{2}|{3}' -f $_.TaskPath, $_.TaskName, $_.State, $_.Author }
