$ErrorActionPreference = 'Stop'
try {
  # New-Item -Force on an existing key would delete it with every value and sub-key.
  $key = 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore'
  if (-not (Test-Path -LiteralPath $key)) { New-Item -Path $key -Force | Out-Null }
  Set-ItemProperty -LiteralPath $key -Name 'SystemRestorePointCreationFrequency' -Value 0 -Type DWord -Force
  Checkpoint-Computer -Description 'DESCRIPTION' -RestorePointType 'MODIFY_SETTINGS'
  Write-Output 'OK'
} catch {
  Write-Output ('ERR: ' + $_.Exception.Message)
}
