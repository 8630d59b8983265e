#!/usr/bin/env bash
# What another program does at the same moment: a reply to standard output on a full disk, a
# folder of the tool's swapped for a link to the outside and back again and again while the
# uninstall works in it, and the window's install job (the snapshot mode's do=install) beside
# command-line runs, and the window's install and removal with the command line's install and
# uninstall all started together. The reply is whole or the run fails; nothing outside the game changes; the
# game always ends consistent.
# Usage: exe_races_test.sh <emulator or ""> <program> <scratch folder>
set -u
emulator=$1 program=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch/user"
. "$(dirname "$0")/exe_test_lib.sh"

# A reply that standard output does not take whole (a full disk) is no answer: exit code 1 and a
# line on standard error, never 0.
game="$scratch/Full Disk"; make_game "$game"; arg=$(native_path "$game")
BRISCA_SPINDLE_DATA=$(native_path "$scratch/user") run_started "$emulator" /dev/full "$scratch/err" \
  "$program" --status --game "$arg" </dev/null
code=$?
[ "$code" = 1 ]; check "a reply to a full disk fails" $? "code $code: $(head -c 1000 "$scratch/err")"
grep -q 'could not be written whole' "$scratch/err"; check "a reply to a full disk says why" $? "$(head -c 1000 "$scratch/err")"

# The content folder's Data swapped for a link to an outside folder of the same shape, and back,
# as fast as a shell can, while install and uninstall run: the outside files stay as they were in
# every round, and once the swapping stops one more uninstall gives the game back.
game="$scratch/Swap Game"; make_game "$game"; arg=$(native_path "$game")
before=$(listing "$game")
tool="$game/System/BriscaSpindle"
outside="$scratch/outside"; mkdir -p "$outside/Data/StaticMeshes"
printf 'canary' >"$outside/Data/StaticMeshes/Ingredients_Obj.usx"; printf 'canary' >"$outside/Data/canary.txt"
outside_before=$(listing "$outside")
content_listed() {  # installs, with one content file listed as the content build lists it
  run --install --game "$arg"
  list_built_content "$game" 2>/dev/null
}
swapper() {  # swaps content\Data for the link and back until $scratch/stop appears
  local data="$tool/content/Data" away="$tool/content/Data.away"
  while [ ! -e "$scratch/stop" ]; do
    if mv "$data" "$away" 2>/dev/null; then
      ln -s "$outside/Data" "$data"
      rm -f "$data"
      mv "$away" "$data"
    fi
  done
}
for round in 1 2 3 4 5 6; do
  content_listed
  rm -f "$scratch/stop"
  swapper & swapping=$!
  run --uninstall --game "$arg"
  touch "$scratch/stop"; wait "$swapping"
  [ -L "$tool/content/Data" ] && rm -f "$tool/content/Data"
  [ -d "$tool/content/Data.away" ] && mv "$tool/content/Data.away" "$tool/content/Data"
  case "$code:$out" in
    0:'{"ok":true'* | 1:'{"ok":false'*) check "swap round $round answers" 0 "" ;;
    *) check "swap round $round answers" 1 "code $code: $out" ;;
  esac
  [ "$outside_before" = "$(listing "$outside")" ]; check "swap round $round: nothing outside changed" $? "$(listing "$outside")"
  run --uninstall --game "$arg"; expect "swap round $round: the uninstall finishes" 0 '{"ok":true'
  # A content file that was swapped away at the moment the uninstall looked for it is not the
  # uninstall's to find; it is cleared here for the next round.
  rm -rf "$tool"
  [ "$before" = "$(listing "$game")" ]; check "swap round $round: game as before" $? "$(diff <(echo "$before") <(listing "$game"))"
done

