#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tovaro. On a machine without a display it runs the
# program on a virtual display for a few seconds and says where its screenshot went.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/packages.sh"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -x build/src/Tovaro ]; then
  echo "Built the engine, its tests (scripts/test.sh), benchmarks (build/bench/) and fuzz targets."
  echo "The Tovaro program is not part of this build yet."
  exit 0
fi
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/src/Tovaro
fi
source "$root/scripts/xvfb.sh"
start_virtual_display
build/src/Tovaro &
pid=$!
sleep 5
shot="$root/build/tovaro-screenshot.png"
import -window root "$shot"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "No display here: ran Tovaro on the virtual display ${DISPLAY}; screenshot in $shot"
