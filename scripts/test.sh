#!/usr/bin/env bash
# Builds both presets and runs every suite: the Linux tests through CTest and the
# Windows test binary under Wine. Ends non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
start=$(date +%s)
status=0
declare -A results

# The two builds run side by side; each build uses every core, the machine copes.
( cmake --preset linux >/dev/null && cmake --build --preset linux -j "$jobs" ) \
  >build-linux.log 2>&1 &
linux_pid=$!
( cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs" ) \
  >build-windows.log 2>&1 &
windows_pid=$!
wait "$linux_pid"; linux_build=$?
wait "$windows_pid"; windows_build=$?
for b in linux windows; do
  echo "=== build $b ==="
  tail -n 5 "build-$b.log"
done
((linux_build == 0)) || { echo "linux build failed"; cat build-linux.log | tail -n 60; status=1; }
((windows_build == 0)) || { echo "windows build failed"; cat build-windows.log | tail -n 60; status=1; }

passed=0; failed=0
run_suite() {  # name, command...
  local name="$1"; shift
  local log="$root/build/suite-$name.log"
  "$@" >"$log" 2>&1
  local rc=$?
  echo "=== suite $name (exit $rc) ==="
  # The failures first: the tail alone often shows only a summary.
  if ((rc != 0)); then
    echo "--- failures in $name ---"
    grep -E -A 12 '^ *not ok |\[  FAILED  \]|\*\*\*Failed|^ *(FAIL|×) ' "$log" | head -n 80
    echo "--- end of $name's log ---"
  fi
  tail -n 25 "$log"
  return $rc
}

pids=()
names=()
if ((linux_build == 0)); then
  run_suite linux ctest --preset linux --output-on-failure -j "$jobs" &
  pids+=($!); names+=(linux)
fi
if ((windows_build == 0)); then
  run_suite windows bash scripts/wine-test.sh build/windows/tests/corvantix_tests.exe &
  pids+=($!); names+=(windows)
  # The window frame's tests need top-level windows: a second run with Wine's null display,
  # in a prefix of its own, so it runs beside the first (about a minute).
  run_suite windows-frame env CORVANTIX_WINE_DISPLAY=null \
    bash scripts/wine-test.sh build/windows/tests/corvantix_tests.exe --gtest_filter='MainFrame*' &
  pids+=($!); names+=(windows-frame)
fi
# The front-end unit tests reinstall node_modules, which the browser tests load from, so
# the two run one after the other (beside the C++ suites). The browser tests need the
# Linux build's test host.
front_end_suites() {
  local rc=0
  run_suite frontend bash scripts/frontend-test.sh || rc=1
  if ((linux_build == 0)); then
    run_suite browser bash scripts/browser-test.sh || rc=1
  else
    rc=1
  fi
  return $rc
}
if [[ -f frontend/package.json ]]; then
  front_end_suites &
  pids+=($!); names+=(frontend+browser)
fi
# The built-in PowerShell scripts cannot run here; they are parsed instead.
run_suite psparse bash scripts/script-check.sh &
pids+=($!); names+=(psparse)
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi
done
((linux_build == 0)) || failed=$((failed + 1))
((windows_build == 0)) || failed=$((failed + 1))

echo "total time: $(( $(date +%s) - start )) s"
echo "suites: $passed passed, $failed failed"
exit "$status"
