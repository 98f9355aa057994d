#!/usr/bin/env bash
# Whole frames of Tovaro against the raw OpenGL floor, on a private virtual display (Mesa's
# llvmpipe): for K = 1, 100, 1000, 5000 and 20000 rotorcraft (500, 200, 40, 10 and 3 timed frames) the
# two peers run one after the other, five times each, interleaved so that a drift of the
# machine's speed hits both alike. Prints every run's line and a table of medians.
#
#   bench/frame_compare.sh [BUILD_DIR]        (default: build)
#   RUNS=3 KS="1 100" bench/frame_compare.sh  (fewer runs, other K; frames per K stay as above
#                                              for the five standard K, 100 otherwise)
#   DIRECT=1 bench/frame_compare.sh            (also the floor that draws the cubes call by call
#                                              as the engine must, frame_bench --tree-direct, and
#                                              that floor making the engine's own matrix and
#                                              blending calls, frame_bench --tree-calls)
#
# Columns: median frame wall time of each peer and the median of their ratios run by run;
# main-thread CPU per rotorcraft and frame above the floor's, in microseconds (median of the
# run-by-run differences); start-up to the first frame, the part of it spent reading the copies,
# exit (from the program's close request to the end of its process) and peak resident memory of
# the engine's runs, and the floor's start-up (it reads no copies: the original drawn at every
# place of the grid) with the median of the start-up ratios run by run; with DIRECT=1 also the
# CPU above the direct floor and the frame-time ratio to it, and the same two against the floor
# that makes the engine's calls: what remains above that one is the traversal's own work, with
# what OpenGL does for the calls the engine is bound to set apart. The machine's other load shows in every figure: quote ratios, not absolute times.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
bench="$build/bench/frame_bench"
[ -x "$bench" ] || { echo "no $bench: build the frame_bench target first" >&2; exit 1; }
runs=${RUNS:-5}
ks=${KS:-"1 100 1000 5000 20000"}

source "$root/scripts/xvfb.sh"
start_virtual_display

frames_for() {
  case "$1" in 1) echo 500 ;; 100) echo 200 ;; 1000) echo 40 ;; 5000) echo 10 ;; 20000) echo 3 ;; *) echo 100 ;; esac
}

log=$(mktemp)
trap 'rm -f "$log"; kill ${TOVARO_XVFB_PID:-} 2>/dev/null || true' EXIT
for k in $ks; do
  frames=$(frames_for "$k")
  for run in $(seq 1 "$runs"); do
    peers="tovaro floor"
    [ -n "${DIRECT:-}" ] && peers="$peers floor_direct floor_calls"
    for peer in $peers; do
      flag=""
      [ "$peer" = floor ] && flag="--floor"
      [ "$peer" = floor_direct ] && flag="--tree-direct"
      [ "$peer" = floor_calls ] && flag="--tree-calls"
      line=$("$bench" --k "$k" --frames "$frames" $flag | grep '^RESULT ') || {
        echo "frame_bench --k $k --frames $frames $flag failed" >&2; exit 1; }
      # The pipe closes when the process has ended: now less the close request is the exit.
      ended=$(date +%s%N)
      closed=${line##*close_at_ns=}
      line="$line exit_ms=$(awk -v a="$ended" -v b="${closed%% *}" 'BEGIN { printf "%.1f", (a - b) / 1e6 }')"
      echo "$line"
      echo "$line" >>"$log"
    done
  done
done

echo
# Ratios and differences are taken pair by pair (the i-th run of each peer at a K ran back to
# back), then their median: a drift of the machine's speed during the series cancels out.
awk -f "$root/bench/result_fields.awk" -f <(cat <<'AWK'
{
  peer = field("peer"); k = field("K")
  if (!(k in seen)) { seen[k] = 1; order[++count] = k }
  frames[k] = field("frames")
  n = ++runs[peer, k]
  wallAt[peer, k, n] = field("wall_ms"); thrAt[peer, k, n] = field("thread_cpu_ms"); startAt[peer, k, n] = field("startup_ms")
  wall[peer, k] = wall[peer, k] " " field("wall_ms")
  start[peer, k] = start[peer, k] " " field("startup_ms")
  copies[peer, k] = copies[peer, k] " " field("copies_ms")
  exits[peer, k] = exits[peer, k] " " field("exit_ms")
  rss[peer, k] = rss[peer, k] " " field("rss_mb")
  tris[k] = field("tris_per_copy")
}
END {
  printf "%6s %6s %10s %10s %7s %16s %16s %13s %11s %10s %8s %8s %8s %15s %13s %15s %12s\n", "K", "frames", "tovaro_ms", "floor_ms", "ratio", "cpu_above_us/rc", "above_direct_us", "ratio_direct", "startup_ms", "copies_ms", "exit_ms", "rss_mb", "tris/rc", "floor_startup", "startup_ratio", "above_calls_us", "ratio_calls"
  for (i = 1; i <= count; i++) {
    k = order[i]; ratios = ""; above = ""; aboveDirect = ""; startRatios = ""
    for (r = 1; r <= runs["tovaro", k] && r <= runs["floor", k]; r++) {
      ratios = ratios " " wallAt["tovaro", k, r] / wallAt["floor", k, r]
      above = above " " (thrAt["tovaro", k, r] - thrAt["floor", k, r]) * 1000 / k
      startRatios = startRatios " " startAt["tovaro", k, r] / startAt["floor", k, r]
    }
    ratiosDirect = ""
    for (r = 1; r <= runs["tovaro", k] && r <= runs["floor_direct", k]; r++) {
      aboveDirect = aboveDirect " " (thrAt["tovaro", k, r] - thrAt["floor_direct", k, r]) * 1000 / k
      ratiosDirect = ratiosDirect " " wallAt["tovaro", k, r] / wallAt["floor_direct", k, r]
    }
    direct = aboveDirect == "" ? "-" : sprintf("%.2f", median(aboveDirect))
    ratioDirect = ratiosDirect == "" ? "-" : sprintf("%.3f", median(ratiosDirect))
    aboveCalls = ""; ratiosCalls = ""
    for (r = 1; r <= runs["tovaro", k] && r <= runs["floor_calls", k]; r++) {
      aboveCalls = aboveCalls " " (thrAt["tovaro", k, r] - thrAt["floor_calls", k, r]) * 1000 / k
      ratiosCalls = ratiosCalls " " wallAt["tovaro", k, r] / wallAt["floor_calls", k, r]
    }
    calls = aboveCalls == "" ? "-" : sprintf("%.2f", median(aboveCalls))
    ratioCalls = ratiosCalls == "" ? "-" : sprintf("%.3f", median(ratiosCalls))
    printf "%6d %6d %10.3f %10.3f %7.3f %16.2f %16s %13s %11.1f %10.1f %8.1f %8.1f %8d %15.1f %13.2f %15s %12s\n", k, frames[k], median(wall["tovaro", k]), median(wall["floor", k]), median(ratios), median(above), direct, ratioDirect, median(start["tovaro", k]), median(copies["tovaro", k]), median(exits["tovaro", k]), median(rss["tovaro", k]), tris[k], median(start["floor", k]), median(startRatios), calls, ratioCalls
  }
}
AWK
) "$log"
