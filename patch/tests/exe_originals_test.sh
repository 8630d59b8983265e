#!/usr/bin/env bash
# Every original comes back, also when the user or another program gets in the way: a lost
# manifest, a kind written in other letter case, a folder where a DLL was, a swapped backup,
# manifests in text forms the tool never writes, the game folder under other spellings (drive-
# relative ones under Wine), a lock file that was there before, a marker that is not the older
# tool's, a read-only original. Each row runs the commands in sequence and ends with the game
# byte for byte as before (or with the stated refusal), and nothing outside the game changes.
# Usage: exe_originals_test.sh <emulator or ""> <program> <scratch folder>
set -u
emulator=$1 program=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch/user"
. "$(dirname "$0")/exe_test_lib.sh"

# A folder beside the game stands for everything else on the drive; under Wine also the drive
# roots, where a path joined onto a bare drive would have landed.
beside="$scratch/beside"; mkdir -p "$beside"; printf 'not the game' >"$beside/file.dll"
outside() { listing "$beside"; ls -d /System "${WINEPREFIX:-/nonexistent}/drive_c/System" 2>/dev/null; }
outside_before=$(outside)

fresh() {  # fresh <name>: a new game in $game, its Windows path in $arg, its listing in $before
  game="$scratch/$1"; make_game "$game"; arg=$(native_path "$game")
  printf "the game's d3d9" >"$game/System/d3d9.dll"
  before=$(listing "$game")
}
as_before() {  # as_before <name>: the game as before its install, nothing outside changed
  [ "$before" = "$(listing "$game")" ]; check "$1: game as before" $? "$(diff <(echo "$before") <(listing "$game"))"
  [ "$outside_before" = "$(outside)" ]; check "$1: nothing outside changed" $? "$(outside)"
}
manifest() { printf '%s' "$game/System/BriscaSpindle/install.ini"; }

# A lost manifest: the status and the removal say what is there, the next install takes the
# backups as the originals, and the removal then gives the game back.
fresh "Lost Manifest"
run --install --game "$arg"; expect "lost manifest: install" 0 '{"ok":true'
rm "$(manifest)"
installed=$(listing "$game")
run --status --game "$arg"
expect "lost manifest: status" 0 '"notes":["No install manifest was found in ' "but the spindle's files are in this game (System\\\\d3d9.dll, System\\\\dinput8.dll, System\\\\dsound.dll, System\\\\dsoal-aldrv.dll)" '(d3d9.dll, dsound.dll)'
run --uninstall --game "$arg"
expect "lost manifest: uninstall refuses" 1 '"error":"No install manifest was found in '
[ "$installed" = "$(listing "$game")" ]; check "lost manifest: refusal changes nothing" $? "$(diff <(echo "$installed") <(listing "$game"))"
run --install --game "$arg"; expect "lost manifest: install again" 0 '{"ok":true'
run --uninstall --game "$arg"
expect "lost manifest: uninstall" 0 '"System\\d3d9.dll: the file that was there before is back"' '"System\\dsound.dll: the file that was there before is back"'
as_before "lost manifest"

# The format's kinds in another letter case.
fresh "Kind Case"
run --install --game "$arg"
sed -i 's/=replaced,/=Replaced,/; s/=created,/=CREATED,/' "$(manifest)"
run --uninstall --game "$arg"; expect "kind case: uninstall" 0 '{"ok":true'
as_before "kind case"

# A folder where a DLL was: the removal keeps the manifest with that entry and its backup,
# fails naming it, and finishes once the folder is gone.
fresh "Folder Game"
run --install --game "$arg"
rm "$game/System/dsound.dll"; mkdir "$game/System/dsound.dll"
run --uninstall --game "$arg"
expect "folder: uninstall refuses" 1 '"error":"The spindle was not removed completely.' 'System\\dsound.dll: a folder stands in its place'
grep -q 'dsound.dll=replaced' "$(manifest)"; check "folder: manifest keeps the entry" $? "$(cat "$(manifest)")"
grep -q 'd3d9.dll' "$(manifest)"; [ $? -ne 0 ]; check "folder: manifest keeps only that entry" $? "$(cat "$(manifest)")"
[ -f "$game/System/BriscaSpindle/backup/dsound.dll" ]; check "folder: backup kept" $? ""
rmdir "$game/System/dsound.dll"
run --uninstall --game "$arg"; expect "folder: uninstall finishes" 0 '{"ok":true'
as_before "folder"

# A swapped backup is never written into the game.
fresh "Swapped Backup"
run --install --game "$arg"
printf 'somebody else' >"$game/System/BriscaSpindle/backup/dsound.dll"
run --verify --game "$arg"; expect "swapped: verify" 1 '"System\\dsound.dll: ok, BACKUP CHANGED (not the original the install kept)"'
run --uninstall --game "$arg"; expect "swapped: uninstall refuses" 1 'its backup' 'is not the original the install kept'
[ "$(cat "$game/System/dsound.dll")" != 'somebody else' ]; check "swapped: not written into the game" $? ""
printf "the game's own dsound.dll" >"$game/System/dsound.dll"; rm "$game/System/BriscaSpindle/backup/dsound.dll"
run --uninstall --game "$arg"; expect "swapped: uninstall finishes" 0 '{"ok":true'
as_before "swapped"

