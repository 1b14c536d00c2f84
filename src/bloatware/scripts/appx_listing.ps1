$ErrorActionPreference='SilentlyContinue'
# The current user's packages only: -AllUsers enumerates every user profile and
# takes 3 to 8 seconds instead of about 300 ms. A package of another user only
# lists as not installed; its removal still reaches every user.
Get-AppxPackage | Select-Object -ExpandProperty PackageFamilyName -Unique
