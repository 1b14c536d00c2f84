scoop update $env:CORVANTIX_PACKAGE_ID 6>&1
