#!/usr/bin/env bash
# Every original comes back, also when the user or another program gets in the way: a lost
# manifest, a kind written in other letter case, a folder where a DLL was, a swapped backup,
# manifests in text forms the tool never writes, the game folder under other spellings (drive-
# relative ones under Wine), a lock file that was there before, a marker that is not the older
# tool's, a read-only original, a game folder read-only throughout. Each row runs the commands in
# sequence and ends with the game byte for byte as before (or with the stated refusal), and
# nothing outside the game changes.
# Usage: exe_originals_test.sh <emulator or ""> <program> <file-holding program or none> <scratch folder>
# [<k>/<n>]; the file-holding program (bs_hold_file) only under Wine; with the last argument only
# the rows of part k of the n parts in the table at the end, else all of them.
set -u
emulator=$1 program=$2 hold_file=$3 scratch=$4 part=${5:-}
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
lost_manifest() {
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
}

# The format's kinds in another letter case.
kind_case() {
fresh "Kind Case"
run --install --game "$arg"
sed -i 's/=replaced,/=Replaced,/; s/=created,/=CREATED,/' "$(manifest)"
run --uninstall --game "$arg"; expect "kind case: uninstall" 0 '{"ok":true'
as_before "kind case"
}

# A folder where a DLL was: the removal keeps the manifest with that entry and its backup,
# fails naming it, and finishes once the folder is gone.
folder_game() {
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
}

# A backup the player changed (a newer DSOAL dropped into the backup folder) is the player's: the
# status says what the removal does with it, the removal puts it at its place in the game in place
# of the spindle's file and ends, and nothing of the tool's is left.
swapped_backup() {
fresh "Swapped Backup"
run --install --game "$arg"
printf 'a newer dsound' >"$game/System/BriscaSpindle/backup/dsound.dll"
run --verify --game "$arg"; expect "swapped: verify" 1 '"System\\dsound.dll: ok, BACKUP CHANGED (not the original the install kept)"'
run --status --game "$arg"
expect "swapped: status" 0 '"spindle_backups_changed":["System\\dsound.dll"]' 'a removal (run --uninstall) puts it at its place in the game'
run --uninstall --game "$arg"; expect "swapped: uninstall ends" 0 'it is yours, so it was put at its place in the game'
[ "$(cat "$game/System/dsound.dll")" = 'a newer dsound' ] && [ ! -e "$game/System/BriscaSpindle" ]
check "swapped: the player's file at its place, nothing of the tool left" $? "$(ls -R "$game/System")"
run --uninstall --game "$arg"; expect "swapped: nothing left to do" 0 '"nothing was installed by this tool"'
printf "the game's own dsound.dll" >"$game/System/dsound.dll"
as_before "swapped"
}

# The player's wrapper taken from the backup folder (a virus scanner's quarantine): --status names
# the lost backup and what the removal does; the removal takes the spindle's file out, says the file
# that was there before was lost before it ran and what brings it back, and ends. Doing that gives
# the game back.
quarantined() {
fresh "Quarantined"
run --install --game "$arg"
rm "$game/System/BriscaSpindle/backup/d3d9.dll"
run --status --game "$arg"
expect "quarantined: status" 0 '"spindle":"installed"' '"spindle_backups_lost":["System\\d3d9.dll"]' \
  "takes out the spindle's file but cannot put back what was there before"
run --uninstall --game "$arg"
expect "quarantined: uninstall ends" 0 'was gone before this run' 'install that program again' \
  '"System\\dsound.dll: the file that was there before is back"'
[ ! -e "$game/System/d3d9.dll" ] && [ ! -e "$game/System/BriscaSpindle" ]
check "quarantined: the spindle's file and the tool's folder gone" $? "$(ls -R "$game/System")"
run --uninstall --game "$arg"; expect "quarantined: nothing left to do" 0 '"nothing was installed by this tool"'
printf "the game's d3d9" >"$game/System/d3d9.dll"  # the program it came from, installed again
as_before "quarantined"
}

# Manifests in text forms the tool never writes are named as such, and nothing is deleted.
text_forms() {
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
}

# Other spellings of the game folder: one install, one entry per file.
other_spellings() {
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
}

