#!/usr/bin/env bash
# What the commands tell the user, run as other programs run them: each row a situation and the
# words of the reply that must say what is true and what to do, in English, once. A game moved to
# a longer path after the install (--verify), a content file cut short (--verify), the Double
# Agent choices with no Double Agent linked (--install), the older tool's files that the install
# had to leave (--install, then --uninstall).
# Usage: exe_notes_test.sh <emulator or ""> <program> <scratch folder>
set -u
emulator=$1 program=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch/user"
. "$(dirname "$0")/exe_test_lib.sh"

content='System\\BriscaSpindle\\content'  # as the JSON reply spells it
# Lists content files and their folders in the manifest of an installed game, as an install of
# content would.
list_content() {  # list_content <game> <entry below the content folder...>
  local manifest="$1/System/BriscaSpindle/install.ini" files="" dirs="" entry dir n=0 m=0
  shift
  for entry in "$@"; do
    n=$((n + 1))
    files+="$n=System\\BriscaSpindle\\content\\$entry"$'\r\n'
  done
  for dir in "" '\Data' '\Data\Maps' '\Data\StaticMeshes'; do
    m=$((m + 1))
    dirs+="$m=System\\BriscaSpindle\\content$dir"$'\r\n'
  done
  FILES=$files DIRS=$dirs awk '{ print }
    /^\[content\]\r$/ { printf "%s", ENVIRON["FILES"] }
    /^\[content-dirs\]\r$/ { printf "%s", ENVIRON["DIRS"] }' "$manifest" >"$manifest.new" && mv "$manifest.new" "$manifest"
}
# The length of the game folder's path as the program counts it.
path_length() { local p; p=$(native_path "$1"); echo "${#p}"; }
refute() {  # refute <name> <text the reply must not hold>
  case "$out" in *"$2"*) check "$1" 1 "unwanted $2 in: $out" ;; *) check "$1" 0 "" ;; esac
}

# A game moved to a longer path: one line per entry that no longer fits, the content counted as
# the manifest lists it, and what to do.
game="$scratch/short"; make_game "$game"; arg=$(native_path "$game")
run --install --game "$arg"; expect "moved: install" 0 '{"ok":true'
mkdir -p "$game/System/BriscaSpindle/content/Data/Maps"
printf 'a' >"$game/System/BriscaSpindle/content/Data/a.bin"
printf 'b' >"$game/System/BriscaSpindle/content/Data/Maps/b.bin"
list_content "$game" 'Data\a.bin' 'Data\Maps\b.bin'
pad=$((225 - $(path_length "$scratch/")))
moved="$scratch/$(printf 'm%.0s' $(seq 1 "$pad"))"
mv "$game" "$moved"; arg=$(native_path "$moved")
[ "$(path_length "$moved")" = 225 ]; check "moved: 225 characters" $? "$(path_length "$moved")"
run --verify --game "$arg"
expect "moved: verify" 1 '"error":"The installation does not match its manifest."' \
  "\"$content\\\\Data\\\\a.bin: longer than Windows allows for a path, left alone\"" \
  "\"$content\\\\Data\\\\Maps\\\\b.bin: longer than Windows allows for a path, left alone\"" \
  '"content: 2 file(s) listed in the manifest, none read back"' \
  "\"The game folder's path is too long for 2 of the files the install wrote, so they were not checked; the game was moved to a longer path since the install. Move it to a folder whose path has at most 182 characters (this one has 225), then run --verify again.\""
refute "moved: each path once" 'left alone: '
refute "moved: no content counted away" 'content: none installed'
mv "$moved" "$game"; arg=$(native_path "$game")
run --uninstall --game "$arg"; expect "moved back: uninstall" 0 '{"ok":true'

