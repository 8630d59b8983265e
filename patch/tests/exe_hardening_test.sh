#!/usr/bin/env bash
# The program as a hostile or unlucky user meets it: an install and an uninstall of one game
# started at the same moment, manifests edited to reach outside the game, a manifest that is no
# manifest, a settings folder that is not there, an uninstall that must stop short, and
# read-only files of the tool's. Checks the replies and exit codes, that the game folder always
# ends consistent, and that nothing outside it changes.
# Usage: exe_hardening_test.sh <emulator or ""> <program> <scratch folder>
set -u
emulator=$1 program=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch/user"
. "$(dirname "$0")/exe_test_lib.sh"

lock_message='Another run of Brisca Spindle is changing this game folder'

start() {  # start <reply file> <arguments...>: the program in the background; its id in $!
  local file=$1; shift
  BRISCA_SPINDLE_DATA=$(native_path "$scratch/user") run_started "$emulator" "$file" "$file.err" "$program" "$@" \
    </dev/null &
}

raced_reply_ok() {  # raced_reply_ok <name> <code> <reply file>
  local reply; reply=$(cat "$3")
  case "$2:$reply" in
    0:'{"ok":true'*) check "$1" 0 "" ;;
    1:*"$lock_message"*) check "$1" 0 ""; refused=$((refused + 1)) ;;
    *) check "$1" 1 "code $2: $reply" ;;
  esac
}

race() {  # race <name> <first command> <second command>: both at once on the game $arg
  start "$scratch/first" "$2" --game "$arg"; local first=$!
  start "$scratch/second" "$3" --game "$arg"; local second=$!
  wait "$first"; local first_code=$?
  wait "$second"; local second_code=$?
  raced_reply_ok "$1 $2" "$(code_after_wine "$first_code" "$(cat "$scratch/first")")" "$scratch/first"
  raced_reply_ok "$1 $3" "$(code_after_wine "$second_code" "$(cat "$scratch/second")")" "$scratch/second"
}

# Two runs at once: whichever order they end up in, or with one refused, the game is left
# consistent (never a spindle file without its manifest, a manifest that verifies), and one more
# uninstall gives back the game as it was.
game="$scratch/Race Game"; make_game "$game"; arg=$(native_path "$game")
before=$(listing "$game")
refused=0
for round in 1 2 3 4 5 6 7 8 9 10; do
  if [ $((round % 2)) -eq 0 ]; then run --install --game "$arg"; fi
  race "round $round" --install --uninstall
  if [ -e "$game/System/d3d9.dll" ]; then
    [ -f "$game/System/BriscaSpindle/install.ini" ]
    check "round $round spindle files are listed" $? "d3d9.dll without a manifest"
    run --verify --game "$arg"
    expect "round $round verify" 0 '{"ok":true'
  fi
  run --uninstall --game "$arg"
  expect "round $round uninstall after" 0 '{"ok":true'
  [ "$before" = "$(listing "$game")" ]; check "round $round game as before" $? "$(diff <(echo "$before") <(listing "$game"))"
done
echo "runs refused while another held the game: $refused"

# Two installs at once end as one install.
race "two installs" --install --install
run --verify --game "$arg"
expect "verify after two installs" 0 '{"ok":true' '"System\\dsound.dll: ok, original kept in backup"'
run --uninstall --game "$arg"
[ "$before" = "$(listing "$game")" ]; check "game as before after two installs" $? "$(diff <(echo "$before") <(listing "$game"))"

# Manifest entries that lead out of the game are left alone. Under Wine a level such as "C:"
# once took the place of the whole path and reached the prefix's drive C.
beside="$scratch/beside"; mkdir -p "$beside"
printf 'not the game' >"$beside/victim.dll"
victim_c=""
if [ -n "$emulator" ] && [ -n "${WINEPREFIX:-}" ]; then
  victim_c="$WINEPREFIX/drive_c/bs-hardening-victim.dll"
  printf 'not the game' >"$victim_c"
fi
beside_before=$(listing "$beside")
run --install --game "$arg"
printf '[files]\r\nSystem\\C:\\bs-hardening-victim.dll=created,\r\nSystem\\C:..\\C:..\\bs-hardening-victim.dll=created,\r\n..\\beside\\victim.dll=created,\r\n[content]\r\n1=..\\beside\\victim.dll\r\n' \
  >>"$game/System/BriscaSpindle/install.ini"
run --uninstall --game "$arg"
expect "hostile entries" 0 '{"ok":true' \
  '"System\\C:\\bs-hardening-victim.dll: not a path inside the game folder, left alone"' \
  '"System\\C:..\\C:..\\bs-hardening-victim.dll: not a path inside the game folder, left alone"' \
  '"..\\beside\\victim.dll: not a path inside the game folder, left alone"'
