
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$tasks = Get-ScheduledTask -ErrorAction SilentlyContinue | Where-Object {
    $_.Triggers | Where-Object { $_.CimClass.CimClassName -match 'Logon' }
}
$tasks | ForEach-Object {
    $info = $null
    try { $info = Get-ScheduledTaskInfo -TaskPath $_.TaskPath -TaskName $_.TaskName -ErrorAction SilentlyContinue } catch {}
    $author = ''
    try { $author = "$($_.Author)" } catch {}
    $action = ($_.Actions | Select-Object -First 1)
    $exec = ''
    if ($action) {
        $exec = "$($action.Execute) $($action.Arguments)".Trim()
    }
    [pscustomobject]@{
        path     = "$($_.TaskPath)$($_.TaskName)"
        name     = $_.TaskName
        author   = $author
        state    = "$($_.State)"
        enabled  = ($_.State -ne 'Disabled')
        command  = $exec
    }
} | ConvertTo-Json -Depth 4 -Compress
