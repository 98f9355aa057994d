#!/usr/bin/env bash
# Proves the installed package works: installs the build tree given as $1 into a temporary
# prefix, builds examples/ against it twice (CMake package, then pkg-config), runs both builds
# on the display in DISPLAY and checks the pictures they write.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
# The package is the engine: the program's form module stays out of it.
if compgen -G "$work/prefix/lib/libtovaro_app*" >/dev/null || [ -e "$work/prefix/include/tovaro/app" ]; then
  echo "the package carries the Tovaro program's module" >&2
  exit 1
fi
# Every installed header compiles alone with only the prefix's include/ on the path, and the
# umbrella header names every one of them.
inc="$work/prefix/include"
for h in $(cd "$inc" && find tovaro -name '*.h' | sort); do
  if [ "$h" != tovaro/Tovaro.h ] && ! grep -qx "#include <$h>" "$inc/tovaro/Tovaro.h"; then
    echo "tovaro/Tovaro.h does not include <$h>" >&2
    exit 1
  fi
  printf '#include <%s>\n' "$h" | c++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$inc" -x c++ - \
    || { echo "<$h> does not compile on its own" >&2; exit 1; }
done
# The examples as installed with the package (sources and the files they read) build against it.
cmake -S "$work/prefix/share/tovaro/examples" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
# shellcheck disable=SC2046
c++ -o "$work/scene_to_png_pc" "$root/examples/scene_to_png.cpp" $(pkg-config --cflags --libs tovaro)

check() {  # program, output file
  "$1" "$2" 160 120 >/dev/null
  [ "$(identify -format '%w x %h' "$2")" = "160 x 120" ] || { echo "$2: wrong size" >&2; return 1; }
  # The camera aims at the green sphere in the middle of the picture.
  local rgb
  rgb=$(convert "$2" -format '%[fx:int(255*p{80,60}.r)] %[fx:int(255*p{80,60}.g)] %[fx:int(255*p{80,60}.b)]' info:)
  read -r r g b <<<"$rgb"
  if [ "$g" -le $((r + 40)) ] || [ "$g" -le $((b + 40)) ]; then
    echo "$2: the middle pixel ($rgb) is not the green sphere" >&2
    return 1
  fi
}
check "$work/cmake-build/scene_to_png" "$work/cmake.png"
check "$work/scene_to_png_pc" "$work/pkgconfig.png"
# The first programs of the guide: each runs with no arguments and no X server, writes into the
# working directory and checks its own picture or output.
mkdir -p "$work/run"
for program in render_to_png animate_frames pick_mesh edit_description custom_object; do
  if ! (cd "$work/run" && env -u DISPLAY "$work/cmake-build/$program" >"$work/$program.log" 2>&1); then
    echo "examples/$program failed:" >&2
    cat "$work/$program.log" >&2
    exit 1
  fi
done
# The installed tools run from the prefix alone.
"$work/prefix/bin/tovaro-render" --version | grep -q "^tovaro-render (Tovaro) "
"$work/prefix/bin/tovaro-view" --version | grep -q "^tovaro-view (Tovaro) "
"$work/prefix/bin/tovaro-render" "$root/examples/rotorcraft.desc" -o "$work/rotorcraft.png" --size 160x120
[ "$(identify -format '%w x %h' "$work/rotorcraft.png")" = "160 x 120" ] || { echo "tovaro-render: wrong picture" >&2; exit 1; }
echo "package example: CMake and pkg-config builds render the scene; the installed tools run"