[ "$beside_before" = "$(listing "$beside")" ]; check "folder beside the game untouched" $? "$(listing "$beside")"
if [ -n "$victim_c" ]; then
  [ -f "$victim_c" ]; check "drive C untouched" $? "$victim_c is gone"
  rm -f "$victim_c"
fi
[ "$before" = "$(listing "$game")" ]; check "game as before after hostile entries" $? "$(diff <(echo "$before") <(listing "$game"))"

# A manifest that is no manifest is an error, and nothing is deleted.
run --install --game "$arg"
: >"$game/System/BriscaSpindle/install.ini"
installed=$(listing "$game")
manifest_arg=$(native_path "$game/System/BriscaSpindle/install.ini")
for command in --verify --uninstall; do
  run "$command" --game "$arg"
  expect "empty manifest $command" 1 "\"error\":\"The install manifest could not be read: ${manifest_arg//\\/\\\\}: it is empty. Nothing was changed"
done
[ "$installed" = "$(listing "$game")" ]; check "empty manifest deletes nothing" $? "$(diff <(echo "$installed") <(listing "$game"))"

# A settings folder that is not there is an error before anything changes.
game="$scratch/Settings Game"; make_game "$game"; arg=$(native_path "$game")
before=$(listing "$game")
missing=$(native_path "$scratch/no such folder")
run --install --game "$arg" --take-settings "$missing"
expect "missing settings folder" 1 "\"error\":\"The settings folder ${missing//\\/\\\\} was not found. Nothing was changed.\""
[ "$before" = "$(listing "$game")" ]; check "missing settings folder changes nothing" $? "$(diff <(echo "$before") <(listing "$game"))"

# The game's settings files and the per-user launcher settings with the Double Agent link.
write_settings() {
  printf '[Display]\r\nWidth=1600\r\n' >"$game/System/BriscaSpindle/BriscaSpindle.ini"
  printf '[launcher]\r\nhud=modernized\r\n' >"$game/System/BriscaSpindle/launcher.ini"
  mkdir -p "$scratch/user"
  printf '[launcher]\r\ndouble-agent-exe=C:\\SCDA\\System\\SplinterCell4.exe\r\n' >"$scratch/user/launcher.ini"
}
settings_kept() {  # settings_kept <name>: all three are still there
  for file in "$game/System/BriscaSpindle/BriscaSpindle.ini" "$game/System/BriscaSpindle/launcher.ini" \
              "$scratch/user/launcher.ini"; do
    [ -f "$file" ]; check "$1: $file kept" $? "it is gone"
  done
}
installed_game() {  # installed_game <folder name> <row name>: a new game in $game, installed, with its settings
  game="$scratch/$1"; make_game "$game"; arg=$(native_path "$game")
  before=$(listing "$game")
  run --install --game "$arg"; expect "$2: install" 0 '{"ok":true'
  write_settings
}
finished() {  # finished <name>: the game as before its install, the per-user settings gone
  [ "$before" = "$(listing "$game")" ]; check "$1: game as before" $? "$(diff <(echo "$before") <(listing "$game"))"
  [ ! -e "$scratch/user/launcher.ini" ]; check "$1: per-user settings removed" $? "still there"
}

# An uninstall that must leave a DLL another program changed stops short: the reply says so,
# says which file to put where, carries the notes of what was done, and every settings file
# stays, as does the manifest, until the uninstall that finishes. The status then says that the
# spindle is not whole: which place holds another program's file, and the step.
installed_game "Stopped Game" "changed DLL"
printf 'changed by another program' >"$game/System/dsound.dll"
run --uninstall --game "$arg"
backup=$(native_path "$game/System/BriscaSpindle/backup/dsound.dll"); file=$(native_path "$game/System/dsound.dll")
expect "changed DLL: uninstall stops" 1 '{"ok":false,"code":1,"error":"The spindle was not removed completely. ' \
  "The game's original of System\\\\dsound.dll waits in ${backup//\\/\\\\}, the only copy of it. To get the original back, move ${file//\\/\\\\} out of the game folder (keep it if that program needs it)" \
  'Your settings stay until the uninstall has finished.","notes":["System\\d3d9.dll removed"'
case "$out" in *'"settings removed"'*) check "changed DLL: no settings removed note" 1 "$out" ;; esac
settings_kept "changed DLL"
run --status --game "$arg"
expect "changed DLL: status says incomplete" 0 '"installiert":"2.01"' \
  '"spindle_files":[],"spindle":"incomplete","spindle_places_taken":["System\\dsound.dll"],"spindle_files_missing":[],"spindle_step":"System\\dsound.dll holds another program'"'"'s file'
mv "$game/System/dsound.dll" "$scratch/their dsound.dll"
run --uninstall --game "$arg"; expect "changed DLL: uninstall finishes" 0 '{"ok":true' '"settings removed"'
finished "changed DLL"
[ "$(cat "$scratch/their dsound.dll")" = 'changed by another program' ]; check "changed DLL: the other program's file kept" $? "lost"

