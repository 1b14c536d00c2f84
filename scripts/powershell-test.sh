#!/usr/bin/env bash
# Runs the program's PowerShell scripts under real PowerShell: pwsh 7.6.9, installed on
# first use as a .NET tool into build/pwsh-7.6.9 (pinned; nothing else is fetched). The
# unit tests named Pwsh* of the test binary parse every script of the one list
# (src/common/script_list.h) with PowerShell's own parser and the Windows PowerShell 5.1
# walk of tools/pscheck/check.ps1, and run each script with stubs in place of the
# Windows-only commands, reading its output with the program's own code. The last line
# is "N passed, N failed".
#   CORVANTIX_BUILD_DIR   the build whose test binary runs (default build/linux-asan when
#                         it has one, else build/linux)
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
build="${CORVANTIX_BUILD_DIR:-}"
if [[ -z "$build" ]]; then
  build=build/linux
  [[ ! -x build/linux-asan/tests/corvantix_tests ]] || build=build/linux-asan
fi
binary="$(pwd)/$build/tests/corvantix_tests"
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
for ((i = 0; i < shards; i++)); do
  (cd "$build/tests" && GTEST_SHARD_INDEX=$i GTEST_TOTAL_SHARDS=$shards \
    timeout 1800 "$binary" --gtest_filter='Pwsh*' >"$logs/shard-$i.log" 2>&1) &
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
