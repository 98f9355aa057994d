#!/usr/bin/env bash
# Installs what is missing, builds the engine and its documentation, and runs every test tier:
# unit, GL-call, real GL under a virtual display (its off-screen cases also on EGL, with DISPLAY
# empty), end-to-end; then builds again with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer and runs the unit, GL-call and real-GL tiers under them.
#
#   scripts/test.sh            everything
#   TOVARO_SKIP_SANITIZERS=1   skip the sanitizer build (quicker while developing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/packages.sh"
source "$root/scripts/xvfb.sh"

jobs=$(nproc)
echo "== build (warnings are errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVARO_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
echo "== documentation (API reference and pictures; documentation warnings are errors)"
cmake --build build --target docs

start_virtual_display
echo "== tests on ${DISPLAY}"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

if [ -z "${TOVARO_SKIP_SANITIZERS:-}" ]; then
  echo "== build with sanitizers"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVARO_SANITIZE=ON \
        -DTOVARO_BENCH=OFF -DTOVARO_WERROR=ON >/dev/null
  cmake --build build-asan -j "$jobs"
  echo "== tests under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
  # intercept_tls_get_addr=0: the sanitizers' record of dynamic TLS blocks goes wrong for the
  # thread-local blocks of the OpenGL driver, which is loaded at run time; the leak scan at exit
  # then reads a bogus range and its tracer faults ("Tracer caught signal 11"), at random on GLX
  # and every time for some EGL cases. Only dlopen'd modules have such blocks here, and leaks
  # inside the driver are suppressed anyway; the engine's own thread-locals stay scanned.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'unit|gl|realgl' --timeout 900
fi
echo "== all tests passed"
