
$ErrorActionPreference = 'Stop'
$found = @(Get-ScheduledTask | Where-Object { $_.TaskPath -eq $env:CORVANTIX_TASK_PATH -and $_.TaskName -eq $env:CORVANTIX_TASK_NAME })
if ($found.Count -ne 1) { Write-Output "$($found.Count) tasks match"; exit 1 }
$found | Disable-ScheduledTask | Out-Null
Write-Output 'OK'
