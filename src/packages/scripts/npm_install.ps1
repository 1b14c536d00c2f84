npm install -g "$($env:CORVANTIX_PACKAGE_ID)@latest" 2>&1
