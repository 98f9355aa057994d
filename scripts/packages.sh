#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need, when missing.
set -euo pipefail
packages=(cmake ninja-build pkgconf g++ clang libclang-rt-14-dev libx11-dev libxrandr-dev libxtst-dev
          libpng-dev libjpeg62-turbo-dev libassimp-dev libgl1 libglx-mesa0 libgl1-mesa-dri libglu1-mesa libegl1 libegl-mesa0
          libgtest-dev libgmock-dev libbenchmark-dev libglm-dev doxygen
          xvfb xauth xdotool x11-apps x11-utils imagemagick mesa-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
