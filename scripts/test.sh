#!/usr/bin/env bash
# Builds the three presets and runs every suite: the Linux tests through CTest, the
# same tests and the fuzz corpora under AddressSanitizer and UndefinedBehaviorSanitizer
# (linux-asan), the Windows test binary under Wine, the front-end suites (the browser
# tests against the sanitizer build's test host) and a parse check of the built-in
# PowerShell scripts. Ends non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
start=$(date +%s)
status=0
declare -A results

# The three builds run side by side; each build uses every core, the machine copes.
# (Side by side also keeps their front-end embedding steps apart from the front-end
# suite, which rebuilds frontend/dist.)
build_preset() {  # preset
  local t0=$(date +%s)
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
  local rc=$?
  echo "build $1: $(($(date +%s) - t0)) s, exit $rc"
  return $rc
}
build_preset linux >build-linux.log 2>&1 &
linux_pid=$!
build_preset windows >build-windows.log 2>&1 &
windows_pid=$!
build_preset linux-asan >build-linux-asan.log 2>&1 &
asan_pid=$!
wait "$linux_pid"; linux_build=$?
wait "$windows_pid"; windows_build=$?
wait "$asan_pid"; asan_build=$?
for b in linux windows linux-asan; do
  echo "=== build $b ==="
  tail -n 5 "build-$b.log"
done
((linux_build == 0)) || { echo "linux build failed"; cat build-linux.log | tail -n 60; status=1; }
((windows_build == 0)) || { echo "windows build failed"; cat build-windows.log | tail -n 60; status=1; }
((asan_build == 0)) || { echo "linux-asan build failed"; cat build-linux-asan.log | tail -n 60; status=1; }

passed=0; failed=0
run_suite() {  # name, command...
  local name="$1"; shift
  local log="$root/build/suite-$name.log"
  "$@" >"$log" 2>&1
  local rc=$?
  echo "=== suite $name (exit $rc) ==="
  tail -n 25 "$log"
  return $rc
}

pids=()
names=()
if ((linux_build == 0)); then
  run_suite linux ctest --preset linux --output-on-failure -j "$jobs" &
  pids+=($!); names+=(linux)
fi
if ((asan_build == 0)); then
  run_suite linux-asan ctest --preset linux-asan --output-on-failure -j "$jobs" &
  pids+=($!); names+=(linux-asan)
fi
if ((windows_build == 0)); then
  run_suite windows bash scripts/wine-test.sh build/windows/tests/corvantix_tests.exe &
  pids+=($!); names+=(windows)
fi
# The front-end unit tests reinstall node_modules, which the browser tests load from, so
# the two run one after the other (beside the C++ suites). The browser tests run against
# the sanitizer build's test host, so a memory fault behind the page fails them too.
front_end_suites() {
  local rc=0
  run_suite frontend bash scripts/frontend-test.sh || rc=1
  if ((asan_build == 0)); then
    run_suite browser env CORVANTIX_BUILD_DIR=build/linux-asan bash scripts/browser-test.sh || rc=1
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
((asan_build == 0)) || failed=$((failed + 1))

echo "total time: $(( $(date +%s) - start )) s"
echo "suites: $passed passed, $failed failed"
exit "$status"
