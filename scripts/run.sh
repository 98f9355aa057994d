#!/usr/bin/env bash
# Installs what is missing, builds Tovaro and starts it. On a machine without a display (no
# DISPLAY, or one that cannot be opened) it runs the program on a private virtual display for a
# few seconds, saves a screenshot of its window as PNG and says where it went.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/packages.sh"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target Tovaro
program="$root/build/src/Tovaro"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$program"
fi

source "$root/scripts/xvfb.sh"
start_virtual_display
"$program" &
pid=$!
title="Tovaro rotorcraft"
window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "Tovaro did not open its window on the virtual display ${DISPLAY}" >&2
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 1
fi
# A few seconds of turning rotors, then the picture.
sleep 4
shot="$root/build/tovaro-screenshot.png"
import -window "$window" "$shot"
# Closed as a window manager would close it; the program then ends by itself.
xdotool windowclose "$window" 2>/dev/null || kill "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
echo "No display here: ran Tovaro for a few seconds on the virtual display ${DISPLAY}."
echo "Screenshot of its window: $shot"
exit "$status"
