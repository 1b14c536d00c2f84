$ErrorActionPreference='Stop'
try {
  Get-AppxPackage -AllUsers -Name * | Where-Object { $_.PackageFamilyName -eq 'FAMILY_NAME' } |
    Remove-AppxPackage -AllUsers -ErrorAction Stop
  Get-AppxProvisionedPackage -Online | Where-Object { $_.PackageName -like 'NAME_PREFIX*' } |
    Remove-AppxProvisionedPackage -Online -ErrorAction SilentlyContinue | Out-Null
  'OK'
} catch { "ERR: $($_.Exception.Message)" }
