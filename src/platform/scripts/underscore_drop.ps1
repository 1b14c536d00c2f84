$path = $env:CORVANTIX_KEY
$cut = $path.LastIndexOf('\')
$parent = $path.Substring(0, $cut)
$leaf = $path.Substring($cut + 1)
$alt = $parent + '\_' + $leaf
if (Test-Path -LiteralPath $alt) {
  Rename-Item -LiteralPath $alt -NewName $leaf -Force
}