# Manifests in text forms the tool never writes are named as such, and nothing is deleted.
fresh "Text Forms"
run --install --game "$arg"
cp "$(manifest)" "$scratch/kept.ini"
installed=$(listing "$game")
tr -d '\n' <"$scratch/kept.ini" >"$(manifest)"
run --uninstall --game "$arg"; expect "CR alone" 1 'its lines end in CR alone' '--status shows what is in the game'
{ printf '\376\377'; iconv -f UTF-8 -t UTF-16BE <"$scratch/kept.ini"; } >"$(manifest)"
run --verify --game "$arg"; expect "UTF-16BE" 1 'it is UTF-16 big-endian text'
cp "$scratch/kept.ini" "$(manifest)"
[ "$installed" = "$(listing "$game")" ]; check "text forms: nothing deleted" $? "$(diff <(echo "$installed") <(listing "$game"))"
run --uninstall --game "$arg"; expect "text forms: uninstall" 0 '{"ok":true'
as_before "text forms"

# Other spellings of the game folder: one install, one entry per file.
fresh "Spelling Game"
spellings=("$arg/System/" "$arg/Data/../System")
if [ -n "$emulator" ]; then spellings+=("$arg\\System." "$arg\\SYSTEM" "$arg. "); fi
mkdir -p "$game/Data"; before=$(listing "$game")
for spelling in "${spellings[@]}"; do
  run --install --game "$arg"
  run --install --game "$spelling"; expect "spelling $spelling: install" 0 '{"ok":true'
  [ "$(sed -n '/^\[files\]/,/^\[dirs\]/p' "$(manifest)" | grep -c '\.dll=')" = 4 ]
  check "spelling $spelling: four entries" $? "$(cat "$(manifest)")"
  run --verify --game "$arg"; expect "spelling $spelling: verify" 0 '{"ok":true'
  run --uninstall --game "$spelling"; expect "spelling $spelling: uninstall" 0 '{"ok":true'
  as_before "spelling $spelling"
done

# A game path relative to the current folder (under Wine drive-relative: "Z:" and "Z:System"
# with the game as Z:'s current folder) is one absolute game folder.
fresh "Relative Game"
if [ -n "$emulator" ]; then relative_install="Z:" relative_uninstall="Z:System"; else relative_install="." relative_uninstall="System"; fi
run_in() {  # run_in <folder> <arguments...>: `run` with that folder as the current one
  local folder=$1; shift
  (cd "$folder" && run "$@"; echo "$code" >"$scratch/code")
  code=$(cat "$scratch/code"); out=$(cat "$scratch/out"; printf x); out=${out%x}
}
run_in "$game" --install --game "$relative_install"; expect "relative: install" 0 '{"ok":true'
[ -f "$(manifest)" ]; check "relative: the manifest is in the game" $? "$(ls "$game/System")"
run_in "$game" --uninstall --game "$relative_uninstall"; expect "relative: uninstall" 0 '{"ok":true'
as_before "relative"

# A lock file that was there before (read-only even) is somebody's: it stays.
fresh "Lock Game"
printf 'not a lock of ours' >"$game/System/BriscaSpindle.lock"; chmod a-w "$game/System/BriscaSpindle.lock"
before=$(listing "$game")
run --install --game "$arg"; expect "lock: install" 0 '{"ok":true'
run --uninstall --game "$arg"; expect "lock: uninstall" 0 '{"ok":true'
as_before "lock"

# A file at the older tool's marker place with other text is no trace: nothing is undone or
# deleted, and the file is named.
fresh "Marker Game"
mkdir -p "$game/Data/StaticMeshes"
printf 'my loose package' >"$game/Data/StaticMeshes/Ingredients_Obj.usx"
printf 'my own notes' >"$game/System/scct-torvel.txt"
before=$(listing "$game")
run --install --game "$arg"; expect "marker: install refuses" 1 'scct-torvel.txt is not the marker SCCT Lanthorn writes for this game'
as_before "marker"

# A read-only original comes back read-only.
fresh "Read-only Game"
chmod a-w "$game/System/dsound.dll"
before=$(listing "$game")
run --install --game "$arg"; expect "read-only: install" 0 '{"ok":true'
run --uninstall --game "$arg"; expect "read-only: uninstall" 0 '{"ok":true'
as_before "read-only"
[ "$(stat -c %a "$game/System/dsound.dll" | grep -c '[2367]')" = 0 ]; check "read-only: still read-only" $? "$(stat -c %a "$game/System/dsound.dll")"

finish