# The window's install job against command-line installs and uninstalls of the same game: each
# command-line run ends ok or is refused while the other holds the game, the game is consistent
# after every round, and one more uninstall gives it back as it was. (The snapshot mode paints
# through GDI, which only the Windows build has.)
if [ -n "$emulator" ]; then
  lock_message='Another run of Brisca Spindle is changing this game folder'
  game="$scratch/Window Race"; make_game "$game"; arg=$(native_path "$game")
  before=$(listing "$game")
  for round in 1 2 3 4; do
    command=--uninstall; [ $((round % 2)) -eq 0 ] && command=--install
    BRISCA_SPINDLE_DATA=$(native_path "$scratch/user") BRISCA_SPINDLE_GAME="$arg" \
      run_started "$emulator" /dev/null "$scratch/window-err" "$program" --snapshot start \
      "$(native_path "$scratch/window.png")" do=install </dev/null &
    window=$!
    run "$command" --game "$arg"
    wait "$window"; window_code=$?
    case "$code:$out" in
      0:'{"ok":true'* | 1:*"$lock_message"*) check "window race round $round: $command answers" 0 "" ;;
      *) check "window race round $round: $command answers" 1 "code $code: $out" ;;
    esac
    case "$window_code" in
      0 | 2 | 137) check "window race round $round: the window's job ends" 0 "" ;;
      *) check "window race round $round: the window's job ends" 1 "code $window_code: $(head -c 1000 "$scratch/window-err")" ;;
    esac
    if [ -e "$game/System/d3d9.dll" ]; then
      run --verify --game "$arg"; expect "window race round $round: verify" 0 '{"ok":true'
    fi
  done
  run --uninstall --game "$arg"; expect "window race: the uninstall finishes" 0 '{"ok":true'
  [ "$before" = "$(listing "$game")" ]; check "window race: game as before" $? "$(diff <(echo "$before") <(listing "$game"))"

  # The window's install and removal and the command line's install and uninstall, all four
  # started together: each ends or meets the lock, and what the window looks at before its job
  # (its status, the removal's plan, which list and read the backup folder) never makes a removal
  # fail. Once one more uninstall has run, the game is as it was.
  window_said() {  # window_said <picture>: the words of the window's message view, no blanks
    tr -d '\r' <"$1.txt" 2>/dev/null | sed -n '/^ MESSAGE $/,/^\[ CLOSE \]$/p' | tr -d ' \t\n'
  }
  lock_words=$(printf '%s' "$lock_message" | tr -d ' ')
  # Two rounds: on a game without the spindle, and on one with it.
  for round in 1 2; do
    [ $((round % 2)) -eq 0 ] && run --install --game "$arg"
    rm -f "$scratch"/window-*.png*
    for job in install remove; do
      BRISCA_SPINDLE_DATA=$(native_path "$scratch/user") BRISCA_SPINDLE_GAME="$arg" \
        run_started "$emulator" /dev/null "$scratch/window-$job-err" "$program" --snapshot start \
        "$(native_path "$scratch/window-$job.png")" do=$job message </dev/null &
    done
    declare -A started=()
    for command in install uninstall; do
      BRISCA_SPINDLE_DATA=$(native_path "$scratch/user") run_started "$emulator" "$scratch/$command.out" \
        "$scratch/$command.err" "$program" --$command --game "$arg" </dev/null &
      started[$command]=$!
    done
    for command in install uninstall; do
      wait "${started[$command]}"; code=$?
      out=$(cat "$scratch/$command.out"); code=$(code_after_wine "$code" "$out")
      case "$code:$out" in
        0:'{"ok":true'* | 1:*"$lock_message"*) check "four at once round $round: --$command answers" 0 "" ;;
        *) check "four at once round $round: --$command answers" 1 "code $code: $out" ;;
      esac
    done
    wait
    for job in install remove; do
      said=$(window_said "$scratch/window-$job.png")
      case "$said" in
        *Uninstall:* | *"isinthegame"* | *"$lock_words"*) check "four at once round $round: the window's $job" 0 "" ;;
        *) check "four at once round $round: the window's $job" 1 "$said $(head -c 500 "$scratch/window-$job-err")" ;;
      esac
    done
    if [ -e "$game/System/d3d9.dll" ] || [ -e "$game/System/BriscaSpindle/install.ini" ]; then
      run --verify --game "$arg"; expect "four at once round $round: verify" 0 '{"ok":true'
    fi
    run --uninstall --game "$arg"; expect "four at once round $round: the uninstall finishes" 0 '{"ok":true'
    [ "$before" = "$(listing "$game")" ]
    check "four at once round $round: game as before" $? "$(diff <(echo "$before") <(listing "$game"))"
  done
fi

finish
