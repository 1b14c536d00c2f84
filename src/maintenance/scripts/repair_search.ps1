Stop-Service WSearch -Force; Remove-Item -Recurse -Force "$env:ProgramData\Microsoft\Search\Data\Applications\Windows\Windows.edb" -ErrorAction SilentlyContinue; Start-Service WSearch
