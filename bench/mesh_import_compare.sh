#!/usr/bin/env bash
# The import library's own command-line import (`assimp info FILE`, package assimp-utils) against
# our whole path (`tovaro-render FILE -o out.png`: the library's reading, our conversion, normals,
# bounds, the display lists and one frame, off-screen with DISPLAY unset) for the benchmarks'
# million-triangle height field as OBJ, binary STL and glb. Whole processes timed by
# /usr/bin/time, in pairs (the library's run, then ours) so that a drift of the machine's speed
# hits both alike. Prints every pair, then per format the medians of wall seconds, CPU seconds
# (user + system) and peak resident memory of each side, the medians of the pair-by-pair ratios
# tovaro / assimp, and the load average before and after.
#
#   bench/mesh_import_compare.sh [BUILD_DIR]             (default: build)
#   RUNS=5 FORMATS="obj stl" bench/mesh_import_compare.sh build   (defaults: 3 pairs; obj stl glb)
#   TOVARO_RENDER=/other/tovaro-render bench/mesh_import_compare.sh   (another build's tool)
#
# The machine's other load shows in every absolute figure, wall time most: quote the ratios, and
# the load.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
writer="$build/bench/write_height_field"
render=${TOVARO_RENDER:-$build/tools/tovaro-render}
[ -x "$writer" ] || { echo "no $writer: build the write_height_field target first" >&2; exit 1; }
[ -x "$render" ] || { echo "no $render: build the tovaro-render target first" >&2; exit 1; }
command -v assimp >/dev/null || { echo "no assimp command: apt-get install assimp-utils" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time: apt-get install time" >&2; exit 1; }
runs=${RUNS:-3}
formats=${FORMATS:-obj stl glb}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in $formats; do "$writer" "$work/field.$f"; done

# One whole process: prints "wall=.. cpu=.. rss_mb=..".
measure() {
  local out="$work/time.txt"
  if ! /usr/bin/time -f '%e %U %S %M' -o "$out" "$@" >/dev/null 2>"$work/stderr.txt"; then
    echo "failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1
  fi
  awk '{ printf "wall=%.2f cpu=%.2f rss_mb=%.1f", $1, $2 + $3, $4 / 1024 }' "$out"
}

log="$work/log.txt"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for f in $formats; do
  for run in $(seq 1 "$runs"); do
    a=$(measure assimp info "$work/field.$f")
    t=$(measure env -u DISPLAY "$render" "$work/field.$f" -o "$work/out.png")
    echo "RESULT format=$f run=$run peer=assimp $a" | tee -a "$log"
    echo "RESULT format=$f run=$run peer=tovaro $t" | tee -a "$log"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo
printf '%-6s %-5s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-9s %-9s\n' format runs \
  assimp_s tovaro_s wall_x assimp_cpu tovaro_cpu cpu_x assimp_mb tovaro_mb rss_x
for f in $formats; do
  awk -v f="$f" "$(cat "$root/bench/result_fields.awk")"'
    $1 == "RESULT" && field("format") == f {
      p = field("peer"); r = field("run")
      w[p, r] = field("wall"); c[p, r] = field("cpu"); m[p, r] = field("rss_mb"); runs[r] = 1
    }
    END {
      for (r in runs) {
        wa = wa " " w["assimp", r]; wt = wt " " w["tovaro", r]; wr = wr " " w["tovaro", r] / w["assimp", r]
        ca = ca " " c["assimp", r]; ct = ct " " c["tovaro", r]; cr = cr " " c["tovaro", r] / c["assimp", r]
        ma = ma " " m["assimp", r]; mt = mt " " m["tovaro", r]; mr = mr " " m["tovaro", r] / m["assimp", r]
        n++
      }
      printf "%-6s %-5d %-9.2f %-9.2f %-9.3f %-9.2f %-9.2f %-9.3f %-9.0f %-9.0f %-9.3f\n", f, n,
        median(wa), median(wt), median(wr), median(ca), median(ct), median(cr), median(ma), median(mt), median(mr)
    }' "$log"
done
echo "load average before: $load_before; after: $load_after"
