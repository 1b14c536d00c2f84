Optimize-VHD -Path 'DISK_PATH' -Mode Full -ErrorAction Stop; Write-Output 'OPTIMIZED'
