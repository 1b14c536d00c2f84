#!/usr/bin/env bash
# Builds the presets and runs every suite: the Linux tests through CTest; the Windows
# test binary under Wine, in shards side by side; the front-end suites and a parse check
# of the built-in PowerShell scripts; on request also the same tests, the fuzz corpora and
# short fuzz runs under AddressSanitizer and UndefinedBehaviorSanitizer (linux-asan), with
# the browser tests against that build's test host. Ends non-zero when anything fails.
# Each build and suite prints its wall and CPU time.
#   CORVANTIX_WINE_SHARDS   shards of the Wine run (default 2)
#   CORVANTIX_SANITIZE_SUITE=1   also builds linux-asan and runs its suite (the browser
#                         tests then use its test host); off by default for now
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
wine_shards="${CORVANTIX_WINE_SHARDS:-2}"
sanitize="${CORVANTIX_SANITIZE_SUITE:-0}"
start=$(date +%s)
status=0
# The CPU time of a build or suite counts its children that ended (the compilers, the
# test binaries); a daemon such as the wine server is not among them.
TIMEFORMAT='%R s wall, %U s user + %S s system CPU'

# The three builds run side by side; each uses every core, the machine copes (the
# front-end they embed is built once, under a lock).
build_preset() {  # preset
  local rc
  { time { cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"; }; } 2>&1
  rc=$?
  echo "build $1: exit $rc"
  return $rc
}
build_preset linux >build-linux.log 2>&1 &
linux_pid=$!
build_preset windows >build-windows.log 2>&1 &
windows_pid=$!
asan_pid=""
if [[ "$sanitize" == 1 ]]; then
  build_preset linux-asan >build-linux-asan.log 2>&1 &
  asan_pid=$!
fi
wait "$linux_pid"; linux_build=$?
wait "$windows_pid"; windows_build=$?
asan_build=1
builds=(linux windows)
if [[ -n "$asan_pid" ]]; then
  wait "$asan_pid"; asan_build=$?
  builds+=(linux-asan)
fi
for b in "${builds[@]}"; do
  echo "=== build $b ==="
  tail -n 5 "build-$b.log"
done
((linux_build == 0)) || { echo "linux build failed"; tail -n 60 build-linux.log; status=1; }
((windows_build == 0)) || { echo "windows build failed"; tail -n 60 build-windows.log; status=1; }
if [[ -n "$asan_pid" ]] && ((asan_build != 0)); then
  echo "linux-asan build failed"; tail -n 60 build-linux-asan.log; status=1
fi

passed=0; failed=0
run_suite() {  # name, command...
  local name="$1"; shift
  local log="$root/build/suite-$name.log"
  { time "$@" >"$log" 2>&1; } 2>"$log.time"
  local rc=$?
  echo "=== suite $name (exit $rc; $(cat "$log.time")) ==="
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
# The same tests under the sanitizers, with the fuzz corpora and short fuzz runs; a
# sanitizer report ends the test's process, so the test fails.
if ((asan_build == 0)); then
  run_suite linux-asan ctest --preset linux-asan --output-on-failure -j "$jobs" &
  pids+=($!); names+=(linux-asan)
fi
if ((windows_build == 0)); then
  run_suite windows bash scripts/wine-shards.sh "$wine_shards" \
    build/windows/tests/corvantix_tests.exe &
  pids+=($!); names+=(windows)
  # The window frame's tests need top-level windows: a second run with Wine's null display,
  # in a prefix of its own, so it runs beside the first (about a minute).
  run_suite windows-frame env CORVANTIX_WINE_DISPLAY=null \
    bash scripts/wine-test.sh build/windows/tests/corvantix_tests.exe --gtest_filter='MainFrame*' &
  pids+=($!); names+=(windows-frame)
fi
# The front-end unit tests reinstall node_modules, which the browser tests load from, so
# the two run one after the other (beside the C++ suites). The browser tests run against
# the sanitizer build's test host, so a memory fault behind the page fails them too.
front_end_suites() {
  local rc=0
  run_suite frontend bash scripts/frontend-test.sh || rc=1
  if ((asan_build == 0)); then
    run_suite browser env CORVANTIX_BUILD_DIR=build/linux-asan bash scripts/browser-test.sh || rc=1
  elif ((linux_build == 0)); then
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
[[ -z "$asan_pid" ]] || ((asan_build == 0)) || failed=$((failed + 1))

echo "total time: $(( $(date +%s) - start )) s"
echo "suites: $passed passed, $failed failed"
exit "$status"
