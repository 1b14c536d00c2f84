[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$ErrorActionPreference='Stop'
try {
  $p = Start-Process -FilePath 'WORKER_PROGRAM' -ArgumentList @('--elevated-worker','TASK_ARGUMENT','TASK_DIGEST') -Verb RunAs -WindowStyle Hidden -PassThru
  "PID:$($p.Id)"
  $p.WaitForExit()
  "EXIT:$($p.ExitCode)"
} catch {
  $e = $_.Exception; $code = 0
  while ($e -ne $null) { if ($e -is [System.ComponentModel.Win32Exception]) { $code = $e.NativeErrorCode; break }; $e = $e.InnerException }
  "ERRCODE:$code"
  "ERR:$($_.Exception.Message)"
}