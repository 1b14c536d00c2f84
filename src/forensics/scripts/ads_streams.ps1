param([string]$ListFile)
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$ErrorActionPreference = 'SilentlyContinue'
$paths = Get-Content -LiteralPath $ListFile -Encoding UTF8 -ReadCount 0
$out = New-Object System.Collections.Generic.List[object]
foreach ($p in $paths) {
  if ([string]::IsNullOrWhiteSpace($p)) { continue }
  try { $streams = Get-Item -LiteralPath $p -Stream * 2>$null } catch { continue }
  foreach ($s in $streams) {
    if ($s.Stream -eq ':$DATA') { continue }
    $out.Add([pscustomobject]@{ FileName = $s.FileName; Stream = $s.Stream; Length = [int64]$s.Length })
  }
}
$out | ConvertTo-Json -Compress -Depth 3
