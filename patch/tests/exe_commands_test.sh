#!/usr/bin/env bash
# Runs the program's own commands end to end on synthetic game folders: install, status, verify
# and uninstall, beside Enhanced SCCT and its loader, on a tampered install, and while the
# game's program runs. Checks the exit codes, the reply members and that every original file is
# back byte for byte after the removal.
# Usage: exe_commands_test.sh <emulator or ""> <program> <dummy game program> <scratch folder>
set -u
emulator=$1 program=$2 dummy_game=$3 scratch=$4
rm -rf "$scratch" && mkdir -p "$scratch/user"
. "$(dirname "$0")/exe_test_lib.sh"

# A plain game: install, status, verify, uninstall.
game="$scratch/Plain Game"; make_game "$game"; arg=$(native_path "$game")
before=$(listing "$game")
run --status --game "$arg"
expect "status before" 0 '"installiert":null,"spiel_laeuft":false,"dlls":{"d3d9.dll":false,"dinput8.dll":false,"dsound.dll":true,"dsoal-aldrv.dll":false},"content":[],"selection":{"pistol":"standard",' \
  '"goggles":"original"},"legacy":[],"enhanced":"none","umd_extracted":false,"hud_layouts_stale":false,"enhanced_made_for":"1.0","enhanced_installed":null,"enhanced_version":null,"spindle_files":[],"spindle":"not_installed","spindle_places_taken":[],"spindle_files_missing":[],"spindle_step":null,"game_uninstalled":false}'
run --verify --game "$arg"
[ "$out" = '{"ok":false,"code":1,"error":"Brisca Spindle is not installed in this game: it has no install manifest to check against.","report":["not installed (no install manifest)"]}' ]
check "verify before" $? "$out"
run --install --game "$arg"
expect install 0 '{"ok":true,"installiert":"2.01","notes":["'"$dsound_note"'"]}'
run --status --game "$arg"
expect "status installed" 0 '{"ok":true,"pfad":' '"installiert":"2.01","spiel_laeuft":false,"dlls":{"d3d9.dll":true,"dinput8.dll":true,"dsound.dll":true,"dsoal-aldrv.dll":true},"content":[]' \
  '"spindle_files":["System\\d3d9.dll","System\\dinput8.dll","System\\dsound.dll","System\\dsoal-aldrv.dll"]'
run --verify --game "$arg"
expect "verify installed" 0 '{"ok":true,"report":["installed version 2.01",' '"System\\dsound.dll: ok, original kept in backup"'
run --uninstall --game "$arg"
expect uninstall 0 '{"ok":true,"notes":['
[ "$before" = "$(listing "$game")" ]; check "plain game as before" $? "$(diff <(echo "$before") <(listing "$game"))"

# A changed spindle file fails the verification.
run --install --game "$arg"
printf 'changed by another program' >"$game/System/d3d9.dll"
run --verify --game "$arg"
expect "verify tampered" 1 '{"ok":false,"code":1,"error":"The installation does not match its manifest.","report":[' '"System\\d3d9.dll: CHANGED"'

# Beside Enhanced SCCT and its ASI loader.
game="$scratch/Enhanced Game"; make_game "$game"; arg=$(native_path "$game")
mkdir -p "$game/System/plugins"
printf 'Enhanced SCCT plugin' >"$game/System/plugins/EnhancedSCCT.asi"
printf 'loader IsUltimateASILoader' >"$game/System/dinput8.dll"
before=$(listing "$game")
run --install --game "$arg"
expect "install beside Enhanced SCCT" 0 '{"ok":true,"installiert":"2.01","notes":[]}'
run --status --game "$arg"
expect "status beside Enhanced SCCT" 0 '"enhanced":"beside",' '"enhanced_made_for":"1.0","enhanced_installed":"unknown","enhanced_version":null,"spindle_files":["System\\d3d9.dll","System\\plugins\\BriscaSpindle.asi"],"spindle":"installed","spindle_places_taken":[],"spindle_files_missing":[],"spindle_step":null,"game_uninstalled":false}'
run --verify --game "$arg"
expect "verify beside Enhanced SCCT" 0 '{"ok":true,"report":["installed version 2.01",'
run --uninstall --game "$arg"
expect "uninstall beside Enhanced SCCT" 0 '{"ok":true,"notes":['
[ "$before" = "$(listing "$game")" ]; check "Enhanced game as before" $? "$(diff <(echo "$before") <(listing "$game"))"

# The per-user launcher.ini goes with the removal of the game it names, also where an earlier
# removal kept the settings: the first keeps it, the second takes it.
game="$scratch/Kept Game"; make_game "$game"; arg=$(native_path "$game")
run --install --game "$arg"
printf '[launcher]\r\ngame=%s\r\n' "$arg" >"$scratch/user/launcher.ini"
run --uninstall --game "$arg" --keep-settings; expect "uninstall keeping the settings" 0 '"settings kept"'
[ -e "$scratch/user/launcher.ini" ]; check "keep settings: the per-user launcher.ini stays" $? "$(ls "$scratch/user")"
run --uninstall --game "$arg"; expect "uninstall after keeping the settings" 0 '"settings removed"'
case "$out" in *'stays, since'*) check "uninstall after keeping the settings: nothing said to stay" 1 "$out" ;; esac
[ ! -e "$scratch/user/launcher.ini" ]; check "the per-user launcher.ini goes with the last removal" $? "$(ls "$scratch/user")"

