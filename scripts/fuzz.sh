#!/usr/bin/env bash
# Runs fuzz targets longer than CI does (CI replays each corpus and tries a few
# thousand inputs from a fixed seed).
#   bash scripts/fuzz.sh TARGET [SECONDS]    one target, 600 s by default
#   bash scripts/fuzz.sh --all [SECONDS [N]] every target, N at a time (default 1)
#   bash scripts/fuzz.sh --list
# TARGET is a file name of fuzz/ without ".cpp" (wire_json, manifest, ...). The target is
# built in the linux-asan preset first. The run is nice'd on one core; inputs that reach
# new code go to build/linux-asan/fuzz/found/TARGET (never into the repository), a
# crashing input to build/linux-asan/fuzz/artifacts/, and then the run ends non-zero.
set -uo pipefail
cd "$(dirname "$0")/.."
build=build/linux-asan
# Named explicitly: without it the runtime printed bare addresses in its reports here.
symbolizer="$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)"
[[ -n "${ASAN_SYMBOLIZER_PATH:-}" || -z "$symbolizer" ]] || export ASAN_SYMBOLIZER_PATH="$symbolizer"

targets() { for f in fuzz/*.cpp; do basename "$f" .cpp; done; }

build_targets() {  # names...
  cmake --build --preset linux-asan --target "${@/#/fuzz_}" >/dev/null ||
    { echo "fuzz: building ${*/#/fuzz_} failed"; return 1; }
}

run_one() {  # name, seconds
  local name="$1" seconds="$2"
  [[ -d "fuzz/corpus/$name" ]] || { echo "fuzz: no target $name (see --list)"; return 2; }
  local found="$build/fuzz/found/$name" artifacts="$build/fuzz/artifacts"
  mkdir -p "$found" "$artifacts"
  local dict=()
  [[ -f "fuzz/$name.dict" ]] && dict=("-dict=fuzz/$name.dict")
  echo "fuzz: $name for $seconds s"
  local start=$(date +%s)
  nice -n 19 "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "${dict[@]}" \
    "$found" "fuzz/corpus/$name" >"$build/fuzz/$name.log" 2>&1
  local rc=$?
  tail -n 12 "$build/fuzz/$name.log"
  echo "fuzz: $name ran $(($(date +%s) - start)) s, exit $rc"
  return $rc
}

case "${1:-}" in
  --list) targets ;;
  --all)
    [[ -f "$build/build.ninja" ]] || cmake --preset linux-asan >/dev/null || exit 1
    mapfile -t all < <(targets)
    build_targets "${all[@]}" || exit 1
    parallel="${3:-1}"
    status=0
    running=0
    for t in "${all[@]}"; do
      if ((running >= parallel)); then
        wait -n || status=1
        running=$((running - 1))
      fi
      run_one "$t" "${2:-600}" >"$build/fuzz/$t.summary" 2>&1 &
      running=$((running + 1))
    done
    while ((running > 0)); do
      wait -n || status=1
      running=$((running - 1))
    done
    for t in "${all[@]}"; do cat "$build/fuzz/$t.summary"; done
    exit $status ;;
  ""|-h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  *)
    [[ -f "$build/build.ninja" ]] || cmake --preset linux-asan >/dev/null || exit 1
    build_targets "$1" || exit 1
    run_one "$1" "${2:-600}" ;;
esac
