$ErrorActionPreference='Stop'
try {
  $p = 'KEY_PATH'
  if (-not (Test-Path -LiteralPath $p)) { New-Item -Path $p -Force | Out-Null }
  Set-ItemProperty -LiteralPath $p -Name 'VALUE_NAME' -Value VALUE_TEXT -Type VALUE_TYPE -Force
  'OK'
} catch { "ERR: $($_.Exception.Message)" }
