#!/usr/bin/env bash
# The guide (docs/README.md) shows each example program in full, in the order below, as its
# ```cpp blocks. This checks that every block is its file exactly, so the guide never teaches code
# that CI does not build and run; with --update it copies the files into the blocks instead.
#
#   docs/guide_sources.sh [--update]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
guide="$root/docs/README.md"
programs=(render_to_png animate_frames pick_mesh edit_description custom_object)
files=()
for p in "${programs[@]}"; do files+=("$root/examples/$p.cpp"); done

# Writes the guide with its cpp blocks replaced, in order, by the given files.
rewrite() {
  awk -v list="$(printf '%s\n' "${files[@]}")" '
    BEGIN { n = split(list, f, "\n"); k = 0; skip = 0 }
    skip && /^```$/ { skip = 0; print; next }
    skip { next }
    /^```cpp$/ {
      print; k++
      if (k > n) { print "the guide has more cpp blocks than programs" > "/dev/stderr"; exit 1 }
      while ((getline line < f[k]) > 0) print line
      close(f[k]); skip = 1; next
    }
    { print }
    END { if (k != n) { print "the guide has " k " cpp blocks, not " n > "/dev/stderr"; exit 1 } }
  ' "$guide"
}

expected=$(mktemp)
trap 'rm -f "$expected"' EXIT
rewrite >"$expected"
if [ "${1:-}" = "--update" ]; then
  cp "$expected" "$guide"
  exit 0
fi
if ! diff -u "$guide" "$expected" >&2; then
  echo "docs/README.md: a program's listing differs from its file in examples/; run docs/guide_sources.sh --update" >&2
  exit 1
fi
