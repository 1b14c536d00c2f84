#!/usr/bin/env bash
# Builds the presets and runs every suite: the Linux unit tests under AddressSanitizer
# and UndefinedBehaviorSanitizer (linux-asan) in shards, with the fuzz corpora and short
# fuzz runs; the Windows test binary under Wine, in shards side by side; the front-end
# suites against the Linux build's test host, and every PowerShell script parsed and run
# under real pwsh (scripts/powershell-test.sh). The Linux preset builds only the programs
# the browser tests start and the PowerShell test binary, since its unit tests are the
# very tests the sanitizer build runs (with the sanitizer suite left out, it builds and
# runs them through CTest). Ends non-zero when anything fails. Each build and suite
# prints its wall and CPU time.
#   CORVANTIX_WINE_SHARDS   shards of the Wine run (default 2)
#   CORVANTIX_ASAN_SHARDS   shards of the sanitizer run (default 4)
#   CORVANTIX_SANITIZE_SUITE=0   leaves the sanitizer build and its suite out
#   CORVANTIX_SANITIZE_BROWSER=1 points the browser tests at the sanitizer build's test
#                         host (slower; off by default)
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
wine_shards="${CORVANTIX_WINE_SHARDS:-2}"
sanitize="${CORVANTIX_SANITIZE_SUITE:-1}"
sanitize_browser="${CORVANTIX_SANITIZE_BROWSER:-0}"
asan_shards="${CORVANTIX_ASAN_SHARDS:-4}"
start=$(date +%s)
status=0
# The CPU time of a build or suite counts its children that ended (the compilers, the
# test binaries); a daemon such as the wine server is not among them.
TIMEFORMAT='%R s wall, %U s user + %S s system CPU'

# The three builds run side by side; each uses every core, the machine copes (the
# front-end they embed is built once, under a lock). The suites start once every build
# has ended: started beside the builds, on two cores, the browsers and PowerShell took
# nearly all of the processors and the builds crawled, and the run took longer.
build_preset() {  # preset, build arguments...
  local rc preset="$1"
  shift
  { time { cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j "$jobs" "$@"; }; } 2>&1
  rc=$?
  echo "build $preset: exit $rc"
  return $rc
}
linux_targets=()
[[ "$sanitize" != 1 ]] || linux_targets=(--target corvantix_programs corvantix_pwsh_tests)
mkdir -p build
build_preset linux "${linux_targets[@]}" >build/build-linux.log 2>&1 &
linux_pid=$!
build_preset windows >build/build-windows.log 2>&1 &
windows_pid=$!
asan_pid=""
if [[ "$sanitize" == 1 ]]; then
  build_preset linux-asan >build/build-linux-asan.log 2>&1 &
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
  tail -n 5 "build/build-$b.log"
done
((linux_build == 0)) || { echo "linux build failed"; tail -n 60 build/build-linux.log; status=1; }
((windows_build == 0)) || { echo "windows build failed"; tail -n 60 build/build-windows.log; status=1; }
if [[ -n "$asan_pid" ]] && ((asan_build != 0)); then
  echo "linux-asan build failed"; tail -n 60 build/build-linux-asan.log; status=1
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
    grep -E -A 12 '^ *not ok |\[  FAILED  \]|\*\*\*Failed|^ *(FAIL|×) |==ERROR: |runtime error: ' "$log" | head -n 80
    echo "--- end of $name's log ---"
  fi
  tail -n 25 "$log"
  return $rc
}

pids=()
names=()
if ((linux_build == 0)) && [[ "$sanitize" != 1 ]]; then
  run_suite linux ctest --preset linux --output-on-failure -j "$jobs" &
  pids+=($!); names+=(linux)
fi
# The same tests under the sanitizers, in gtest shards side by side (a process per test,
# as CTest starts them, pays the sanitizer runtime's start-up 1,500 times), then the fuzz
# corpora and short fuzz runs through CTest. A sanitizer report ends the process, and a
# leak fails it at exit, so the shard fails.
asan_suite() {
  local rc=0 i shard_pids=()
  local dir="$root/build/linux-asan"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # Named explicitly: without it the runtime printed bare addresses in its reports here.
  local symbolizer
  symbolizer="$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)"
  [[ -n "${ASAN_SYMBOLIZER_PATH:-}" || -z "$symbolizer" ]] || export ASAN_SYMBOLIZER_PATH="$symbolizer"
  for ((i = 0; i < asan_shards; i++)); do
    (cd "$dir/tests" && GTEST_SHARD_INDEX=$i GTEST_TOTAL_SHARDS=$asan_shards \
      timeout 2400 ./corvantix_tests >"$dir/shard-$i.log" 2>&1) &
    shard_pids+=($!)
  done
  for ((i = 0; i < asan_shards; i++)); do
    local shard_rc=0
    wait "${shard_pids[$i]}" || shard_rc=$?
    echo "=== sanitizer shard $i/$asan_shards (exit $shard_rc) ==="
    cat "$dir/shard-$i.log"
    ((shard_rc == 0)) || rc=1
  done
  for ((i = 0; i < asan_shards; i++)); do
    sed -n 's/^\[  FAILED  \] \([^ ]*[.][^ ]*\).*/sanitizer shard '"$i"' failed: \1/p' "$dir/shard-$i.log" | sort -u
  done
  ctest --preset linux-asan --output-on-failure -j "$jobs" -R '^fuzz[.]' || rc=1
  return $rc
}
if ((asan_build == 0)); then
  run_suite linux-asan asan_suite &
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
# the two run one after the other (beside the C++ suites). On request the browser tests
# run against the sanitizer build's test host, so a memory fault behind the page fails
# them too.
front_end_suites() {
  local rc=0
  run_suite frontend bash scripts/frontend-test.sh || rc=1
  if ((asan_build == 0)) && [[ "$sanitize_browser" == 1 ]]; then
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
# Every PowerShell script under real pwsh (installed by the suite itself): parsed, checked
# for what Windows PowerShell 5.1 lacks and run with stubs, by the PowerShell test binary
# of the Linux build.
if ((linux_build == 0)); then
  run_suite powershell env CORVANTIX_BUILD_DIR=build/linux bash scripts/powershell-test.sh &
  pids+=($!); names+=(powershell)
fi
# The include rule of docs/architecture.md ("Layers"): no file includes a higher layer.
run_suite layers python3 tools/layers/check_includes.py &
pids+=($!); names+=(layers)
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi
done
((linux_build == 0)) || failed=$((failed + 1))
((windows_build == 0)) || failed=$((failed + 1))
[[ -z "$asan_pid" ]] || ((asan_build == 0)) || failed=$((failed + 1))

echo "total time: $(( $(date +%s) - start )) s"
echo "suites: $passed passed, $failed failed"
exit "$status"
