$p = $env:CORVANTIX_KEY
if (Test-Path -LiteralPath $p) { New-ItemProperty -LiteralPath $p -Name LegacyDisable -PropertyType String -Value '' -Force | Out-Null }
