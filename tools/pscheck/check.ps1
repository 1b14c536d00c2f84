# Parses PowerShell scripts with PowerShell's own parser and refuses what Windows
# PowerShell 5.1 cannot parse or what the program's scripts must not do. One line per
# fault, "<file>:<line>: <what>", then "N passed, N failed"; exits 1 when any fails.
# Usage: pwsh -NoProfile -File check.ps1 <script.ps1> ...
param([Parameter(ValueFromRemainingArguments = $true)][string[]]$Files)

$ErrorActionPreference = 'Stop'
Set-StrictMode -Version 2

function Get-Faults([System.Management.Automation.Language.Ast]$Tree, $Tokens) {
  $found = [System.Collections.Generic.List[object]]::new()
  $add = { param($ast, $what) $found.Add([pscustomobject]@{ Line = $ast.Extent.StartLineNumber; What = $what }) }
  $all = $Tree.FindAll({ $true }, $true)
  foreach ($node in $all) {
    $type = $node.GetType().Name
    switch ($type) {
      'TernaryExpressionAst' { & $add $node 'the ternary operator (?:) is not in Windows PowerShell 5.1' }
      'PipelineChainAst' { & $add $node '&& and || between pipelines are not in Windows PowerShell 5.1' }
      'BinaryExpressionAst' {
        if ($node.Operator -eq 'QuestionQuestion') { & $add $node 'the ?? operator is not in Windows PowerShell 5.1' }
      }
      'AssignmentStatementAst' {
        if ($node.Operator -eq 'QuestionQuestionEquals') { & $add $node 'the ??= operator is not in Windows PowerShell 5.1' }
      }
      'MemberExpressionAst' {
        if ($node.NullConditional) { & $add $node 'the ?. operator is not in Windows PowerShell 5.1' }
      }
      'InvokeMemberExpressionAst' {
        if ($node.NullConditional) { & $add $node 'the ?. operator is not in Windows PowerShell 5.1' }
      }
      'IndexExpressionAst' {
        if ($node.NullConditional) { & $add $node 'the ?[] operator is not in Windows PowerShell 5.1' }
      }
      'PipelineAst' {
        if ($node.Background) { & $add $node 'a pipeline run in the background with & is not in Windows PowerShell 5.1' }
      }
      'ScriptBlockAst' {
        if ($node.PSObject.Properties['CleanBlock'] -and $node.CleanBlock) { & $add $node 'the clean block is not in Windows PowerShell 5.1' }
      }
      'CommandAst' {
        $name = $node.GetCommandName()
        # On an existing registry key New-Item -Force deletes the key with its values and
        # sub-keys and creates it empty: create a key only when it is missing.
        if ($name -eq 'New-Item' -and @($node.CommandElements | Where-Object {
              $_ -is [System.Management.Automation.Language.CommandParameterAst] -and $_.ParameterName -eq 'Force' }).Count -gt 0) {
          if (-not (Test-Guarded $node)) {
            & $add $node 'New-Item -Force outside an "if (-not (Test-Path -LiteralPath ...))" guard'
          }
        }
      }
    }
  }
  foreach ($token in $Tokens) {
    if ($token.Kind -eq 'StringExpandable' -and $token.Text -match '`u\{') {
      $found.Add([pscustomobject]@{ Line = $token.Extent.StartLineNumber; What = 'the `u{} escape is not in Windows PowerShell 5.1' })
    }
  }
  $found
}

# A New-Item is guarded when it sits in the first branch of an if whose condition is
# -not (Test-Path -LiteralPath <the same path>).
function Test-Guarded([System.Management.Automation.Language.CommandAst]$Command) {
  $path = $null
  $elements = $Command.CommandElements
  for ($i = 1; $i -lt $elements.Count - 1; $i++) {
    if ($elements[$i] -is [System.Management.Automation.Language.CommandParameterAst] -and
        $elements[$i].ParameterName -in @('Path', 'LiteralPath')) {
      $path = $elements[$i + 1].Extent.Text
    }
  }
  if (-not $path) { return $false }
  $node = $Command.Parent
  while ($node) {
    if ($node -is [System.Management.Automation.Language.IfStatementAst]) {
      foreach ($clause in $node.Clauses) {
        $condition = $clause.Item1.Extent.Text -replace '\s+', ' '
        $inside = $Command.Extent.StartOffset -ge $clause.Item2.Extent.StartOffset -and
                  $Command.Extent.EndOffset -le $clause.Item2.Extent.EndOffset
        if ($inside -and $condition -eq ('-not (Test-Path -LiteralPath ' + $path + ')')) { return $true }
      }
    }
    $node = $node.Parent
  }
  $false
}

$passed = 0
$failed = 0
if (-not $Files) {
  'no scripts given'
  $failed = 1
}
foreach ($file in $Files) {
  $tokens = $null
  $errors = $null
  $tree = [System.Management.Automation.Language.Parser]::ParseFile($file, [ref]$tokens, [ref]$errors)
  $faults = @()
  foreach ($e in $errors) {
    $faults += [pscustomobject]@{ Line = $e.Extent.StartLineNumber; What = $e.Message }
  }
  if (-not $errors) { $faults += @(Get-Faults $tree $tokens) }
  if ($faults.Count -eq 0) {
    $passed++
  } else {
    $failed++
    foreach ($f in $faults) { '{0}:{1}: {2}' -f $file, $f.Line, $f.What }
  }
}
'{0} passed, {1} failed' -f $passed, $failed
if ($failed -gt 0) { exit 1 }
