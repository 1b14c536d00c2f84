[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
Get-ScheduledTask -ErrorAction SilentlyContinue | ForEach-Object { "$($_.TaskPath)$($_.TaskName)|$($_.State)|$($_.Author)" }
