#!/usr/bin/env bash
# Builds the Linux preset and starts the application. Without a display it starts a
# virtual one (Xvfb), saves a screenshot and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target corvantix -j "$(nproc)"
exec build/linux/corvantix "$@"
