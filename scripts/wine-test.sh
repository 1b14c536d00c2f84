#!/usr/bin/env bash
# Runs the Windows test binary under Wine in a fresh prefix inside the build tree.
#   scripts/wine-test.sh build/windows/tests/corvantix_tests.exe [gtest arguments...]
# Prints the binary's output with "\r" removed and ends with the binary's exit code.
# No display is needed (CORVANTIX_WINE_DISPLAY: see below). CORVANTIX_WINE_TIMEOUT
# (seconds, default 1800) ends a run that hangs, with exit code 124.
# CORVANTIX_WINE_SHARD=I/N runs shard I (0 .. N-1) of the tests, gtest's own sharding,
# in a prefix of its own, so the N shards can run side by side (scripts/wine-shards.sh).
set -uo pipefail

if (($# < 1)) || [[ ! -f "$1" ]]; then
  echo "usage: $0 path/to/test.exe [arguments...]" >&2
  exit 2
fi
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
build_dir="$(cd "$(dirname "$exe")/.." && pwd)"
limit="${CORVANTIX_WINE_TIMEOUT:-1800}"

# The null display run has a prefix of its own, so it can run beside the main one.
prefix_name=wineprefix
[[ "${CORVANTIX_WINE_DISPLAY:-}" == null ]] && prefix_name=wineprefix-null
if [[ -n "${CORVANTIX_WINE_SHARD:-}" ]]; then
  if [[ ! "$CORVANTIX_WINE_SHARD" =~ ^([0-9]+)/([0-9]+)$ ]] ||
      ((BASH_REMATCH[1] >= BASH_REMATCH[2])); then
    echo "wine-test: CORVANTIX_WINE_SHARD must be I/N with I < N, not $CORVANTIX_WINE_SHARD" >&2
    exit 2
  fi
  # Wine hands the environment on to the Windows program, whose gtest reads these.
  export GTEST_SHARD_INDEX="${BASH_REMATCH[1]}" GTEST_TOTAL_SHARDS="${BASH_REMATCH[2]}"
  prefix_name="$prefix_name-shard$GTEST_SHARD_INDEX"
fi
export WINEPREFIX="$build_dir/$prefix_name"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko install prompts, no menu entries written on the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

# One run per prefix at a time: a second one would delete the prefix under the first.
exec 9>"$WINEPREFIX.lock"
flock 9
# Nothing started below may hold the lock: a Wine service outliving an interrupted run
# would keep every later run waiting here.

# A server left by an interrupted run would go on serving the deleted prefix.
if [[ -d "$WINEPREFIX" ]]; then wineserver -k >/dev/null 2>&1; fi
rm -rf "$WINEPREFIX"

started=$(date +%s%N)
# The server runs until we stop it, so the services wineboot starts keep running;
# services started by the test run itself would inherit its output and keep the
# output filter below waiting after the binary has ended.
wineserver -p >/dev/null 2>&1 9>&-
if ! timeout 300 wineboot --init </dev/null >/dev/null 2>&1 9>&-; then
  echo "wine-test: wineboot could not create the prefix $WINEPREFIX" >&2
  wineserver -k >/dev/null 2>&1
  exit 1
fi
# CORVANTIX_WINE_DISPLAY=null selects Wine's null display driver: real top-level windows
# with no display to draw on (the window frame's tests need them; they skip without).
# The desktop started by the first boot has no driver, so the server is restarted and
# the prefix booted once more. Not the default: programs that the tests start as children
# then wait on the desktop's process, which holds their output open.
if [[ "${CORVANTIX_WINE_DISPLAY:-}" == null ]]; then
  if ! timeout 120 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
      </dev/null >/dev/null 2>&1 9>&-; then
    echo "wine-test: could not select the null display driver" >&2
    wineserver -k >/dev/null 2>&1
    exit 1
  fi
  wineserver -k >/dev/null 2>&1
  wineserver -p >/dev/null 2>&1 9>&-
  if ! timeout 300 wineboot </dev/null >/dev/null 2>&1 9>&-; then
    echo "wine-test: wineboot could not start the prefix $WINEPREFIX again" >&2
    wineserver -k >/dev/null 2>&1
    exit 1
  fi
fi
# The HTTP tests' HTTPS fixture server runs on this side, on 127.0.0.1, with a CA made for
# this run; it reads its standard input until this script closes it at the end.
https_state="$build_dir/https-fixture${prefix_name#wineprefix}"
rm -rf "$https_state"
mkdir -p "$https_state"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec {https_input}> >(exec python3 "$source_dir/tests/tools/https_fixture.py" \
  --state "$https_state" >/dev/null 2>&1)
export CORVANTIX_TEST_HTTPS_STATE="$https_state"
echo "wine-test: fresh prefix ready in $(( ($(date +%s%N) - started) / 1000000 )) ms" >&2

# The output goes through a filter that drops "\r"; it ends when its input is closed.
# Every test's start and end go unbuffered to a log beside the prefix, so a run that hangs
# shows where; the output keeps only the rest (failures, skips and the summary).
full_log="$WINEPREFIX.log"
exec {filtered}> >(stdbuf -o0 tr -d '\r' | tee "$full_log" |
  grep --line-buffered -v -E '^\[ (RUN      |      OK )\] |^\[----------\] |^$')
filter_pid=$!
# Wine detects itself through its registry key; the tests skip what it cannot do.
timeout -k 30 "$limit" wine "$exe" --gtest_brief=0 "$@" </dev/null >&"$filtered" 2>&1 9>&-
rc=$?
if ((rc == 124)); then
  echo "wine-test: stopped after $limit s; the last lines of $full_log:" >&2
  tail -n 5 "$full_log" >&2
  echo "wine-test: Windows programs still running:" >&2
  pgrep -a -f '[.]exe' | grep -v -E 'wineserver|services.exe|winedevice|plugplay|explorer|rpcss|svchost' >&2
fi
# Ends whatever the run left behind, so nothing else holds the filter's input open.
wineserver -k >/dev/null 2>&1
exec {filtered}>&-
exec {https_input}>&-
wait "$filter_pid" 2>/dev/null
# A crash inside Wine (an unhandled page fault) can still end with exit code 0: a run
# passes only when the test binary printed its own summary of a pass.
if ((rc == 0)) && ! grep -q -E '^\[  PASSED  \] [0-9]+ tests?\.' "$full_log"; then
  echo "wine-test: the run ended without the test binary's summary (a crash?); the last lines:" >&2
  tail -n 15 "$full_log" >&2
  rc=1
fi
echo "wine-test: whole run $(( ($(date +%s%N) - started) / 1000000 )) ms, exit code $rc" >&2
exit "$rc"
