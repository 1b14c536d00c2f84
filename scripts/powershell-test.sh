#!/usr/bin/env bash
# Runs the program's PowerShell scripts under real PowerShell: pwsh 7.6.9, installed on
# first use as a .NET tool into build/pwsh-7.6.9 (pinned; nothing else is fetched). The
# PowerShell test binary (corvantix_pwsh_tests) parses every script of the one list
# (src/common/script_list.h) with PowerShell's own parser and the Windows PowerShell 5.1
# walk of tools/pscheck/check.ps1, and runs each script with stubs in place of the
# Windows-only commands, reading its output with the program's own code. The last line
# is "N passed, N failed".
#   CORVANTIX_BUILD_DIR   the build whose PowerShell test binary runs (default build/linux)
#   CORVANTIX_REAL_PWSH_SHARDS shards run side by side (default 2)
set -uo pipefail
cd "$(dirname "$0")/.."
version=7.6.9
tools="build/pwsh-$version"
pwsh="$(pwd)/$tools/pwsh"
if [[ ! -x "$pwsh" ]] || [[ "$("$pwsh" -NoProfile -Command '$PSVersionTable.PSVersion.ToString()')" != "$version" ]]; then
  if ! command -v dotnet >/dev/null; then
    echo "dotnet is missing: it installs PowerShell"
    echo "0 passed, 1 failed"
    exit 1
  fi
  rm -rf "$tools"
  if ! dotnet tool install --tool-path "$tools" PowerShell --version "$version"; then
    echo "PowerShell $version could not be installed"
    echo "0 passed, 1 failed"
    exit 1
  fi
fi
# The PowerShell packages for Linux ship their assemblies compiled ahead of time
# (ReadyToRun); the .NET tool ships them as IL only, and each start then spends about
# a second compiling PowerShell itself, over and over, for hundreds of starts. Its
# assemblies are compiled once here with crossgen2, taken from NuGet at a pinned version
# and digest, against the runtime that runs them. Failing that they stay as they are,
# only slower.
crossgen_version=10.0.12
crossgen_sha256=1c9527057c5db49d87a5ae38d092dc302d6f1ff8aea6a03755d5fe0e067f33db
ahead_of_time() {
  local cg="build/crossgen2-$crossgen_version" framework tool_dir a out
  framework="$(dotnet --list-runtimes | sed -n 's/^Microsoft[.]NETCore[.]App \(10[.][^ ]*\) \[\(.*\)\]$/\2\/\1/p' | tail -n 1)"
  [[ -n "$framework" && -d "$framework" ]] || { echo "no .NET 10 runtime found"; return 1; }
  if [[ ! -x "$cg/tools/crossgen2" ]]; then
    rm -rf "$cg" && mkdir -p "$cg" || return 1
    curl -fsSL --retry 3 -o "$cg.nupkg" \
      "https://api.nuget.org/v3-flatcontainer/microsoft.netcore.app.crossgen2.linux-x64/$crossgen_version/microsoft.netcore.app.crossgen2.linux-x64.$crossgen_version.nupkg" ||
      return 1
    echo "$crossgen_sha256  $cg.nupkg" | sha256sum -c --quiet - || return 1
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$cg.nupkg" "$cg" ||
      return 1
    chmod +x "$cg/tools/crossgen2"
  fi
  tool_dir="$(dirname "$(find "$tools/.store" -path '*/unix/System.Management.Automation.dll' | head -n 1)")"
  [[ -d "$tool_dir" ]] || { echo "PowerShell's assemblies are not where they were expected"; return 1; }
  out="$(mktemp -d)"
  # The assemblies every start loads.
  for a in System.Management.Automation pwsh Microsoft.PowerShell.ConsoleHost \
    Microsoft.PowerShell.Commands.Utility Microsoft.PowerShell.Commands.Management \
    Microsoft.PowerShell.MarkdownRender Newtonsoft.Json Microsoft.ApplicationInsights; do
    "$cg/tools/crossgen2" -r "$framework/" -r "$tool_dir/" --targetos:linux --targetarch:x64 -O \
      "$tool_dir/$a.dll" -o "$out/$a.dll" >"$out/$a.log" 2>&1 || { cat "$out/$a.log"; rm -rf "$out"; return 1; }
  done
  cp "$out"/*.dll "$tool_dir/" && rm -rf "$out"
}
if [[ ! -e "$tools/ahead-of-time" ]]; then
  if ahead_of_time; then
    touch "$tools/ahead-of-time"
    echo "PowerShell's assemblies compiled ahead of time (crossgen2 $crossgen_version)"
  else
    echo "PowerShell's assemblies stay as IL (crossgen2 failed): the suite only runs slower"
  fi
  # The compiled assemblies replaced the tool's own: PowerShell must still start.
  if [[ "$("$pwsh" -NoProfile -Command '$PSVersionTable.PSVersion.ToString()')" != "$version" ]]; then
    echo "PowerShell $version does not start"
    echo "0 passed, 1 failed"
    exit 1
  fi
fi

build="${CORVANTIX_BUILD_DIR:-build/linux}"
binary="$(pwd)/$build/tests/corvantix_pwsh_tests"
if [[ ! -x "$binary" ]]; then
  echo "no test binary at $binary"
  echo "0 passed, 1 failed"
  exit 1
fi
export CORVANTIX_REAL_PWSH="$pwsh"
# pwsh reads no telemetry setting and checks for no update.
export POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off DOTNET_CLI_TELEMETRY_OPTOUT=1
shards="${CORVANTIX_REAL_PWSH_SHARDS:-2}"
logs="$(pwd)/$build/pwsh-suite"
mkdir -p "$logs"
pids=()
# The limit guards a hang only: beside the browser tests on two cores the shards took
# 1,600 s, and a busier machine once took them past 1,800 s.
for ((i = 0; i < shards; i++)); do
  (cd "$build/tests" && GTEST_SHARD_INDEX=$i GTEST_TOTAL_SHARDS=$shards \
    timeout 3600 "$binary" >"$logs/shard-$i.log" 2>&1) &
  pids+=($!)
done
status=0
for ((i = 0; i < shards; i++)); do
  wait "${pids[$i]}" || status=1
  cat "$logs/shard-$i.log"
done
passed=$(cat "$logs"/shard-*.log | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' | awk '{s+=$1} END {print s+0}')
failed=$(cat "$logs"/shard-*.log | grep -c '^\[  FAILED  \] [^ ]*\.[^ ]* (' || true)
skipped=$(cat "$logs"/shard-*.log | grep -c '^\[  SKIPPED \] [^ ]*\.[^ ]* (' || true)
# A skip here means the tests did not see PowerShell: that is a failure of the suite.
if ((skipped > 0)); then failed=$((failed + skipped)); status=1; fi
if ((passed + failed == 0)); then failed=1; status=1; fi
echo "$passed passed, $failed failed"
exit "$status"
