#requires -Version 5.1
# Corvantix - Registry Cleanup scan
# Reports registry entries that point to programs, libraries or files that are gone: uninstall
# entries, App Paths, startup values, MUICache and compatibility entries, COM servers, Office
# recent files, typed paths, shell extensions, type libraries and debugger hooks. Only reads
# the registry. Prints one JSON array of items on standard output.

$ErrorActionPreference = 'SilentlyContinue'
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
$OutputEncoding = $utf8

$items = New-Object 'System.Collections.Generic.List[object]'

function Get-Icon([int[]]$CodePoints) {
    $text = ''
    foreach ($point in $CodePoints) { $text += [char]::ConvertFromUtf32($point) }
    return $text
}

# --- Registry access (read only) -----------------------------------------------------------

# A key named in drive form ("HKLM:\SOFTWARE\..."), or $null when it cannot be opened.
function Open-Key([string]$Path) {
    $colon = $Path.IndexOf(':\')
    if ($colon -lt 0) { return $null }
    $hive = $Path.Substring(0, $colon)
    $root = $null
    if ($hive -eq 'HKLM') { $root = [Microsoft.Win32.Registry]::LocalMachine }
    elseif ($hive -eq 'HKCU') { $root = [Microsoft.Win32.Registry]::CurrentUser }
    if ($null -eq $root) { return $null }
    try { return $root.OpenSubKey($Path.Substring($colon + 2), $false) } catch { return $null }
}

function Open-SubKey($Key, [string]$Name) {
    if ($null -eq $Key) { return $null }
    try { return $Key.OpenSubKey($Name, $false) } catch { return $null }
}

function Close-Key($Key) {
    if ($null -ne $Key) { $Key.Close() }
}

function Get-SubKeyNames($Key) {
    if ($null -eq $Key) { return @() }
    try { return $Key.GetSubKeyNames() } catch { return @() }
}

function Get-ValueNames($Key) {
    if ($null -eq $Key) { return @() }
    try { return $Key.GetValueNames() } catch { return @() }
}

# The value's data as text, environment references left as stored; '' when there is none.
function Get-ValueText($Key, [string]$Name) {
    if ($null -eq $Key) { return '' }
    $value = $null
    try { $value = $Key.GetValue($Name, $null, [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames) } catch { $value = $null }
    if ($null -eq $value) { return '' }
    if ($value -is [System.Array]) { return [string]::Join(' ', @($value | ForEach-Object { [string]$_ })) }
    return [string]$value
}

# --- The four rules the checks share ---------------------------------------------------------

function Test-PathExists([string]$Path) {
    if ([string]::IsNullOrWhiteSpace($Path)) { return $false }
    try { return ([System.IO.File]::Exists($Path) -or [System.IO.Directory]::Exists($Path)) } catch { return $false }
}

function Test-TargetExists([string]$Target) {
    if ([string]::IsNullOrWhiteSpace($Target)) { return $false }
    return (Test-PathExists ([Environment]::ExpandEnvironmentVariables($Target)))
}

# The program of a command line: the quoted part, else the longest leading run of words
# that exists, else the first word.
function Get-ExePathFromCommand([string]$Command) {
    if ([string]::IsNullOrWhiteSpace($Command)) { return $null }
    $text = $Command.Trim()
    if ($text.StartsWith('"')) {
        $close = $text.IndexOf('"', 1)
        if ($close -gt 1) { return $text.Substring(1, $close - 1) }
    }
    if (Test-TargetExists $text) { return $text }
    $words = $text.Split(' ')
    for ($count = $words.Length - 1; $count -ge 1; $count--) {
        $candidate = [string]::Join(' ', $words, 0, $count)
        if (Test-TargetExists $candidate) { return $candidate }
    }
    return $words[0]
}

# A bare program name (no folder, no drive) is found by Windows through the system folders
# and PATH when it runs. Whether or not this machine's search finds it, such an entry is
# never reported: a healthy "rundll32.exe ..." must not be taken for an orphan.
function Test-ProgramMissing([string]$Program) {
    if ([string]::IsNullOrWhiteSpace($Program)) { return $true }
    $expanded = [Environment]::ExpandEnvironmentVariables($Program.Trim())
    if ($expanded -notmatch '[\\/:]') { return $false }
    return (-not (Test-TargetExists $Program))
}

function Convert-ToRegPath([string]$Path) {
    $text = $Path
    $provider = 'Microsoft.PowerShell.Core\Registry::'
    if ($text.StartsWith($provider, [System.StringComparison]::OrdinalIgnoreCase)) {
        $text = $text.Substring($provider.Length)
    }
    $hives = [ordered]@{
        'HKEY_LOCAL_MACHINE' = 'HKLM'
        'HKEY_CURRENT_USER'  = 'HKCU'
        'HKEY_CLASSES_ROOT'  = 'HKCR'
        'HKEY_USERS'         = 'HKU'
    }
    foreach ($long in $hives.Keys) {
        if ($text.StartsWith($long, [System.StringComparison]::OrdinalIgnoreCase)) {
            $text = $hives[$long] + $text.Substring($long.Length)
            break
        }
    }
    if ($text -match '^(HKLM|HKCU|HKCR|HKU):') {
        $text = $Matches[1] + $text.Substring($Matches[0].Length)
    }
    return $text
}

# The local file a registry value names: quotes and a trailing resource index removed,
# environment references expanded; $null unless it starts with a drive.
function Resolve-LocalRegPath([string]$Value) {
    if ([string]::IsNullOrWhiteSpace($Value)) { return $null }
    $text = $Value.Trim().Trim('"').Trim()
    $text = $text -replace '\\\d+$', ''
    $text = [Environment]::ExpandEnvironmentVariables($text)
    if ($text -match '^[A-Za-z]:\\') { return $text }
    return $null
}

function Test-HasPathMark([string]$Text) {
    return ($Text -match '[\\/:]')
}

function Add-KeyItem([string]$Path, [string]$Group, [string]$Icon, $Meta) {
    $items.Add([ordered]@{
            path      = $Path
            size      = [int64]0
            kind      = 'registry-key'
            group     = $Group
            groupIcon = $Icon
            meta      = $Meta
        })
}

function Add-ValueItem([string]$Path, [string]$ValueName, [string]$Group, [string]$Icon, $Meta) {
    $items.Add([ordered]@{
            path      = $Path
            size      = [int64]0
            kind      = 'registry-value'
            valueName = $ValueName
            group     = $Group
            groupIcon = $Icon
            meta      = $Meta
        })
}

# --- 1. Orphaned uninstall entries ----------------------------------------------------------

$icon = Get-Icon 0x1F5D1, 0xFE0F
foreach ($rootPath in @('HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall',
        'HKLM:\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall',
        'HKCU:\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall')) {
    $root = Open-Key $rootPath
    foreach ($name in (Get-SubKeyNames $root)) {
        $entry = Open-SubKey $root $name
        if ($null -eq $entry) { continue }
        $entryPath = Convert-ToRegPath $entry.Name
        $displayName = Get-ValueText $entry 'DisplayName'
        $uninstall = Get-ValueText $entry 'UninstallString'
        $location = Get-ValueText $entry 'InstallLocation'
        Close-Key $entry
        if ([string]::IsNullOrEmpty($displayName)) { continue }
        # Windows Installer entries are Windows Installer's business.
        if ($uninstall -match 'msiexec(\.exe)?\s') { continue }
        $program = Get-ExePathFromCommand $uninstall
        $broken = $false
        $target = ''
        if ($program) {
            $broken = Test-ProgramMissing $program
            $target = $program
        } elseif (-not [string]::IsNullOrEmpty($location)) {
            $broken = -not (Test-TargetExists $location)
            $target = $location
        }
        if ($broken) {
            Add-KeyItem $entryPath 'Orphan Uninstall Entries' $icon ([ordered]@{ displayName = [string]$displayName; target = [string]$target })
        }
    }
    Close-Key $root
}

# --- 2. Broken App Paths ----------------------------------------------------------------------

$icon = Get-Icon 0x1F4C2
foreach ($rootPath in @('HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths',
        'HKLM:\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\App Paths',
        'HKCU:\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths')) {
    $root = Open-Key $rootPath
    foreach ($name in (Get-SubKeyNames $root)) {
        $entry = Open-SubKey $root $name
        if ($null -eq $entry) { continue }
        $entryPath = Convert-ToRegPath $entry.Name
        $command = Get-ValueText $entry ''
        Close-Key $entry
        if ([string]::IsNullOrEmpty($command)) { continue }
        $program = Get-ExePathFromCommand $command
        if (Test-ProgramMissing $program) {
            Add-KeyItem $entryPath 'Broken App Paths' $icon ([ordered]@{ appName = [string]$name; target = [string]$program })
        }
    }
    Close-Key $root
}

# --- 3. Orphaned startup values ---------------------------------------------------------------

$icon = Get-Icon 0x1F680
foreach ($keyPath in @('HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Run',
        'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce',
        'HKLM:\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Run',
        'HKLM:\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\RunOnce',
        'HKCU:\SOFTWARE\Microsoft\Windows\CurrentVersion\Run',
        'HKCU:\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce')) {
    $key = Open-Key $keyPath
    foreach ($valueName in (Get-ValueNames $key)) {
        if ([string]::IsNullOrWhiteSpace($valueName)) { continue }
        $command = Get-ValueText $key $valueName
        if ([string]::IsNullOrEmpty($command)) { continue }
        $program = Get-ExePathFromCommand $command
        if (Test-ProgramMissing $program) {
            Add-ValueItem (Convert-ToRegPath $keyPath) $valueName 'Orphaned Startup Entries' $icon `
            ([ordered]@{ valueName = [string]$valueName; target = [string]$program; command = [string]$command })
        }
    }
    Close-Key $key
}

# --- 4. Stale MUICache entries ----------------------------------------------------------------

$icon = Get-Icon 0x1F4D6
$keyPath = 'HKCU:\Software\Classes\Local Settings\Software\Microsoft\Windows\Shell\MuiCache'
$key = Open-Key $keyPath
foreach ($valueName in (Get-ValueNames $key)) {
    $program = $null
    foreach ($ending in @('.FriendlyAppName', '.ApplicationCompany')) {
        if ($valueName.EndsWith($ending, [System.StringComparison]::OrdinalIgnoreCase)) {
            $program = $valueName.Substring(0, $valueName.Length - $ending.Length)
            break
        }
    }
    if ($null -eq $program) { continue }
    if (Test-ProgramMissing $program) {
        Add-ValueItem (Convert-ToRegPath $keyPath) $valueName 'Stale MUICache Entries' $icon `
        ([ordered]@{ valueName = [string]$valueName; target = [string]$program })
    }
}
Close-Key $key

# --- 5. Compatibility shims -------------------------------------------------------------------

$icon = Get-Icon 0x1F9F1
foreach ($keyPath in @('HKCU:\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers',
        'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers')) {
    $key = Open-Key $keyPath
    foreach ($valueName in (Get-ValueNames $key)) {
        if ([string]::IsNullOrWhiteSpace($valueName)) { continue }
        if (Test-ProgramMissing $valueName) {
            Add-ValueItem (Convert-ToRegPath $keyPath) $valueName 'Compatibility Shims (Missing Targets)' $icon `
            ([ordered]@{ valueName = [string]$valueName; target = [string]$valueName; layer = [string](Get-ValueText $key $valueName) })
        }
    }
    Close-Key $key
}

# --- 6. Per-user COM servers ------------------------------------------------------------------

$icon = Get-Icon 0x1F517
foreach ($rootPath in @('HKCU:\Software\Classes\CLSID', 'HKCU:\Software\Classes\WOW6432Node\CLSID')) {
    $root = Open-Key $rootPath
    foreach ($name in (Get-SubKeyNames $root)) {
        $server = Open-SubKey $root ($name + '\InprocServer32')
        if ($null -eq $server) { continue }
        $raw = Get-ValueText $server ''
        Close-Key $server
        # A bare DLL name is resolved by Windows itself and is not checked.
        if ([string]::IsNullOrEmpty($raw) -or -not (Test-HasPathMark $raw)) { continue }
        # A quoted path names the same file as the unquoted one.
        if (Test-TargetExists ($raw.Trim().Trim('"'))) { continue }
        Add-KeyItem (Convert-ToRegPath ($root.Name + '\' + $name)) 'Orphan COM Servers' $icon `
        ([ordered]@{ clsid = [string]$name; target = [string]$raw; hive = 'HKCU' })
    }
    Close-Key $root
}

# --- 7. Office recent files -------------------------------------------------------------------

$icon = Get-Icon 0x1F4C4
$officeApps = @('Word', 'Excel', 'PowerPoint', 'OneNote', 'Outlook', 'Access', 'Project', 'Visio', 'Publisher')
$office = Open-Key 'HKCU:\Software\Microsoft\Office'
foreach ($version in (Get-SubKeyNames $office)) {
    if ($version -notmatch '^\d+\.\d+$') { continue }
    foreach ($app in $officeApps) {
        $appKey = Open-SubKey $office ($version + '\' + $app)
        if ($null -eq $appKey) { continue }
        $mruKeys = New-Object 'System.Collections.Generic.List[object]'
        $fileMru = Open-SubKey $appKey 'File MRU'
        if ($null -ne $fileMru) { $mruKeys.Add($fileMru) }
        $userMru = Open-SubKey $appKey 'User MRU'
        foreach ($user in (Get-SubKeyNames $userMru)) {
            $userFileMru = Open-SubKey $userMru ($user + '\File MRU')
            if ($null -ne $userFileMru) { $mruKeys.Add($userFileMru) }
        }
        Close-Key $userMru
        Close-Key $appKey
        foreach ($mru in $mruKeys) {
            $mruPath = Convert-ToRegPath $mru.Name
            foreach ($valueName in (Get-ValueNames $mru)) {
                if (-not $valueName.StartsWith('Item ', [System.StringComparison]::OrdinalIgnoreCase)) { continue }
                $data = Get-ValueText $mru $valueName
                if ([string]::IsNullOrWhiteSpace($data)) { continue }
                # "[F00000001]..." marks a pinned entry; the lowest bit is the last hex digit's.
                if ($data -match '^\[F([0-9A-Fa-f]+)\]') {
                    $flags = $Matches[1]
                    if (([System.Convert]::ToInt32($flags.Substring($flags.Length - 1), 16) -band 1) -eq 1) { continue }
                }
                $star = $data.LastIndexOf('*')
                if ($star -lt 0) { continue }
                $path = $data.Substring($star + 1).Trim()
                # Shared and web locations are not checked.
                if ($path -notmatch '^[A-Za-z]:\\') { continue }
                if (-not (Test-TargetExists $path)) {
                    Add-ValueItem $mruPath $valueName 'Office Recent Files (Missing)' $icon `
                    ([ordered]@{ app = [string]$app; version = [string]$version; target = [string]$path })
                }
            }
            Close-Key $mru
        }
    }
}
Close-Key $office

# --- 8. Explorer address-bar history ----------------------------------------------------------

$icon = Get-Icon 0x1F9ED
$keyPath = 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\TypedPaths'
$key = Open-Key $keyPath
foreach ($valueName in (Get-ValueNames $key)) {
    if ($valueName -notmatch '^url\d+$') { continue }
    $data = Get-ValueText $key $valueName
    # Network and shell locations are not checked.
    if ($data -notmatch '^[A-Za-z]:\\') { continue }
    if (-not (Test-TargetExists $data)) {
        Add-ValueItem (Convert-ToRegPath $keyPath) $valueName 'Address Bar History (Missing)' $icon `
        ([ordered]@{ valueName = [string]$valueName; target = [string]$data })
    }
}
Close-Key $key

# --- 9. Shell extensions ----------------------------------------------------------------------

$icon = Get-Icon 0x1F9E9
$keyPath = 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved'
$key = Open-Key $keyPath
foreach ($valueName in (Get-ValueNames $key)) {
    if ($valueName -notmatch '^\{[0-9A-Fa-f-]+\}$') { continue }
    $registered = $false
    $present = $false
    $lastBroken = $null
    foreach ($classRoot in @('HKLM:\SOFTWARE\Classes\CLSID', 'HKLM:\SOFTWARE\Classes\WOW6432Node\CLSID')) {
        $server = Open-Key ($classRoot + '\' + $valueName + '\InprocServer32')
        if ($null -eq $server) { continue }
        $registered = $true
        $raw = Get-ValueText $server ''
        Close-Key $server
        if ([string]::IsNullOrWhiteSpace($raw) -or -not (Test-HasPathMark $raw)) { continue }
        $resolved = Resolve-LocalRegPath $raw
        if ($null -eq $resolved) { continue }
        if (Test-PathExists $resolved) { $present = $true } else { $lastBroken = $raw }
    }
    if ($registered -and -not $present -and $null -ne $lastBroken) {
        Add-ValueItem (Convert-ToRegPath $keyPath) $valueName 'Shell Extensions (Missing DLL)' $icon `
        ([ordered]@{ clsid = [string]$valueName; friendlyName = [string](Get-ValueText $key $valueName); target = [string]$lastBroken })
    }
}
Close-Key $key

# --- 10. Machine-wide COM servers -------------------------------------------------------------

# The machine-wide class list is long; past its time budget the rest is left unexamined.
$icon = Get-Icon 0x1F517
$windowsPrefix = $null
if (-not [string]::IsNullOrEmpty($env:SystemRoot)) {
    $windowsPrefix = $env:SystemRoot.TrimEnd('\').ToLowerInvariant() + '\'
}
$watch = [System.Diagnostics.Stopwatch]::StartNew()
$outOfTime = $false
foreach ($rootPath in @('HKLM:\SOFTWARE\Classes\CLSID', 'HKLM:\SOFTWARE\Classes\WOW6432Node\CLSID')) {
    if ($outOfTime) { break }
    $root = Open-Key $rootPath
    foreach ($name in (Get-SubKeyNames $root)) {
        if ($watch.ElapsedMilliseconds -gt 8000) {
            $outOfTime = $true
            break
        }
        $server = Open-SubKey $root ($name + '\InprocServer32')
        if ($null -eq $server) { continue }
        $raw = Get-ValueText $server ''
        Close-Key $server
        if ([string]::IsNullOrWhiteSpace($raw) -or -not (Test-HasPathMark $raw)) { continue }
        $resolved = Resolve-LocalRegPath $raw
        if ($null -eq $resolved) { continue }
        # System32 and SysWOW64 are the system's own.
        if ($null -ne $windowsPrefix -and $resolved.ToLowerInvariant().StartsWith($windowsPrefix)) { continue }
        if (Test-PathExists $resolved) { continue }
        # A folder that is still there means a product only partly uninstalled.
        if (Test-PathExists ([System.IO.Path]::GetDirectoryName($resolved))) { continue }
        Add-KeyItem (Convert-ToRegPath ($root.Name + '\' + $name)) 'Orphan COM Servers' $icon `
        ([ordered]@{ clsid = [string]$name; target = [string]$raw; hive = 'HKLM' })
    }
    Close-Key $root
}

# --- 11. Type libraries -----------------------------------------------------------------------

$icon = Get-Icon 0x1F4DA
foreach ($rootPath in @('HKLM:\SOFTWARE\Classes\TypeLib', 'HKLM:\SOFTWARE\Classes\WOW6432Node\TypeLib')) {
    $root = Open-Key $rootPath
    foreach ($library in (Get-SubKeyNames $root)) {
        $libraryKey = Open-SubKey $root $library
        foreach ($version in (Get-SubKeyNames $libraryKey)) {
            $versionKey = Open-SubKey $libraryKey $version
            foreach ($locale in (Get-SubKeyNames $versionKey)) {
                $localeKey = Open-SubKey $versionKey $locale
                foreach ($arch in (Get-SubKeyNames $localeKey)) {
                    $archKey = Open-SubKey $localeKey $arch
                    if ($null -eq $archKey) { continue }
                    $archPath = Convert-ToRegPath $archKey.Name
                    $raw = Get-ValueText $archKey ''
                    Close-Key $archKey
                    if ([string]::IsNullOrWhiteSpace($raw) -or -not (Test-HasPathMark $raw)) { continue }
                    $resolved = Resolve-LocalRegPath $raw
                    if ($null -eq $resolved) { continue }
                    if (Test-PathExists $resolved) { continue }
                    if (Test-PathExists ([System.IO.Path]::GetDirectoryName($resolved))) { continue }
                    Add-KeyItem $archPath 'Orphan Type Libraries' $icon `
                    ([ordered]@{ libGuid = [string]$library; version = [string]$version; arch = [string]$arch; target = [string]$raw })
                }
                Close-Key $localeKey
            }
            Close-Key $versionKey
        }
        Close-Key $libraryKey
    }
    Close-Key $root
}

# --- 12. Debugger hooks -----------------------------------------------------------------------

# Only the Debugger value is reported; the program's other settings stay.
$icon = Get-Icon 0x1F41E
$root = Open-Key 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options'
foreach ($name in (Get-SubKeyNames $root)) {
    $entry = Open-SubKey $root $name
    if ($null -eq $entry) { continue }
    $entryPath = Convert-ToRegPath $entry.Name
    $command = Get-ValueText $entry 'Debugger'
    Close-Key $entry
    if ([string]::IsNullOrWhiteSpace($command)) { continue }
    $program = Get-ExePathFromCommand $command
    if (Test-ProgramMissing $program) {
        Add-ValueItem $entryPath 'Debugger' 'Orphan Debugger Hooks' $icon `
        ([ordered]@{ exeName = [string]$name; target = [string]$program; command = [string]$command })
    }
}
Close-Key $root

if ($items.Count -eq 0) {
    $json = '[]'
} else {
    # The list's own array: pwsh 7.6 fails with "Argument types do not match" on @() of a
    # list that New-Object made.
    $json = ConvertTo-Json -InputObject $items.ToArray() -Depth 6 -Compress
}
[Console]::Out.WriteLine($json)
