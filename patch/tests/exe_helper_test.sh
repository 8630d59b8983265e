#!/usr/bin/env bash
# Installs and removes the spindle in a synthetic game folder through the program's own helper
# run: BRISCA_SPINDLE_FORCE_HELPER=1 makes every install and removal start a second process of
# the program, and BRISCA_SPINDLE_NO_UAC=1 starts it without the elevation prompt. Checks the
# replies that come back through the result file, the exit codes and the files in the game.
# Usage: exe_helper_test.sh <emulator or ""> <program> <scratch folder>
set -u
emulator=$1 program=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
failures=0 passed=0
. "$(dirname "$0")/exe_test_lib.sh"

game="$scratch/Game Folder"
mkdir -p "$game/System" "$scratch/user"
printf 'MZ synthetic splintercell3.exe' >"$game/System/splintercell3.exe"
printf 'synthetic dynamic-pc.umd' >"$game/System/dynamic-pc.umd"
printf "the game's own dsound.dll" >"$game/System/dsound.dll"

game_arg=$(native_path "$game")

run() {
  BRISCA_SPINDLE_FORCE_HELPER=1 BRISCA_SPINDLE_NO_UAC=1 BRISCA_SPINDLE_DATA=$(native_path "$scratch/user") \
    run_started "$emulator" "$scratch/out" "$scratch/err" "$program" "$@" </dev/null
}

check() {  # check <name> <condition result 0/1> <detail>
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}

expect_reply() {  # expect_reply <name> <code> <stdout> -- <arguments...>
  local name=$1 code=$2 want=$3; shift 4
  run "$@"
  local got_code=$?
  local got; got=$(cat "$scratch/out"; printf x); got=${got%x}
  got_code=$(code_after_wine "$got_code" "$got")
  [ "$got_code" = "$code" ] && [ "$got" = "$want" ]
  check "$name" $? "code $got_code (want $code), got: $got, want: $want"
}

listing() { (cd "$game" && find . -print0 | sort -z | xargs -0 -I{} sh -c 'if [ -f "{}" ]; then printf "%s %s\n" "{}" "$(cksum <"{}")"; else printf "%s/\n" "{}"; fi'); }
before=$(listing)

expect_reply install 0 '{"ok":true,"installiert":"2.01","notes":["'"$dsound_note"'"]}' -- --install --game "$game_arg"
for f in d3d9.dll dinput8.dll dsound.dll dsoal-aldrv.dll BriscaSpindle/install.ini; do
  [ -s "$game/System/$f" ]; check "installed $f" $? "missing"
done
[ "$(cat "$game/System/BriscaSpindle/backup/dsound.dll" 2>/dev/null)" = "the game's own dsound.dll" ]
check backup $? "the original dsound.dll is not in the backup folder"
grep -q '^System\\dsound.dll=replaced,[0-9a-f]\{64\}'$'\r''$' "$game/System/BriscaSpindle/install.ini"
check manifest $? "$(cat "$game/System/BriscaSpindle/install.ini")"
[ "$(head -c 2 "$game/System/d3d9.dll")" = "MZ" ]; check "d3d9 image" $? "not a program file"

# A failure inside the helper comes back with its code and message.
mkdir -p "$scratch/blocked/System/BriscaSpindle/backup"
cp "$game/System/splintercell3.exe" "$game/System/dynamic-pc.umd" "$scratch/blocked/System/"
printf 'original d3d9' >"$scratch/blocked/System/d3d9.dll"
printf 'stray backup' >"$scratch/blocked/System/BriscaSpindle/backup/d3d9.dll"
blocked_arg=$(native_path "$scratch/blocked")
backup_dir="$blocked_arg\\System\\BriscaSpindle\\backup"
[ -n "$emulator" ] || backup_dir="$scratch/blocked/System/BriscaSpindle/backup"
expect_reply blocked 1 "{\"ok\":false,\"code\":1,\"error\":\"${backup_dir//\\/\\\\} already holds a backup of d3d9.dll that is not in the install manifest. Nothing was changed; move that backup away first.\"}" \
  -- --install --game "$blocked_arg"

expect_reply uninstall 0 '{"ok":true,"notes":["System\\d3d9.dll removed","System\\dinput8.dll removed","System\\dsound.dll: the file that was there before is back","System\\dsoal-aldrv.dll removed"]}' \
  -- --uninstall --game "$game_arg"
after=$(listing)
[ "$before" = "$after" ]; check "game as before" $? "$(diff <(echo "$before") <(echo "$after"))"

expect_reply "uninstall again" 0 '{"ok":true,"notes":["nothing was installed by this tool"]}' \
  -- --uninstall --game "$game_arg"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
