#!/usr/bin/env bash
# Installs the front-end's packages, runs its unit tests with Vitest and builds it
# into frontend/dist. Ends non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/../frontend"
export NO_COLOR=1 CI="${CI:-true}"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# Vite 8 needs Node.js 20.19 or newer.
node_ok() {
  command -v node >/dev/null && command -v npm >/dev/null &&
    node -e 'const [a,b]=process.versions.node.split(".").map(Number);process.exit(a>20||(a===20&&b>=19)?0:1)'
}
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "installing: nodejs npm"
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends nodejs npm; } >/dev/null ||
    { echo "frontend: could not install nodejs and npm"; exit 1; }
fi
if ! node_ok; then
  echo "frontend: Node.js $(node --version 2>/dev/null || echo missing) is too old; 20.19 or newer is needed"
  exit 1
fi

if ! npm ci --no-audit --no-fund --loglevel=error >"$logs/npm-ci.log" 2>&1; then
  cat "$logs/npm-ci.log"
  echo "frontend: npm ci failed"
  exit 1
fi

status=0
npx --no-install vitest run 2>&1 | tee "$logs/vitest.log"
vitest_rc=${PIPESTATUS[0]}
((vitest_rc == 0)) || status=1

if npm run build --silent >"$logs/build.log" 2>&1; then
  build_line="frontend build: ok ($(cd dist/assets && echo *))"
else
  cat "$logs/build.log"
  build_line="frontend build: FAILED"
  status=1
fi

# The caller shows only the last lines of this output: repeat the summary there.
echo "$build_line"
grep -E '^ *(Test Files|Tests) ' "$logs/vitest.log" || echo "vitest: no summary (exit $vitest_rc)"
exit "$status"
