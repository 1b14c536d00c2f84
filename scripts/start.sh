#!/usr/bin/env bash
# Builds the Linux preset and starts the application's window. Without a display it
# starts a virtual one (Xvfb), runs the window with a fresh profile and stand-in root,
# saves a screenshot once the page says it has drawn, prints its path and stops again.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target corvantix -j "$(nproc)"
app="$root/build/linux/corvantix"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$app" "$@"
fi

out="$root/build/screenshots"
shot="$out/window.png"
log="$out/window.log"
mkdir -p "$out"
rm -f "$shot"

# A fresh home for this run: the web view's storage and the stand-in root (C:) both
# live below the data folder, so no earlier run shows through.
home="$out/profile"
rm -rf "$home"
mkdir -p "$home/data" "$home/cache" "$home/config"

# The first display number from 99 on that nobody holds.
n=99
while [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]]; do n=$((n + 1)); done
display=":$n"

xvfb_pid=""
app_pid=""
cleanup() {
  if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  xwininfo -display "$display" -root >/dev/null 2>&1 && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start:"; cat "$out/xvfb.log"; exit 1; }
  sleep 0.1
done

DISPLAY="$display" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_CONFIG_HOME="$home/config" NO_AT_BRIDGE=1 "$app" "$@" >"$log" 2>&1 &
app_pid=$!

# The window "main" is mapped once GTK shows it; the page says when it has drawn its
# first complete screen ("[corvantix] page drawn" in the window's output).
window_id=""
for _ in $(seq 300); do
  kill -0 "$app_pid" 2>/dev/null || { echo "the application ended early:"; cat "$log"; exit 1; }
  window_id="$(xwininfo -display "$display" -root -tree 2>/dev/null |
    awk '/"Corvantix": \("corvantix" "Corvantix"\)/ && $0 !~ / 10x10\+/ { print $1; exit }')"
  [[ -n "$window_id" ]] && break
  sleep 0.1
done
[[ -n "$window_id" ]] || { echo "no window appeared:"; cat "$log"; exit 1; }
# A guard against a page that never draws, not a delay: the wait ends with the signal.
for _ in $(seq 600); do
  grep -q '^\[corvantix\] page drawn$' "$log" && break
  kill -0 "$app_pid" 2>/dev/null || { echo "the application ended early:"; cat "$log"; exit 1; }
  sleep 0.1
done
grep -q '^\[corvantix\] page drawn$' "$log" || { echo "the page did not draw within 60 s:"; cat "$log"; exit 1; }

import -display "$display" -window "$window_id" "$shot"
echo "screenshot of the window: $shot"
echo "application output: $log"