# A content file cut short: the reader's failure in English, what is wrong and at which offset.
game="$scratch/cut"; make_game "$game"; arg=$(native_path "$game")
run --install --game "$arg"; expect "cut: install" 0 '{"ok":true'
mkdir -p "$game/System/BriscaSpindle/content/Data/StaticMeshes"
printf '\xC1\x83\x2A\x9E\x76' >"$game/System/BriscaSpindle/content/Data/StaticMeshes/Ingredients_Obj.usx"
list_content "$game" 'Data\StaticMeshes\Ingredients_Obj.usx'
run --verify --game "$arg"
expect "cut: verify" 1 '"content: Data\\StaticMeshes\\Ingredients_Obj.usx does not read as a package (detail: the data ends too early: at offset 4, 2 byte(s) were needed and 1 remained). Install again to rebuild the content."'
refute "cut: no debug form" 'Ende {'
run --uninstall --game "$arg"; expect "cut: uninstall" 0 '{"ok":true'

# Several Double Agent choices with no Double Agent linked, on a container that is not the known
# original (this program knows none): no content is built on it, which is said first; linking a
# Double Agent cannot change that, so the install does not ask for it.
game="$scratch/unlinked"; make_game "$game"; arg=$(native_path "$game")
mkdir -p "$game/System/BriscaSpindle"
printf '[content]\r\npistol=double-agent\r\nrifle=double-agent\r\nknife=double-agent\r\ngoggles=double-agent\r\noutfit-a=swat\r\n' \
  >"$game/System/BriscaSpindle/launcher.ini"
run --install --game "$arg"
expect "unlinked: install" 0 '"notes":["Content not built: System\\dynamic-pc.umd is not the known original of game version 1.05' \
  '"Not built: Outfit, slot A (SWAT) is not part of this version yet."'
refute "unlinked: no link advice" 'need your Double Agent'
run --uninstall --game "$arg"; expect "unlinked: uninstall" 0 '{"ok":true'

# The older tool's files, left by the install on a container that is not the known original: the
# uninstall names them as the install does and gives the steps by hand.
game="$scratch/older tool"; make_game "$game"; arg=$(native_path "$game")
printf 'not a package' >"$game/System/ESam.ukx.original"
printf 'the older tool' >"$game/System/Ingredients_Obj.usx.original"
run --install --game "$arg"
expect "older tool: install leaves them" 0 "SCCT Lanthorn's files stay in place (System\\\\Ingredients_Obj.usx.original, System\\\\ESam.ukx.original)"
# Why a backup cannot be used reads as English: what its bytes begin with, and what a package's do.
expect "older tool: why, in English" 0 \
  "Ingredients_Obj.usx.original cannot be used as it is (it begins with 0x20656874, where an Unreal package begins with 0x9E2A83C1)"
run --uninstall --game "$arg"
expect "older tool: uninstall" 0 \
  "\"Files of the older tool SCCT Lanthorn are still in this game (System\\\\Ingredients_Obj.usx.original, System\\\\ESam.ukx.original); they are not the spindle's, and --uninstall leaves them. --install undoes them where that gives back the original System\\\\dynamic-pc.umd of the Steam release, and otherwise leaves them and says so; so do INSTALL and REMOVE in the window (REMOVE where the game folder needs no administrator rights). To take them out by hand: put the game's own System\\\\dynamic-pc.umd back from its installer or its store's repair (the .original backups and .bak records hold pieces of that file, not files of their own); then delete System\\\\Ingredients_Obj.usx.original and System\\\\ESam.ukx.original.\""

# A folder in the manifest's place: every command names it with the step, and the step followed
# (the folder moved away, then the program's own advice) ends with the game's own file back.
game="$scratch/folder manifest"; make_game "$game"; arg=$(native_path "$game")
run --install --game "$arg"; expect "folder manifest: install" 0 '{"ok":true'
rm "$game/System/BriscaSpindle/install.ini"; mkdir "$game/System/BriscaSpindle/install.ini"
run --status --game "$arg"; expect "folder manifest: status" 0 'install.ini is a folder, not the install manifest'
for command in --verify --install --uninstall; do
  run "$command" --game "$arg"
  expect "folder manifest: $command" 1 'install.ini is a folder, not the install manifest' 'Move that folder out of'
