$p = $env:CORVANTIX_KEY
if (Test-Path -LiteralPath $p) { Remove-ItemProperty -LiteralPath $p -Name LegacyDisable -ErrorAction SilentlyContinue }
