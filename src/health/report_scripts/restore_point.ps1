$ErrorActionPreference = 'Stop'
try {
  New-Item -Path 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore' -Force | Out-Null
  Set-ItemProperty -Path 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore' -Name 'SystemRestorePointCreationFrequency' -Value 0 -Type DWord -Force
  Checkpoint-Computer -Description 'DESCRIPTION' -RestorePointType 'MODIFY_SETTINGS'
  Write-Output 'OK'
} catch {
  Write-Output ('ERR: ' + $_.Exception.Message)
}
