#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian 12 machine, only when something is missing.
# Xvfb gives the window tests under Wine a virtual X display; DejaVu Sans Mono stands in for
# Consolas, which Wine lacks, when the snapshot tests render the window.
# Never installs wine32: with it, Wine stops running 64-bit programs on these machines.
set -eu
packages=(cmake g++ make ninja-build ccache g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64
          libz-mingw-w64-dev libfmt-dev zlib1g-dev googletest libgtest-dev libbenchmark-dev
          clang-16 libclang-rt-16-dev libpng-dev libjpeg-dev libstb-dev libsquish-dev xvfb
          fonts-dejavu-core)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
