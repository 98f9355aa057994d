#!/usr/bin/env bash
# The traversal's own work per rotorcraft and frame, counted by sampling instead of by clocks: on
# a shared machine the frame times of two whole programs wander by more than the traversal
# costs, while the samples that fall into the program's own code during the timed frames do not.
#
#   bench/traversal_profile.sh [BUILD_DIR]            (default: build; needs perf)
#   RUNS=3 KS="1000 5000" FRAMES=20 bench/traversal_profile.sh
#
# For each K the engine and the floor that makes the engine's own OpenGL calls
# (frame_bench --tree-calls) run one after the other, RUNS times, each under perf (CPU-clock
# samples at 1999 Hz, stamped on the monotonic clock). Only the samples of the main thread
# between frames_from_ns and frames_to_ns count, split into those in frame_bench itself (the
# engine's code, or the floor's loop) and all of them (with the driver's work on that thread).
# Prints each run and, per K, the medians in microseconds per rotorcraft and frame: own_us and
# main_us of each peer, and own_above_us, the engine's own code less the floor's, which is the
# traversal's cost.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
bench="$build/bench/frame_bench"
[ -x "$bench" ] || { echo "no $bench: build the frame_bench target first" >&2; exit 1; }
command -v perf >/dev/null || { echo "perf is needed (Debian: linux-perf)" >&2; exit 1; }
runs=${RUNS:-3}
ks=${KS:-"1000 5000"}
frames=${FRAMES:-20}
hz=1999

source "$root/scripts/xvfb.sh"
start_virtual_display

work=$(mktemp -d)
trap 'rm -rf "$work"; kill ${TOVARO_XVFB_PID:-} 2>/dev/null || true' EXIT

# perf report takes times as seconds with microseconds.
seconds() { awk -v ns="$1" 'BEGIN { printf "%d.%06d", ns / 1e9, (ns % 1e9) / 1e3 }'; }

results="$work/results"
for k in $ks; do
  for run in $(seq 1 "$runs"); do
    for peer in tovaro floor_calls; do
      flag=""
      [ "$peer" = floor_calls ] && flag="--tree-calls"
      data="$work/perf.data"
      # Counted from here, without the program's second exec: one process for perf to follow.
      line=$(TOVARO_FRAME_BENCH_EXEC_NS=1 perf record -q -k CLOCK_MONOTONIC -F "$hz" -o "$data" \
               "$bench" --k "$k" --frames "$frames" $flag 2>/dev/null | grep '^RESULT ') || {
        echo "frame_bench --k $k --frames $frames $flag failed under perf" >&2; exit 1; }
      from=${line##*frames_from_ns=}; from=${from%% *}
      to=${line##*frames_to_ns=}; to=${to%% *}
      pid=$(perf report -i "$data" --stdio --sort pid 2>/dev/null | awk '/:frame_bench/ { split($NF, a, ":"); print a[1]; exit }')
      [ -n "$pid" ] || { echo "no frame_bench samples in the profile" >&2; exit 1; }
      perf report -i "$data" --stdio -n --tid "$pid" --time "$(seconds "$from"),$(seconds "$to")" --sort dso 2>/dev/null |
        awk -v peer="$peer" -v k="$k" -v frames="$frames" -v hz="$hz" '
          /^#/ || NF < 3 { next }
          { all += $2; if ($3 == "frame_bench") own += $2 }
          END {
            scale = 1e6 / hz / frames / k
            printf "PROFILE peer=%s K=%d frames=%d own_us=%.2f main_us=%.2f\n", peer, k, frames, own * scale, all * scale
          }' | tee -a "$results"
    done
  done
done

echo
awk -f "$root/bench/result_fields.awk" -f <(cat <<'AWK'
{
  peer = field("peer"); k = field("K")
  if (!(k in seen)) { seen[k] = 1; order[++count] = k }
  n = ++runs[peer, k]
  own[peer, k] = own[peer, k] " " field("own_us"); ownAt[peer, k, n] = field("own_us")
  main[peer, k] = main[peer, k] " " field("main_us")
}
END {
  printf "%6s %14s %14s %14s %14s %14s\n", "K", "tovaro_own_us", "floor_own_us", "own_above_us", "tovaro_main_us", "floor_main_us"
  for (i = 1; i <= count; i++) {
    k = order[i]; above = ""
    for (r = 1; r <= runs["tovaro", k] && r <= runs["floor_calls", k]; r++)
      above = above " " (ownAt["tovaro", k, r] - ownAt["floor_calls", k, r])
    printf "%6d %14.2f %14.2f %14.2f %14.2f %14.2f\n", k, median(own["tovaro", k]), median(own["floor_calls", k]), median(above), median(main["tovaro", k]), median(main["floor_calls", k])
  }
}
AWK
) "$results"
