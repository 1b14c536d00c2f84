scoop status 6>&1