# A game path relative to the current folder (under Wine drive-relative: "Q:" and "Q:System"
# with the game as the current folder of its drive) is one absolute game folder.
relative_game() {
fresh "Relative Game"
if [ -n "$emulator" ]; then
  drive=$(native_path "$game"); relative_install=${drive:0:2} relative_uninstall="${drive:0:2}System"
else
  relative_install="." relative_uninstall="System"
fi
run_in() {  # run_in <folder> <arguments...>: `run` with that folder as the current one
  local folder=$1; shift
  (cd "$folder" && run "$@"; echo "$code" >"$scratch/code")
  code=$(cat "$scratch/code"); out=$(cat "$scratch/out"; printf x); out=${out%x}
}
run_in "$game" --install --game "$relative_install"; expect "relative: install" 0 '{"ok":true'
[ -f "$(manifest)" ]; check "relative: the manifest is in the game" $? "$(ls "$game/System")"
run_in "$game" --uninstall --game "$relative_uninstall"; expect "relative: uninstall" 0 '{"ok":true'
as_before "relative"
}

# A lock file that was there before (read-only even) is somebody's: it stays.
lock_game() {
fresh "Lock Game"
printf 'not a lock of ours' >"$game/System/BriscaSpindle.lock"; chmod a-w "$game/System/BriscaSpindle.lock"
before=$(listing "$game")
run --install --game "$arg"; expect "lock: install" 0 '{"ok":true'
run --uninstall --game "$arg"; expect "lock: uninstall" 0 '{"ok":true'
as_before "lock"
}

# A file at the older tool's marker place with other text is no trace: nothing is undone or
# deleted, and the file is named.
marker_game() {
fresh "Marker Game"
mkdir -p "$game/Data/StaticMeshes"
printf 'my loose package' >"$game/Data/StaticMeshes/Ingredients_Obj.usx"
printf 'my own notes' >"$game/System/scct-torvel.txt"
before=$(listing "$game")
run --install --game "$arg"; expect "marker: install refuses" 1 'scct-torvel.txt is not the marker SCCT Lanthorn writes for this game'
as_before "marker"
}

# A read-only original comes back read-only.
read_only() {
fresh "Read-only Game"
chmod a-w "$game/System/dsound.dll"
before=$(listing "$game")
run --install --game "$arg"; expect "read-only: install" 0 '{"ok":true'
run --uninstall --game "$arg"; expect "read-only: uninstall" 0 '{"ok":true'
as_before "read-only"
[ "$(stat -c %a "$game/System/dsound.dll" | grep -c '[2367]')" = 0 ]; check "read-only: still read-only" $? "$(stat -c %a "$game/System/dsound.dll")"
}

# Explorer's Read-only box on the whole game folder marks every file below it (and under Wine,
# where it is the Unix permissions, the folders too): an install over it (whose content step takes
# the listed content out, nothing being chosen) and the removal each end in one run, and what
# stays keeps its flag (natively the folders too; Wine keeps no flag on a folder, so the tool
# leaves them cleared there).
read_only_folder() {
fresh "Read-only Folder Game"
run --install --game "$arg"; expect "read-only folder: install" 0 '{"ok":true'
content="$game/System/BriscaSpindle/content/Data/StaticMeshes"
list_built_content "$game"
printf '[Display]\r\n' >"$game/System/BriscaSpindle/BriscaSpindle.ini"
chmod -R a-w "$game"
run --install --game "$arg"
expect "read-only folder: install over it" 0 '{"ok":true' '"no content file is installed now"'
[ ! -e "$content/Ingredients_Obj.usx" ]; check "read-only folder: the content replaced by none" $? "$(ls -l "$content")"
run --uninstall --game "$arg"
expect "read-only folder: uninstall" 0 '{"ok":true' '"settings removed"'
as_before "read-only folder"
[ -z "$(find "$game" -type f -perm /222)" ]; check "read-only folder: files still read-only" $? "$(find "$game" -type f -perm /222)"
if [ -z "$emulator" ]; then
  [ -z "$(find "$game" -type d -perm /222)" ]; check "read-only folder: folders still read-only" $? "$(find "$game" -type d -perm /222)"
fi
chmod -R u+w "$game"
}