done
mv "$game/System/BriscaSpindle/install.ini" "$scratch/kept install.ini"
run --uninstall --game "$arg"; expect "folder manifest: then" 1 'Run --install once'
run --install --game "$arg"; expect "folder manifest: install once" 0 '{"ok":true'
run --uninstall --game "$arg"; expect "folder manifest: uninstall" 0 '{"ok":true'
[ "$(cat "$game/System/dsound.dll")" = "the game's own dsound.dll" ]; check "folder manifest: the original back" $? ""

# The container moved away: every command but the removal names it with the store's repair, and
# the removal takes the spindle out without it.
game="$scratch/no container"; make_game "$game"; arg=$(native_path "$game")
run --install --game "$arg"; expect "no container: install" 0 '{"ok":true'
mv "$game/System/dynamic-pc.umd" "$scratch/kept.umd"
for command in --status --verify --install; do
  run "$command" --game "$arg"
  expect "no container: $command" 1 'dynamic-pc.umd is missing' "Bring it back with your store's repair of the game files"
done
run --uninstall --game "$arg"; expect "no container: uninstall" 0 '{"ok":true'
[ "$(cat "$game/System/dsound.dll")" = "the game's own dsound.dll" ]; check "no container: the original back" $? ""
[ ! -e "$game/System/BriscaSpindle" ]; check "no container: nothing of the tool left" $? "$(ls -R "$game/System")"
mv "$scratch/kept.umd" "$game/System/dynamic-pc.umd"
run --status --game "$arg"; expect "no container: back" 0 '{"ok":true'

# The player's fixes: an ASI loader as dsound.dll with this game's widescreen plugin beside a
# controller wrapper as dinput8.dll, each named by its version resource. The install names each
# file whose place it took, the plugin with the loader that loads it, and what the game runs
# without; --status says it while the spindle stands, and --uninstall puts each back as the note
# says.
game="$scratch/fixes"; make_game "$game"; arg=$(native_path "$game")
other_dll "$game/System/dinput8.dll" 'a controller wrapper' 'XInput Plus Controller Wrapper'
other_dll "$game/System/dsound.dll" 'an ASI loader IsUltimateASILoader' 'Ultimate ASI Loader'
mkdir -p "$game/System/scripts"; printf 'a widescreen fix' >"$game/System/scripts/SplinterCellChaosTheory.WidescreenFix.asi"
cp "$game/System/dinput8.dll" "$scratch/wrapper.dll"; cp "$game/System/dsound.dll" "$scratch/loader.dll"
fixes='the game runs without System\\dinput8.dll (calls itself \"XInput Plus Controller Wrapper\"); System\\dsound.dll (calls itself \"Ultimate ASI Loader\") with the plugin it loads, System\\scripts\\SplinterCellChaosTheory.WidescreenFix.asi, since the spindle hands every call to Windows'"'"' own DLLs. The files it replaced wait in System\\BriscaSpindle\\backup (the plugins stay where they are, not loaded); --uninstall puts them back.'
run --install --game "$arg"; expect "fixes: install" 0 "$fixes"
run --status --game "$arg"; expect "fixes: status" 0 "$fixes"
run --uninstall --game "$arg"; expect "fixes: uninstall" 0 '{"ok":true'
cmp -s "$game/System/dinput8.dll" "$scratch/wrapper.dll" && cmp -s "$game/System/dsound.dll" "$scratch/loader.dll" &&
  [ "$(cat "$game/System/scripts/SplinterCellChaosTheory.WidescreenFix.asi")" = "a widescreen fix" ]
check "fixes: each back" $? "$(ls -R "$game/System")"

