#!/usr/bin/env bash
# Browser tests: starts the test host (built with the Linux preset) on a fresh stand-in
# root and runs frontend/e2e/*.test.mjs with node's test runner, Playwright driving
# Debian's Chromium. Ends non-zero when anything fails.
#   CORVANTIX_BUILD_DIR   the build holding corvantix-testhost (default build/linux;
#                         scripts/test.sh uses the sanitizer build, build/linux-asan)
#   CORVANTIX_E2E_FILES   the test files to run (default frontend/e2e/*.test.mjs)
#   CORVANTIX_E2E_JOBS    test files run at once (default one per core but one, at least 4)
#   CORVANTIX_UPDATE_BASELINES=1   saves the shell's screenshots as the new baselines in
#                         frontend/e2e/baselines instead of comparing with them
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build_dir="${CORVANTIX_BUILD_DIR:-build/linux}"
[[ "$build_dir" == /* ]] || build_dir="$root/$build_dir"
host_bin="$build_dir/corvantix-testhost"
export NO_COLOR=1

# Debian's Chromium and the page's fonts; never a browser download.
packages=(chromium fonts-inter fonts-noto-color-emoji)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
    >/dev/null || { echo "browser tests: could not install ${missing[*]}"; exit 1; }
fi
[[ -x /usr/bin/chromium ]] || { echo "browser tests: /usr/bin/chromium is missing"; exit 1; }
[[ -x "$host_bin" ]] || { echo "browser tests: $host_bin is not built"; exit 1; }

# playwright-core comes with the front-end's packages (frontend-test.sh installs them
# too; npm ci here keeps this suite runnable alone).
if [[ ! -d frontend/node_modules/playwright-core ]]; then
  (cd frontend && npm ci --no-audit --no-fund --loglevel=error) >/dev/null ||
    { echo "browser tests: npm ci failed"; exit 1; }
fi

work="$(mktemp -d)"
host_pid=""
cleanup() {
  if [[ -n "$host_pid" ]]; then
    kill "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/winroot"
CORVANTIX_WINROOT="$work/winroot" "$host_bin" >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
# The host prints its address once it listens.
url=""
for _ in $(seq 1 200); do
  url="$(sed -n 's/^listening \(http:\/\/127\.0\.0\.1:[0-9]*\/?token=[0-9a-f-]*\)$/\1/p' \
    "$work/host.out")"
  [[ -n "$url" ]] && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ -z "$url" ]]; then
  echo "browser tests: the test host did not start"
  cat "$work/host.err"
  exit 1
fi

# Most of a browser test's time is waiting on the page, so files run side by side: node's
# default of one per core but one left only one at a time on 2 cores.
cores=$(nproc)
e2e_jobs="${CORVANTIX_E2E_JOBS:-$((cores - 1 > 4 ? cores - 1 : 4))}"
start=$(date +%s)
CORVANTIX_TESTHOST_URL="$url" CORVANTIX_TESTHOST_BIN="$host_bin" \
  node --test --test-concurrency="$e2e_jobs" ${CORVANTIX_E2E_FILES:-frontend/e2e/*.test.mjs}
status=$?
echo "browser tests: $(($(date +%s) - start)) s"
# A sanitizer build of the host ends at its first report; a report of any kind fails
# the suite even when the pages coped.
if grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$work/host.err"; then
  echo "browser tests: the test host reported a sanitizer error"
  status=1
fi
if ((status != 0)); then
  echo "--- test host errors ---"
  tail -n 40 "$work/host.err"
fi
exit "$status"
