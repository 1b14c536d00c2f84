$path = $env:CORVANTIX_KEY
if (Test-Path -LiteralPath $path) {
  $leaf = $path.Substring($path.LastIndexOf('\') + 1)
  if ($leaf -notlike '_*') {
    Rename-Item -LiteralPath $path -NewName ('_' + $leaf) -Force
  }
}