# The user's files in the tool's folders, some of a kind a build writes (a texture pack, a
# crosshair, a package beside the built ones, a Double Agent copy), one directly in the tool folder,
# and a package at an entry's path that no record of the tool's names (nothing says who wrote it):
# the status and the removal name them with the step and keep them; the files moved out, the
# removal leaves the game as it was.
users_files() {
fresh "Users Files Game"
container_with "$game" 'Data\Textures\ESam_TEX.utx'; before=$(listing "$game")
run --install --game "$arg"; expect "user's files: install" 0 '{"ok":true'
tool="$game/System/BriscaSpindle"
mine=("content/Textures/MyTexturePack.utx" "content/my-crosshair.dds" "content/Data/Textures/mine.utx"
      "content/SCDA/Textures/sc4_Sam.utx" "my-notes.txt")
for file in "${mine[@]}"; do mkdir -p "$(dirname "$tool/$file")"; printf 'mine' >"$tool/$file"; done
printf 'built, not listed' >"$tool/content/Data/Textures/ESam_TEX.utx"
unrecorded='System\\BriscaSpindle\\content\\Data\\Textures\\ESam_TEX.utx'
named='System\\BriscaSpindle\\content\\Data\\Textures\\mine.utx, System\\BriscaSpindle\\content\\SCDA\\Textures\\sc4_Sam.utx, System\\BriscaSpindle\\content\\Textures\\MyTexturePack.utx, System\\BriscaSpindle\\content\\my-crosshair.dds, System\\BriscaSpindle\\my-notes.txt'
# The package at an entry's path may be a build's whose record was lost: no record says who wrote it.
said_unrecorded="No record says who wrote these files in System\\\\BriscaSpindle\\\\content: $unrecorded."
run --status --game "$arg"; expect "user's files: status" 0 "(they are yours, or another program's): $named." "$said_unrecorded"
run --uninstall --game "$arg"
expect "user's files: uninstall" 0 '{"ok":true' "$said_unrecorded" \
  "(they are yours, or another program's): $named. If you want System\\\\BriscaSpindle gone, move them out of it, then run --uninstall again."
[ "$(cat "$tool/content/Data/Textures/ESam_TEX.utx")" = 'built, not listed' ]; check "user's files: the unlisted package kept" $? ""
for file in "${mine[@]}"; do [ "$(cat "$tool/$file")" = mine ]; check "user's files: $file kept" $? ""; done
mkdir -p "$scratch/kept"; mv "$tool/content" "$tool/my-notes.txt" "$scratch/kept/"
run --uninstall --game "$arg"; expect "user's files: uninstall again" 0 '{"ok":true,"notes":["nothing was installed by this tool"]}'
as_before "user's files"
}

long_game() {  # long_game <length>: a game whose path as the program sees it has that many characters
  local base="$scratch/long$1" pad
  mkdir -p "$base"
  pad=$(( $1 - $(native_path "$base" | wc -c) - 1 ))
  game="$base/$(head -c "$pad" /dev/zero | tr '\0' g)"; make_game "$game"; arg=$arg_prefix$(native_path "$game")
  printf "the game's d3d9" >"$game/System/d3d9.dll"
  before=$(listing "$game")
}

