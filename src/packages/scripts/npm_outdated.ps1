npm outdated -g --json --long 2>$null
