[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
Get-Service | Where-Object { $null -ne $_ } | ForEach-Object { '{0}|{1}|{2}' -f $_.Name, $_.DisplayName, $_.StartType }
