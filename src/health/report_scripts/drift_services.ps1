[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
Get-Service | ForEach-Object { "$($_.Name)|$($_.DisplayName)|$($_.StartType)" }
