#!/usr/bin/env bash
# Configures and builds both trees: build/native (Linux, sanitizers on) and build/windows
# (the product, cross-compiled with mingw-w64). Usage: build.sh [native|windows|all]
set -eu
cd "$(dirname "$0")/.."
which=${1:-all}
jobs=${BS_JOBS:-$(nproc)}
source scripts/configure.sh
if [ "$which" = all ] || [ "$which" = native ]; then
  configure . build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBS_SANITIZE=ON
  cmake --build build/native -j "$jobs"
fi
if [ "$which" = all ] || [ "$which" = windows ]; then
  configure . build/windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
  cmake --build build/windows -j "$jobs"
fi