# A game its store uninstalled: the program, the container and Data are gone, the spindle's files,
# the player's own d3d9.dll in backup and the tool folder are left. --status reports it, --install
# refuses it, --uninstall takes the spindle out and puts the player's file back.
game="$scratch/Uninstalled Game"; make_game "$game"; arg=$(native_path "$game")
printf "the player's own d3d9" >"$game/System/d3d9.dll"
run --install --game "$arg"
rm "$game/System/splintercell3.exe" "$game/System/dynamic-pc.umd"; rm -rf "$game/Data"
before=$(listing "$game")
run --status --game "$arg"
expect "uninstalled game: status" 0 '"installiert":"2.01"' '"spindle_step":"The game was uninstalled from ' "only the tool's files are left" '"game_uninstalled":true'
run --install --game "$arg"
expect "uninstalled game: install refused" 1 '"error":"The game was uninstalled from ' 'Nothing but --uninstall works here'
[ "$before" = "$(listing "$game")" ]; check "uninstalled game: the install changes nothing" $? "$(diff <(echo "$before") <(listing "$game"))"
# The same folder copied elsewhere proves nothing: nothing is touched, and the reply names the
# player's file waiting in backup.
cp -r "$game" "$scratch/Copied Game"; copied_before=$(listing "$scratch/Copied Game")
run --uninstall --game "$(native_path "$scratch/Copied Game")"
expect "copied uninstalled game: refused" 1 'the manifest was not written in this folder' 'Reinstall the game' 'backup: d3d9.dll'
[ "$copied_before" = "$(listing "$scratch/Copied Game")" ]; check "copied uninstalled game untouched" $? ""
run --uninstall --game "$arg"
expect "uninstalled game: uninstall" 0 '"System\\d3d9.dll: the file that was there before is back"' 'only the tool'"'"'s files are left'
[ "$(cat "$game/System/d3d9.dll")" = "the player's own d3d9" ]; check "uninstalled game: the player's d3d9.dll is back" $? "$(ls "$game/System")"
[ ! -e "$game/System/BriscaSpindle" ] && [ ! -e "$game/System/dinput8.dll" ]
check "uninstalled game: the tool's files are gone" $? "$(ls -R "$game")"

# A removal from such a game cut short once its manifest went leaves the tool's empty folders: every
# run names them and --uninstall, which takes them out and ends.
game="$scratch/Cut Short Game"; make_game "$game"; arg=$(native_path "$game")
rm "$game/System/splintercell3.exe" "$game/System/dynamic-pc.umd"; mkdir -p "$game/System/BriscaSpindle/backup"
run --status --game "$arg"; expect "cut short: status" 0 'only what a removal that was cut short left of the tool'
run --install --game "$arg"; expect "cut short: install refused" 1 'Nothing but --uninstall works here: it takes that out'
run --uninstall --game "$arg"; expect "cut short: uninstall" 0 'what a removal that was cut short left of the tool'"'"'s folder here is taken out now'
[ ! -e "$game/System/BriscaSpindle" ] && [ "$(cat "$game/System/dsound.dll")" = "the game's own dsound.dll" ]
check "cut short: nothing of the tool left" $? "$(ls -R "$game")"
run --uninstall --game "$arg"; expect "cut short: the next run" 1 'No Splinter Cell Chaos Theory was found in'

# While the game's program runs nothing is touched, and the status says so.
game="$scratch/Running Game"; make_game "$game"; arg=$(native_path "$game")
install -m 755 "$dummy_game" "$game/System/splintercell3.exe"
before=$(listing "$game")
run_started "$emulator" /dev/null "$scratch/game-err" "$game/System/splintercell3.exe" </dev/null &
game_pid=$!
for _ in $(seq 1 100); do
  run --status --game "$arg"
  case "$out" in *'"spiel_laeuft":true'*) break ;; esac
  sleep 0.1
done
expect "status while running" 0 '"spiel_laeuft":true'
run --install --game "$arg"
expect "install while running" 3 '{"ok":false,"code":3,"error":"The game is still running. Close it and try again."}'
run --uninstall --game "$arg"
expect "uninstall while running" 3 '"code":3'
pkill -P "$game_pid" 2>/dev/null; kill "$game_pid" 2>/dev/null; wait "$game_pid" 2>/dev/null
[ "$before" = "$(listing "$game")" ]; check "running game untouched" $? "$(diff <(echo "$before") <(listing "$game"))"

# Under Wine the search runs for real: a Steam library list in the prefix's C: drive (odd
# spacing, escaped backslashes, two libraries) leads to the game in the second library.
if [ -n "$emulator" ] && [ -n "${WINEPREFIX:-}" ]; then
  steam="$WINEPREFIX/drive_c/Program Files (x86)/Steam"
  library="$scratch/Library One"
  make_game "$library/steamapps/common/Splinter Cell Chaos Theory"
  mkdir -p "$steam/steamapps"
  library_arg=$(native_path "$library")
  printf '"libraryfolders"\r\n{\r\n\t"0"\r\n\t{\r\n\t\t"path"\t\t"C:\\\\Program Files (x86)\\\\Steam"\r\n\t}\r\n\t"1"\r\n\t{\r\n   "path"    "%s"  \r\n\t}\r\n}\r\n' \
    "${library_arg//\\/\\\\}" >"$steam/steamapps/libraryfolders.vdf"
  printf '"AppState"\n{\n\t"appid"\t\t"13570"\n\t"installdir"\t\t"Splinter Cell Chaos Theory"\n}\n' \
    >"$library/steamapps/appmanifest_13570.acf"
  want_path="$library_arg\\steamapps\\common\\Splinter Cell Chaos Theory"
  run --find-games
  expect "find games" 0 "{\"pfad\":\"${want_path//\\/\\\\}\",\"quelle\":\"steam\",\"installiert\":null,\"spiel_laeuft\":false,\"start\":\"steam://rungameid/13570\"}"
  rm -rf "$steam"
fi

finish
