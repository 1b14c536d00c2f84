#!/usr/bin/env bash
# Static parse check of the built-in PowerShell scripts (tools/psparse). Extra arguments
# are script paths to check instead of modules/builtin/*/scan.ps1 and the embedded
# scripts src/*/scripts/*.ps1. The last line is
# "N passed, N failed"; exits non-zero when any script fails to parse.
set -uo pipefail
cd "$(dirname "$0")/.."
args=()
for a in "$@"; do args+=("$(realpath "$a")"); done
if ! (cd tools/psparse && npm ci --silent); then
  echo "npm ci in tools/psparse failed"
  echo "0 passed, 1 failed"
  exit 1
fi
node tools/psparse/check.mjs "${args[@]}"
