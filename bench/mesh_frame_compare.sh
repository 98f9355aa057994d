#!/usr/bin/env bash
# A mesh of about a million triangles drawn by the engine against the raw OpenGL floor that draws
# the same arrays from a list of its own (build/bench/mesh_frame_bench), on a private virtual
# display (Mesa's llvmpipe). The two peers run one after the other, RUNS times each, with the
# same FRAMES timed frames a run, interleaved so that a drift of the machine's speed hits both
# alike. Each run first checks that both peers draw the same picture. Prints every run's line,
# then the median frame wall time and main-thread CPU of each peer, the medians of the run-by-run
# ratios engine / floor, and the load average before and after.
#
#   bench/mesh_frame_compare.sh [BUILD_DIR]              (default: build)
#   RUNS=9 FRAMES=100 bench/mesh_frame_compare.sh build  (defaults: 5 runs of 50 frames)
#   ALTERNATE=1 bench/mesh_frame_compare.sh build        (each run one process timing both
#                                                        peers frame by frame in turn)
#
# The machine's other load shows in every absolute figure: quote the ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
bench="$build/bench/mesh_frame_bench"
[ -x "$bench" ] || { echo "no $bench: build the mesh_frame_bench target first" >&2; exit 1; }
runs=${RUNS:-5}
frames=${FRAMES:-50}

source "$root/scripts/xvfb.sh"
start_virtual_display

log=$(mktemp)
trap 'rm -f "$log"; kill ${TOVARO_XVFB_PID:-} 2>/dev/null || true' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# One process per peer (the engine's first), or one timing both.
invocations=("" "--floor")
[ -z "${ALTERNATE:-}" ] || invocations=("--alternate")
for run in $(seq 1 "$runs"); do
  for flag in "${invocations[@]}"; do
    lines=$("$bench" --frames "$frames" $flag | grep '^RESULT ') || {
      echo "mesh_frame_bench --frames $frames $flag failed" >&2; exit 1; }
    echo "$lines" | tee -a "$log"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The value of name=... in each line read.
values() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
of() { grep "peer=$1 " "$log" | values "$2"; }
# Pair by pair: the i-th run of each peer ran back to back.
ratios() { paste <(of tovaro "$1") <(of floor "$1") | awk '{ print $1 / $2 }' | median; }

echo
printf '%-7s %-6s %-10s %-10s %-11s %-11s %-12s %-12s %s\n' runs frames tovaro_ms floor_ms wall_ratio \
  tovaro_cpu floor_cpu cpu_ratio triangles
printf '%-7s %-6s %-10.3f %-10.3f %-11.3f %-11.3f %-12.3f %-12.3f %s\n' "$runs" "$frames" \
  "$(of tovaro wall_ms | median)" "$(of floor wall_ms | median)" "$(ratios wall_ms)" \
  "$(of tovaro thread_cpu_ms | median)" "$(of floor thread_cpu_ms | median)" "$(ratios thread_cpu_ms)" \
  "$(of floor triangles | head -n 1)"
echo "load average before: $load_before; after: $load_after"
