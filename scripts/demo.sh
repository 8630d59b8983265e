#!/usr/bin/env bash
# The main job on the built-in demo game folder: builds the Windows program, writes a synthetic
# game folder with the test kit and runs the program on it under Wine (its identity, the status,
# an install and an uninstall of the spindle), printing each reply and the game's System folder.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh native >/dev/null
scripts/build.sh windows >/dev/null
demo="$PWD/demo/game"
build/native/testkit/bs_make_demo_game "$demo"
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all
scripts/wine-prefix.sh start "$WINEPREFIX"
trap 'scripts/wine-prefix.sh stop "$WINEPREFIX"' EXIT
exe=build/windows/patch/BriscaSpindle.exe
step() {
  echo "\$ BriscaSpindle.exe $*"
  set +e
  wine "$exe" "$@" </dev/null
  local code=$?
  echo
  echo "(exit code $code)"
  set -e
}
step --info
step --status --game "$demo"
step --install --game "$demo"
echo "System folder of the demo game after the install:"
(cd "$demo/System" && find . -mindepth 1 | sort)
echo
step --uninstall --game "$demo"
echo "System folder of the demo game after the uninstall:"
(cd "$demo/System" && find . -mindepth 1 | sort)
