#!/usr/bin/env bash
# Configures and builds the trees: build/native (Linux, sanitizers on) and build/windows (the
# product, cross-compiled with mingw-w64), and on request build/demo, the demo's copy of the
# program. Usage: build.sh [native|windows|all|demo] [target...]; without targets a tree builds
# whole.
#
# The demo tree is the Windows tree with another known original container: the digest and size
# of the demo game's container (BS_DEMO_UMD_SHA256 and BS_DEMO_UMD_SIZE) become
# BS_ORIGINAL_UMD_SHA256 and BS_ORIGINAL_UMD_SIZE, which only src/spindel/content_build.cpp
# compiles with. Every other compile line is the Windows tree's, so the compiler cache serves
# them; the shipped program in build/windows is never built with the demo's values.
set -eu
cd "$(dirname "$0")/.."
which=${1:-all}
targets=("${@:2}")
jobs=${BS_JOBS:-$(nproc)}
source scripts/configure.sh
windows_options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake")
build() {  # build <tree>: the given targets, or all
  cmake --build "$1" -j "$jobs" ${targets[@]:+--target "${targets[@]}"}
}
if [ "$which" = all ] || [ "$which" = native ]; then
  configure . build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBS_SANITIZE=ON
  build build/native
fi
if [ "$which" = all ] || [ "$which" = windows ]; then
  configure . build/windows "${windows_options[@]}"
  build build/windows
fi
if [ "$which" = demo ]; then
  configure . build/demo "${windows_options[@]}" -DBS_BUILD_BENCH=OFF \
    -DBS_ORIGINAL_UMD_SHA256="${BS_DEMO_UMD_SHA256:?the demo game container's SHA-256}" \
    -DBS_ORIGINAL_UMD_SIZE="${BS_DEMO_UMD_SIZE:?the demo game container's size}"
  build build/demo
fi
