#!/usr/bin/env bash
# Runs the Windows test binary under Wine in N shards side by side, each in a prefix of
# its own (scripts/wine-test.sh with CORVANTIX_WINE_SHARD). Wine runs mostly wait on
# child processes and the wine server, so shards overlap well even on few cores.
#   scripts/wine-shards.sh N build/windows/tests/corvantix_tests.exe [gtest arguments...]
# Prints each shard's output in turn and ends non-zero when any shard failed.
set -uo pipefail
if (($# < 2)) || [[ ! "$1" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 SHARDS path/to/test.exe [arguments...]" >&2
  exit 2
fi
shards="$1"
shift
here="$(cd "$(dirname "$0")" && pwd)"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

pids=()
for ((i = 0; i < shards; i++)); do
  CORVANTIX_WINE_SHARD="$i/$shards" bash "$here/wine-test.sh" "$@" >"$logs/$i.log" 2>&1 &
  pids+=($!)
done
status=0
passed=0
rcs=()
for ((i = 0; i < shards; i++)); do
  wait "${pids[$i]}"
  rc=$?
  echo "=== wine shard $i/$shards (exit $rc) ==="
  cat "$logs/$i.log"
  rcs[$i]=$rc
  ((rc == 0)) || status=1
  n=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$logs/$i.log" | tail -n 1)
  passed=$((passed + ${n:-0}))
done
# The failed tests once more at the end, where a log's tail shows them.
for ((i = 0; i < shards; i++)); do
  ((rcs[i] == 0)) && continue
  echo "wine shard $i/$shards ended with exit ${rcs[$i]}"
  sed -n 's/^\[  FAILED  \] \([^ ]*[.][^ ]*\).*/wine shard '"$i"' failed: \1/p' "$logs/$i.log" | sort -u
done
echo "wine shards: $passed tests passed in $shards shards, exit $status"
exit "$status"