# A game folder whose path leaves no room for the longest path an install writes (the temporary
# file of a backup of the plugin, 60 characters below the game folder) is refused before anything
# is written, however it is spelled; one at the limit installs, and the verification and the
# removal, which hold the manifest to the same limit, agree with it.
long_paths() {
prefixes=("")
if [ -n "$emulator" ]; then prefixes+=('\\?\'); fi
for arg_prefix in "${prefixes[@]}"; do
  long_game 199
  [ "${#arg}" = $((199 + ${#arg_prefix})) ]; check "long path: length" $? "${#arg}: $arg"
  run --install --game "$arg"; expect "long path at the limit$arg_prefix: install" 0 '{"ok":true'
  run --verify --game "$arg"; expect "long path at the limit$arg_prefix: verify" 0 '{"ok":true'
  run --uninstall --game "$arg"; expect "long path at the limit$arg_prefix: uninstall" 0 '{"ok":true'
  as_before "long path at the limit$arg_prefix"
  for length in 200 232 238; do
    long_game "$length"
    run --install --game "$arg"
    expect "long path $length$arg_prefix: install refuses" 1 'is too long for the spindle: the install would write ' \
      'BriscaSpindle.bs00000000.bs-tmp, which has '"$((length + 60))"' characters, and Windows allows no more than 259' \
      'Move the game to a folder whose path has at most 182 characters (this one has '"$length"'), then install again.'
    run --verify --game "$arg"; expect "long path $length$arg_prefix: not installed" 1 'not installed (no install manifest)'
    as_before "long path $length$arg_prefix"
  done
done
}

# A game moved to a longer path after the install: its files no longer fit in a path Windows can
# open, so the uninstall changes nothing, keeps the manifest and the settings, and says to move
# the game; moved back, it finishes.
moved_game() {
arg_prefix=""
long_game 199
run --install --game "$arg"; expect "moved game: install" 0 '{"ok":true'
printf '[Display]\r\nWidth=1600\r\n' >"$game/System/BriscaSpindle/BriscaSpindle.ini"
installed=$(listing "$game")
moved="$scratch/long199$(head -c 41 /dev/zero | tr '\0' m)"
mv "$scratch/long199" "$moved"; game_moved="$moved/${game#"$scratch/long199/"}"
run --uninstall --game "$(native_path "$game_moved")"
expect "moved game: uninstall refuses" 1 '"ok":false' 'the game was moved to a longer path since the install. Nothing was changed' \
  'Move the game to a folder whose path has at most ' 'characters (this one has ' '), then uninstall again.'
[ "$installed" = "$(listing "$game_moved")" ]; check "moved game: nothing changed" $? "$(diff <(echo "$installed") <(listing "$game_moved"))"
mv "$moved" "$scratch/long199"
rm "$game/System/BriscaSpindle/BriscaSpindle.ini"
run --uninstall --game "$arg"; expect "moved game: uninstall after the move back" 0 '{"ok":true'
as_before "moved game"
}

# Files of the user's under the old temporary names beside the targets stay as they are, and a
# write probe killed before it deleted its test file left it behind, in System and in the tool
# folder: the next probe (before the removal) recognises it by its name and removes it.
temp_names() {
dead=4294967292  # a process id that no process has
fresh "Temp Names"
printf "the user's own d3d9 file" >"$game/System/d3d9.bs-tmp"
printf "the user's own dsound file" >"$game/System/dsound.bs-tmp"
before=$(listing "$game")
run --install --game "$arg"; expect "temp names: install" 0 '{"ok":true'
[ "$(cat "$game/System/d3d9.bs-tmp")" = "the user's own d3d9 file" ]; check "temp names: d3d9.bs-tmp kept" $? ""
[ "$(cat "$game/System/dsound.bs-tmp")" = "the user's own dsound file" ]; check "temp names: dsound.bs-tmp kept" $? ""
: >"$game/System/bs-write-test-$dead.tmp"
: >"$game/System/BriscaSpindle/bs-write-test-$dead.tmp"
run --uninstall --game "$arg"; expect "temp names: uninstall" 0 '{"ok":true'
as_before "temp names"
}

literal_paths() {
if [ -n "$emulator" ]; then
  # A literal path names exactly the folder it spells: one whose name ends in a dot or a blank,
  # beside a game folder without them, is that folder and never its sibling.
  for name in "Dotted." "Blank "; do
    fresh "${name%[. ]}"
    sibling=$game sibling_before=$before
    game="$scratch/$name"; make_game "$game"; printf "the game's d3d9" >"$game/System/d3d9.dll"
    before=$(listing "$game") arg='\\?\'$(native_path "$game")
    run --install --game "$arg"; expect "literal '$name': install" 0 '{"ok":true'
    [ -f "$game/System/BriscaSpindle/install.ini" ]; check "literal '$name': installed there" $? "$(ls "$game/System")"
    [ "$sibling_before" = "$(listing "$sibling")" ]; check "literal '$name': sibling untouched" $? "$(listing "$sibling")"
    run --verify --game "$arg"; expect "literal '$name': verify" 0 '{"ok":true'
    run --uninstall --game "$arg"; expect "literal '$name': uninstall" 0 '{"ok":true'
    as_before "literal '$name'"
  done
  # A literal path to a folder that is no game, beside one that is, finds nothing.
  fresh "Lone"
  mkdir -p "$scratch/Lone./System"
  run --install --game '\\?\'"$(native_path "$scratch/Lone.")"
  expect "literal lone: refused" 1 'No Splinter Cell Chaos Theory was found in \\\\?\\'
  as_before "literal lone"
  [ -z "$(ls -A "$scratch/Lone./System")" ]; check "literal lone: nothing written" $? "$(ls -A "$scratch/Lone./System")"

  # A drive's root is never a game folder, however it is spelled.
  letter=""
  for l in r s t u v w x y; do if [ ! -e "$WINEPREFIX/dosdevices/$l:" ]; then letter=$l; break; fi; done
  if [ -n "$letter" ]; then
    drive="$scratch/drive"; make_game "$drive"; drive_before=$(listing "$drive")
    ln -s "$drive" "$WINEPREFIX/dosdevices/$letter:"
    trap 'rm -f "$WINEPREFIX/dosdevices/$letter:"' EXIT
    L=${letter^^}
    for spelling in "$L:\\" "$L:\\System" "\\\\?\\$L:\\" "\\\\?\\$L:\\System" "\\\\?\\$L:" "\\\\.\\$L:\\" "\\\\.\\$L:\\System" "//?/$L:/System"; do
      run --install --game "$spelling"; expect "drive root $spelling: refused" 1 'No Splinter Cell Chaos Theory was found in '
      run --uninstall --game "$spelling"; expect "drive root $spelling: no removal" 1 'No Splinter Cell Chaos Theory was found in '
      [ "$drive_before" = "$(listing "$drive")" ]; check "drive root $spelling: nothing written" $? "$(listing "$drive")"
    done
    rm -f "$WINEPREFIX/dosdevices/$letter:"; trap - EXIT
  else
    check "a free drive letter" 1 "$(ls "$WINEPREFIX/dosdevices")"
  fi
fi
}

held_files() {
if [ "$hold_file" != none ]; then
  # Another program holds the original System\dsound.dll as a loaded DLL is held: the install
  # fails with "access denied" and leaves the game as it was, without a backup or a manifest; the
  # removal finds nothing of the tool's. Once the program lets go, install and removal work.
  fresh "Held Game"
  rm -f "$scratch/held.ready" "$scratch/held.release"
  run_started "$emulator" /dev/null "$scratch/held.err" "$hold_file" "$(native_path "$game/System/dsound.dll")" \
    "$(native_path "$scratch/held.ready")" "$(native_path "$scratch/held.release")" </dev/null &
  held_by=$!
  for _ in $(seq 300); do [ -e "$scratch/held.ready" ] && break; sleep 0.1; done
  [ -e "$scratch/held.ready" ]; check "held: the file is held" $? ""
  run --install --game "$arg"
  expect "held: install fails" 1 '"error":"The file could not be put in place: ' 'dsound.dll: access denied.'
  as_before "held: install"
  run --uninstall --game "$arg"; expect "held: uninstall" 0 '"notes":["nothing was installed by this tool"'
  as_before "held: uninstall"
  : >"$scratch/held.release"; wait "$held_by"
  run --install --game "$arg"; expect "held, let go: install" 0 '{"ok":true'
  run --uninstall --game "$arg"; expect "held, let go: uninstall" 0 '{"ok":true'
  as_before "held, let go"

  # Another program reads a content file and lets others delete it: deleted, it stays with its
  # folder until closed. The uninstall is not ok while it does and keeps the manifest; the one
  # after the program let go removes the folder and finishes.
  fresh "Delete Shared"
  run --install --game "$arg"; expect "delete shared: install" 0 '{"ok":true'
  content="$game/System/BriscaSpindle/content/Data/StaticMeshes"
  list_built_content "$game"
  rm -f "$scratch/held.ready" "$scratch/held.release"
  run_started "$emulator" /dev/null "$scratch/held.err" "$hold_file" "$(native_path "$content/Ingredients_Obj.usx")" \
    "$(native_path "$scratch/held.ready")" "$(native_path "$scratch/held.release")" delete </dev/null &
  held_by=$!
  for _ in $(seq 300); do [ -e "$scratch/held.ready" ] && break; sleep 0.1; done
  [ -e "$scratch/held.ready" ]; check "delete shared: the file is held" $? ""
  run --uninstall --game "$arg"
  expect "delete shared: uninstall not ok" 1 '"ok":false' 'Ingredients_Obj.usx could not be removed: the file is in use by another program'
  [ -f "$(manifest)" ]; check "delete shared: manifest kept" $? ""
  : >"$scratch/held.release"; wait "$held_by"
  run --uninstall --game "$arg"; expect "delete shared, let go: uninstall" 0 '{"ok":true'
  [ ! -e "$game/System/BriscaSpindle" ]; check "delete shared: no folder left" $? "$(find "$game/System/BriscaSpindle")"
  as_before "delete shared"

  # The selection file that another program holds without letting anyone read it, and one that
  # is a link to an endless device: neither is taken for an empty selection (which would remove
  # the content built before); the install stops naming the file, and nothing changes.
  fresh "Held Selection"
  run --install --game "$arg"; expect "held selection: install" 0 '{"ok":true'
  selection="$game/System/BriscaSpindle/launcher.ini"
  printf '[content]\r\n' >"$selection"
  rm -f "$scratch/held.ready" "$scratch/held.release"
  run_started "$emulator" /dev/null "$scratch/held.err" "$hold_file" "$(native_path "$selection")" \
    "$(native_path "$scratch/held.ready")" "$(native_path "$scratch/held.release")" exclusive </dev/null &
  held_by=$!
  for _ in $(seq 300); do [ -e "$scratch/held.ready" ] && break; sleep 0.1; done
  [ -e "$scratch/held.ready" ]; check "held selection: the file is held" $? ""
  installed=$(listing "$game")
  run --install --game "$arg"
  expect "held selection: install stops" 1 '"error":"' 'launcher.ini could not be read (' 'Nothing was changed;'
  : >"$scratch/held.release"; wait "$held_by"
  [ "$installed" = "$(listing "$game")" ]; check "held selection: nothing changed" $? "$(diff <(echo "$installed") <(listing "$game"))"
  rm "$selection"; ln -s /dev/zero "$selection"
  run --install --game "$arg"
  expect "device selection: install stops" 1 '"error":"' 'launcher.ini ' 'Nothing was changed;'
  rm "$selection"
  run --uninstall --game "$arg"; expect "held selection: uninstall" 0 '{"ok":true'
  as_before "held selection"
fi
}

# Whose backups these are is told by the game's own program and container, never by the
# spindle's DLLs alone, with the times and identities the system itself gives.
whose_record() {
kept="$scratch/kept"; mkdir -p "$kept"
dlls="d3d9.dll dinput8.dll dsound.dll dsoal-aldrv.dll"
# Game A's spindle, its tool folder and its four DLLs, copied into game B with their times (B
# installed from its store on another day): every command says nothing proves the record B's, and
# the step for a copied spindle ends with A's files kept outside and B as it was once the store's
# repair puts back B's own d3d9.dll and dsound.dll, which the copy overwrote and a reply names.
fresh "Game A"; a=$game a_arg=$arg
touch -d '3 days ago' "$a/System/splintercell3.exe" "$a/System/dynamic-pc.umd"
printf "A's d3d9 wrapper" >"$a/System/d3d9.dll"
run --install --game "$a_arg"; expect "spindle copied: install A" 0 '{"ok":true'
a_installed=$(listing "$a")
fresh "Game B"
cp -pr "$a/System/BriscaSpindle" "$game/System/"
for dll in $dlls; do cp -p "$a/System/$dll" "$game/System/$dll"; done
copied=$(listing "$game")
run --status --game "$arg"; expect "spindle copied: status" 0 "is not proven to be this game's record"
run --verify --game "$arg"; expect "spindle copied: verify" 1 "backup kept (not proven to be this game's original)"
run --install --game "$arg"; expect "spindle copied: install refuses" 1 'If only the spindle was copied into this game'
[ "$copied" = "$(listing "$game")" ]; check "spindle copied: refusal changes nothing" $? "$(diff <(echo "$copied") <(listing "$game"))"
run --uninstall --game "$arg"
expect "spindle copied: uninstall asks" 1 'If this game folder was moved or copied whole' 'If only the spindle was copied into this game'
mv "$game/System/BriscaSpindle/backup/d3d9.dll" "$game/System/BriscaSpindle/backup/dsound.dll" "$kept/"
run --uninstall --game "$arg"
expect "spindle copied: uninstall" 0 '{"ok":true' 'System\\d3d9.dll removed; the install manifest is not this game'"'"'s' 'Verify integrity of game files'
case "$out" in *"was there before"*) check "spindle copied: nothing called the game's" 1 "$out" ;; esac
[ "$(cat "$kept/d3d9.dll")" = "A's d3d9 wrapper" ]; check "spindle copied: A's d3d9.dll kept" $? ""
printf "the game's d3d9" >"$game/System/d3d9.dll"; printf "the game's own dsound.dll" >"$game/System/dsound.dll"
as_before "spindle copied"
[ "$a_installed" = "$(listing "$a")" ]; check "spindle copied: A as it was" $? "$(diff <(echo "$a_installed") <(listing "$a"))"

# A whole game copied to another drive (times kept, identities new), the first one deleted: itself.
fresh "Whole Copy"
run --install --game "$arg"; expect "whole copy: install" 0 '{"ok":true'
mkdir -p "$scratch/Other Drive"; cp -a "$game" "$scratch/Other Drive/"; rm -rf "$game"
game="$scratch/Other Drive/Whole Copy"; arg=$(native_path "$game")
run --verify --game "$arg"; expect "whole copy: verify" 0 '{"ok":true'
run --uninstall --game "$arg"; expect "whole copy: uninstall" 0 '"System\\d3d9.dll: the file that was there before is back"'
as_before "whole copy"

# A whole game copied while the first one stands with its install: the times prove nothing, the
# removal asks once; copying the backups back, as it says for a whole copy, ends, and no reply
# says the tool folder came from another game folder.
fresh "Copied Beside"; first=$game
run --install --game "$arg"; expect "copied beside: install" 0 '{"ok":true'
first_installed=$(listing "$first")
cp -a "$game" "$scratch/Copied Beside Copy"
game="$scratch/Copied Beside Copy"; arg=$(native_path "$game")
run --status --game "$arg"; expect "copied beside: status" 0 "which still stands there with the spindle installed"
run --uninstall --game "$arg"
expect "copied beside: uninstall asks" 1 'If this game folder was moved or copied whole' 'If only the spindle was copied into this game'
for kept_backup in "$game/System/BriscaSpindle/backup/"*; do cp "$kept_backup" "$game/System/${kept_backup##*/}"; done
run --uninstall --game "$arg"; expect "copied beside: uninstall" 0 '{"ok":true'
case "$out" in *"came from another game folder"*) check "copied beside: no other folder named" 1 "$out" ;; esac
as_before "copied beside"
[ "$first_installed" = "$(listing "$first")" ]; check "copied beside: the first as it was" $? "$(diff <(echo "$first_installed") <(listing "$first"))"

# A game renamed within its drive, then its program written anew (a no-CD fix): itself.
fresh "Renamed"
run --install --game "$arg"; expect "renamed: install" 0 '{"ok":true'
mv "$game" "$scratch/Renamed Later"; game="$scratch/Renamed Later"; arg=$(native_path "$game")
printf 'a no-CD program' >"$game/System/splintercell3.exe.new"; mv "$game/System/splintercell3.exe.new" "$game/System/splintercell3.exe"
before=$( (grep -v '/splintercell3.exe ' <<<"$before"; listing "$game" | grep '/splintercell3.exe ') | LC_ALL=C sort)
run --verify --game "$arg"; expect "renamed: verify" 0 '{"ok":true'
run --uninstall --game "$arg"; expect "renamed: uninstall" 0 '"System\\d3d9.dll: the file that was there before is back"'
as_before "renamed"

# Never moved: the DLLs deleted by hand, or all an hour later (a daylight-saving change on a drive
# that keeps local times), ask nothing.
fresh "Never Moved"
run --install --game "$arg"; expect "never moved: install" 0 '{"ok":true'
for dll in $dlls; do rm "$game/System/$dll"; done
run --status --game "$arg"; case "$out" in *"not proven"*) check "never moved: status" 1 "$out" ;; esac
run --install --game "$arg"; expect "never moved: install again" 0 '{"ok":true'
for dll in $dlls; do touch -d "@$(($(stat -c %Y "$game/System/$dll") + 3600))" "$game/System/$dll"; done
run --verify --game "$arg"; expect "an hour later: verify" 0 '{"ok":true'
run --uninstall --game "$arg"; expect "an hour later: uninstall" 0 '"System\\d3d9.dll: the file that was there before is back"'
as_before "never moved"

# A copy that keeps no times asks once; copying the backups back, as it says for a whole copy, ends.
fresh "No Times"
run --install --game "$arg"; expect "no times: install" 0 '{"ok":true'
cp -r "$game" "$scratch/No Times Copy"; rm -rf "$game"
game="$scratch/No Times Copy"; arg=$(native_path "$game")
find "$game" -type f -exec touch -d '10 minutes' {} +
run --uninstall --game "$arg"; expect "no times: uninstall asks" 1 'If this game folder was moved or copied whole'
for dll in d3d9.dll dsound.dll; do cp "$game/System/BriscaSpindle/backup/$dll" "$game/System/$dll"; done
run --uninstall --game "$arg"; expect "no times: uninstall" 0 '{"ok":true'
as_before "no times"
}

# The removal's plan with the real program and its real DLLs: a spindle DLL cut short is the
# spindle's (taken out, or with the manifest lost never taken for the game's original); a game
# without its program is named with the store's repair; another game's tool folder copied in
# says whose it is and leaves this game's files; the per-user launcher.ini stays with a whole copy
# that is removed while the original it names keeps the spindle, and goes with the original.
removal_plan() {
  fresh "Cut Dinput8"
  run --install --game "$arg"; expect "cut dinput8: install" 0 '{"ok":true'
  truncate -s 20000 "$game/System/dinput8.dll"
  run --uninstall --game "$arg"
  expect "cut dinput8: uninstall" 0 '{"ok":true' '"System\\dinput8.dll removed"'
  case "$out" in *'changed by another program'*) check "cut dinput8: no other program" 1 "$out" ;; esac
  as_before "cut dinput8"

  fresh "Cut D3d9"
  run --install --game "$arg"; expect "cut d3d9: install" 0 '{"ok":true'
  truncate -s 20000 "$game/System/d3d9.dll"; rm "$(manifest)"
  run --uninstall --game "$arg"
  expect "cut d3d9, manifest lost: uninstall refuses" 1 '"error":"No install manifest was found in ' 'Run --install once'
  run --install --game "$arg"; expect "cut d3d9: install again" 0 '{"ok":true'
  run --uninstall --game "$arg"
  expect "cut d3d9: uninstall" 0 '"System\\d3d9.dll: the file that was there before is back"'
  as_before "cut d3d9"

  fresh "No Program"
  run --install --game "$arg"; expect "no program: install" 0 '{"ok":true'
  mv "$game/System/splintercell3.exe" "$scratch/splintercell3.exe"
  run --uninstall --game "$arg"
  expect "no program: uninstall" 0 '{"ok":true' "The game's program " 'splintercell3.exe is missing' 'Verify integrity of game files'
  mv "$scratch/splintercell3.exe" "$game/System/splintercell3.exe"
  as_before "no program"

  other="$scratch/Other Copy"; make_game "$other"; rm -f "$other/System/d3d9.dll" "$other/System/dsound.dll"
  run --install --game "$(native_path "$other")"; expect "copied tool folder: install in the other copy" 0 '{"ok":true'
  fresh "Copied Tool Folder"
  cp -a "$other/System/BriscaSpindle" "$game/System/"
  run --uninstall --game "$arg"
  expect "copied tool folder: uninstall" 0 '{"ok":true' 'came from another game folder' "this game's own files stay as they are"
  case "$out" in *'changed by another program'*|*'was there before'*) check "copied tool folder: true notes" 1 "$out" ;; esac
  as_before "copied tool folder"

  fresh "Shared Original"; original=$game; original_before=$before
  run --install --game "$arg"; expect "shared settings: install" 0 '{"ok":true'
  printf '[launcher]\r\ngame=%s\r\nwindow-width=1024\r\n' "$arg" >"$scratch/user/launcher.ini"
  game="$scratch/Shared Copy"; cp -a "$original" "$game"; arg=$(native_path "$game")
  run --uninstall --game "$arg"
  expect "shared settings: the copy's uninstall asks" 1 'If this game folder was moved or copied whole'
  for kept_backup in "$game/System/BriscaSpindle/backup/"*; do cp "$kept_backup" "$game/System/${kept_backup##*/}"; done
  run --uninstall --game "$arg"
  expect "shared settings: the copy's uninstall" 0 '{"ok":true' 'stays, since it names another game folder ('
  [ -f "$scratch/user/launcher.ini" ]; check "shared settings: the per-user file stays with the copy's removal" $? ""
  [ ! -e "$game/System/BriscaSpindle" ]; check "shared settings: nothing of the tool left in the copy" $? "$(find "$game/System/BriscaSpindle")"
  game=$original; arg=$(native_path "$game"); before=$original_before
  run --uninstall --game "$arg"; expect "shared settings: the original's uninstall" 0 '{"ok":true' '"settings removed"'
  [ ! -e "$scratch/user/launcher.ini" ]; check "shared settings: the per-user file goes with the original" $? ""
  as_before "shared settings"
}

# The parts, about as long each under Wine (ctest's exe_originals_1 to _5, patch/CMakeLists.txt);
# a new row is a function like those above, named in the shortest part.
run_part "$part" \
  "lost_manifest kind_case folder_game swapped_backup text_forms" \
  "other_spellings relative_game lock_game users_files" \
  "marker_game read_only read_only_folder long_paths" \
  "moved_game temp_names held_files whose_record" \
  "literal_paths removal_plan quarantined"

finish
