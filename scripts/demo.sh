#!/usr/bin/env bash
# The main job on the built-in demo game folder: builds the Windows program, writes a synthetic
# game folder with the test kit and runs the program on it under Wine (its identity, an install,
# the status and the verification, an uninstall), printing each reply and the game's System
# folder, and shows at the end that every file of the game is back byte for byte. Then a second
# demo game with the older tool SCCT Lanthorn's traces on a container that is not the known
# original: the install refuses to undo them and leaves every file as it was.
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
# Every file of the game with its SHA-256, to compare before and after.
digests() { (cd "$demo" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
before=$(digests)
step --info
step --install --game "$demo"
echo "System folder of the demo game after the install:"
(cd "$demo/System" && find . -mindepth 1 | sort)
echo
step --status --game "$demo"
step --verify --game "$demo"
step --uninstall --game "$demo"
echo "System folder of the demo game after the uninstall:"
(cd "$demo/System" && find . -mindepth 1 | sort)
echo
if [ "$before" = "$(digests)" ]; then
  echo "Every file of the demo game is back byte for byte ($(echo "$before" | wc -l) files)."
else
  echo "The demo game differs from before the install:"
  diff <(echo "$before") <(digests) || true
  exit 1
fi
echo

# The older tool's traces. The install undoes the older tool's changes to the container only when
# the container the whole undo would give is the original of game version 1.05 that the program
# knows by its SHA-256. The demo's container is synthetic, not that original, so the install
# refuses, names the backups and changes nothing. (On a real game, verifying the game files in
# Steam puts the original back, and the next install removes the backups unused.) The marker
# names the game folder as the program sees it under Wine (drive Z:).
demo="$PWD/demo/lanthorn-game"
build/native/testkit/bs_make_demo_game "$demo" --lanthorn --marker-root "Z:${demo//\//\\}" >/dev/null
echo "System folder of the game with the older tool's traces:"
(cd "$demo/System" && find . -mindepth 1 | sort)
echo
before=$(digests)
step --status --game "$demo"
step --install --game "$demo"
if [ "$before" = "$(digests)" ]; then
  echo "The refused install changed nothing: every file of the game is as before ($(echo "$before" | wc -l) files)."
else
  echo "The game with the older tool's traces differs from before the install:"
  diff <(echo "$before") <(digests) || true
  exit 1
fi
