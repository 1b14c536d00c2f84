$ErrorActionPreference = 'Stop'
$code = 'LOCALE_CODE'
$caps = @(Get-WindowsCapability -Online | Where-Object { $_.Name -like "Language.*~~~$code~*" -and $_.State -eq 'Installed' })
if ($caps.Count -eq 0) { Write-Output 'NO_CAPS'; exit 2 }
$removed = @()
$failed = @()
foreach ($cap in $caps) {
  try {
    Remove-WindowsCapability -Online -Name $cap.Name -ErrorAction Stop | Out-Null
    $removed += $cap.Name
  } catch {
    $failed += ($cap.Name + ': ' + $_.Exception.Message)
  }
}
if ($failed.Count -gt 0) { Write-Output ('FAILED:' + ($failed -join ' | ')); exit 3 }
Write-Output ('REMOVED:' + ($removed -join ','))
exit 0