# Read-only files of the tool's (the manifest, the settings, the per-user settings) are deleted
# all the same: asking for the uninstall is asking for that. The reply is ok, and it is true.
installed_game "Read-only Settings Game" "read-only settings"
chmod a-w "$game/System/BriscaSpindle/install.ini" "$game/System/BriscaSpindle/BriscaSpindle.ini" \
  "$game/System/BriscaSpindle/launcher.ini" "$scratch/user/launcher.ini"
run --uninstall --game "$arg"; expect "read-only settings: uninstall" 0 '{"ok":true' '"settings removed"]}'
run --status --game "$arg"; expect "read-only settings: status says not installed" 0 '"installiert":null'
finished "read-only settings"

# A folder of the tool's that another program holds open (its current folder, as an Explorer
# window or a command prompt open in it) cannot be removed; only Windows refuses that, so the
# rows run under Wine. The reply says which folder and what to do. Held, the backup folder keeps
# the manifest (the status says installed) and the settings; the tool folder, the last to go,
# keeps nothing else. Let go, the next uninstall finishes.
hold_folder() {  # hold_folder <folder>: a Windows program with its current folder there, until let_go
  rm -f "$scratch/holder-in" "$scratch/holder-out"; mkfifo "$scratch/holder-in"
  (cd "$1" && run_started "$emulator" "$scratch/holder-out" "$scratch/holder-err" cmd /c "cd & set /p x=" <"$scratch/holder-in") &
  holder=$!
  # The pipe's writing end is held by a process of its own: an end held by this shell would pass
  # to every program it starts meanwhile, and one that stays (a Wine service) would keep the
  # holder from ever reading the end of its input.
  sleep 3600 >"$scratch/holder-in" &
  keeper=$!
  for _ in $(seq 1 300); do [ -s "$scratch/holder-out" ] && break; sleep 0.1; done
}
let_go() {  # the holder reads the end of its input and ends; one that does not within a minute fails
  { kill "$keeper"; wait "$keeper"; } 2>/dev/null
  for _ in $(seq 1 600); do kill -0 "$holder" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$holder" 2>/dev/null
  check "the folder's holder ends when let go" $((!$?)) "it still runs a minute after its input ended"
  { pkill -P "$holder"; kill "$holder"; wait "$holder"; } 2>/dev/null
}
held_reply() {  # held_reply <folder>: the part of the reply that names it
  local folder; folder=$(native_path "$1")
  printf '%s could not be removed: another program holds it open (an Explorer window or a command prompt open in it counts); close that program. Then run --uninstall again.' \
    "${folder//\\/\\\\}"
}
if [ -n "$emulator" ]; then
  installed_game "Held Backup Game" "held backup folder"
  hold_folder "$game/System/BriscaSpindle/backup"
  run --uninstall --game "$arg"
  let_go
  manifest=$(native_path "$game/System/BriscaSpindle/install.ini")
  expect "held backup folder: uninstall stops" 1 \
    "\"error\":\"The spindle was not removed completely. ${manifest//\\/\\\\} keeps what is left, so that a later --uninstall can finish: $(held_reply "$game/System/BriscaSpindle/backup") Your settings stay until the uninstall has finished.\",\"notes\":[" \
    '"System\\dsound.dll: the file that was there before is back"'
  settings_kept "held backup folder"
  [ "$(cat "$game/System/dsound.dll")" = "the game's own dsound.dll" ]; check "held backup folder: original back" $? "$(cat "$game/System/dsound.dll")"
  run --status --game "$arg"
  expect "held backup folder: status says none of the spindle's files are here" 0 '"installiert":"2.01"' '"spindle":"incomplete"'
  run --uninstall --game "$arg"; expect "held backup folder: uninstall finishes" 0 '{"ok":true' '"settings removed"'
  finished "held backup folder"

  installed_game "Held Tool Game" "held tool folder"
  hold_folder "$game/System/BriscaSpindle"
  run --uninstall --game "$arg"
  let_go
  expect "held tool folder: uninstall stops" 1 \
    "\"error\":\"The spindle was removed, but not all of the tool's files and folders could be deleted: $(held_reply "$game/System/BriscaSpindle")\",\"notes\":[" \
    '"settings removed"]}'
  [ -z "$(ls -A "$game/System/BriscaSpindle")" ]; check "held tool folder: only the folder stays" $? "$(ls -A "$game/System/BriscaSpindle")"
  run --status --game "$arg"; expect "held tool folder: status says not installed" 0 '"installiert":null'
  run --uninstall --game "$arg"; expect "held tool folder: uninstall finishes" 0 '{"ok":true,"notes":["nothing was installed by this tool"]}'
  finished "held tool folder"
fi

finish