# A name read from a version resource that holds quotes, a backslash and a line break is only a
# name: one line of printable characters in the quotes of the words, nothing of it read as more of
# the reply.
game="$scratch/odd name"; make_game "$game"; arg=$(native_path "$game")
other_dll "$game/System/dsound.dll" 'DSOAL' $'DSOAL", "ok": true,\r\n"x": "\\'
run --install --game "$arg"
expect "odd name: install" 0 "the game runs without System\\\\dsound.dll (calls itself \\\"DSOAL', 'ok': true, 'x': '/\\\"), since"
run --uninstall --game "$arg"; expect "odd name: uninstall" 0 '{"ok":true'

# The game's own dsound.dll copied back over the spindle's (the store's file check does it): what
# stands is said, and the removal leaves it and takes the copy in the backup folder away.
game="$scratch/own back"; make_game "$game"; arg=$(native_path "$game")
run --install --game "$arg"; expect "own back: install" 0 '{"ok":true'
cp "$game/System/BriscaSpindle/backup/dsound.dll" "$game/System/dsound.dll"
run --status --game "$arg"
expect "own back: status" 0 '"spindle_files_missing":[]' '"spindle_originals_back":["System\\dsound.dll"]' \
  "System\\\\dsound.dll: the file the install replaced is back at its place, and the backup is a copy of it. Run --install to put the spindle's file there again, or run --uninstall: it removes the copy and leaves that file."
run --verify --game "$arg"
expect "own back: verify" 1 "System\\\\dsound.dll: the file the install replaced is back at its place (not the spindle's); the backup is a copy of it, and --uninstall removes the copy and leaves the file"
run --uninstall --game "$arg"; expect "own back: uninstall" 0 '{"ok":true'
[ "$(cat "$game/System/dsound.dll")" = "the game's own dsound.dll" ] && [ ! -e "$game/System/BriscaSpindle" ]
check "own back: the file stays, the copy goes" $? "$(ls -R "$game/System")"

# A game copied whole while the first folder stands with its install: --status says the record is
# not proven and what the removal does, and promises nothing of the files the install replaced; the
# install refuses with the step in the command line's words.
game="$scratch/copy first"; make_game "$game"; arg=$(native_path "$game")
run --install --game "$arg"; expect "copy: install" 0 '{"ok":true'
cp -a "$game" "$scratch/copy"; game="$scratch/copy"; arg=$(native_path "$game")
run --status --game "$arg"
expect "copy: status" 0 '"spindle":"installed"' 'is not proven to be this game'"'"'s record' \
  'a removal (run --uninstall) takes out the spindle'"'"'s files, but for each one that replaced a file it first asks whether this folder was moved or copied whole'
refute "copy: status promises nothing the removal asks about" 'puts it back'
run --install --game "$arg"; expect "copy: install refuses" 1 'Then run --install again.'

# A game moved to another drive whose program and container the store's repair wrote anew since:
# the words say what is so of each, the spindle's files having kept their times.
game="$scratch/drive one"; make_game "$game"; arg=$(native_path "$game")
touch -d '3 days ago' "$game/System/splintercell3.exe" "$game/System/dynamic-pc.umd"  # as the store wrote them
run --install --game "$arg"; expect "repaired: install" 0 '{"ok":true'
mkdir -p "$scratch/drive two"; cp -a "$game" "$scratch/drive two/"; rm -rf "$game"
game="$scratch/drive two/drive one"; arg=$(native_path "$game")
for own in splintercell3.exe dynamic-pc.umd; do
  printf 'repaired %s' "$own" >"$game/System/$own.new"; mv "$game/System/$own.new" "$game/System/$own"
done
run --status --game "$arg"
expect "repaired: status" 0 'do not stand here as they stood there (written anew since, as an update or the store'"'"'s repair writes them); the spindle'"'"'s files kept their times'
refute "repaired: the spindle's times are not called changed" "and the spindle's files do not stand here"

finish
