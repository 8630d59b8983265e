#!/usr/bin/env bash
# The content build's swap of the earlier content for the new on real file systems: an earlier
# content file that another program holds open (under Wine, where a second program can hold it
# the Windows way), and a disk whose last free inodes run out at each step of an install (on a
# small tmpfs, where the test machine lets the test mount one). The earlier content comes from a
# build of the real game that this test cannot run: it is put into the content folder and the
# manifest by hand, and an install with nothing selected takes it out again. Every row ends with
# a reply that matches what is left, the earlier content installed as before when the build did
# not finish (--verify passes), and, after the uninstall, the game byte for byte as before and
# nothing outside changed.
# Usage: exe_content_test.sh <emulator or ""> <program> <file-holding program or none> <scratch folder>
set -u
emulator=$1 program=$2 hold_file=$3 scratch=$4
small="$scratch/small"
umount "$small" 2>/dev/null
rm -rf "$scratch" && mkdir -p "$scratch/user"
. "$(dirname "$0")/exe_test_lib.sh"

beside="$scratch/beside"; mkdir -p "$beside"; printf 'not the game' >"$beside/file.dll"
outside_before=$(listing "$beside")

fresh() {  # fresh <folder>: a new game there in $game, its Windows path in $arg, its listing in $pristine
  game=$1; rm -rf "$game"; make_game "$game"; arg=$(native_path "$game")
  pristine=$(listing "$game")
}
content="System/BriscaSpindle/content"
# The spindle installed, and two content files of an earlier build listed in the manifest.
install_with_earlier_content() {
  run --install --game "$arg"; expect "$1: install" 0 '{"ok":true,"installiert":"2.01","notes":["'"$dsound_note"'"]}'
  mkdir -p "$game/$content/Data/Maps"
  printf 'earlier a' >"$game/$content/Data/a.bin"
  printf 'earlier b' >"$game/$content/Data/Maps/b.bin"
  local manifest="$game/System/BriscaSpindle/install.ini"
  awk '{ print }
       /^\[content\]\r$/ { printf "1=System\\BriscaSpindle\\content\\Data\\a.bin\r\n2=System\\BriscaSpindle\\content\\Data\\Maps\\b.bin\r\n" }
       /^\[content-dirs\]\r$/ { printf "1=System\\BriscaSpindle\\content\r\n2=System\\BriscaSpindle\\content\\Data\r\n3=System\\BriscaSpindle\\content\\Data\\Maps\r\n" }' \
    "$manifest" >"$manifest.new" && mv "$manifest.new" "$manifest"
  run --verify --game "$arg"; expect "$1: earlier content verified" 0 '"content read back: 2 file(s) present'
  installed=$(listing "$game")
}
same_as() {  # same_as <name> <listing>: the game holds exactly that
  [ "$2" = "$(listing "$game")" ]; check "$1" $? "$(diff <(echo "$2") <(listing "$game"))"
}
uninstalled() {  # uninstalled <name>: the uninstall gives the game back as it was, nothing outside changed
  run --uninstall --game "$arg"; expect "$1: uninstall" 0 '{"ok":true,"notes":['
  same_as "$1: game as before" "$pristine"
  [ "$outside_before" = "$(listing "$beside")" ]; check "$1: nothing outside changed" $? "$(listing "$beside")"
}

# Another program holds an earlier content file open: the install answers ok with the note, and
# the earlier content stays installed and listed as it was. Once it is closed, the next install
# takes the content out.
if [ -n "$emulator" ] && [ "$hold_file" != none ]; then
  fresh "$scratch/Held Game"
  install_with_earlier_content "held"
  rm -f "$scratch/ready" "$scratch/release"
  run_started "$emulator" /dev/null "$scratch/held.err" "$hold_file" "$(native_path "$game/$content/Data/Maps/b.bin")" \
    "$(native_path "$scratch/ready")" "$(native_path "$scratch/release")" </dev/null &
  holder=$!
  for _ in $(seq 1 300); do [ -e "$scratch/ready" ] && break; sleep 0.1; done
  [ -e "$scratch/ready" ]; check "held: the other program holds the file" $? "it did not start"
  run --install --game "$arg"
  expect "held: install" 0 '"Content not built: The old content file could not be removed: ' \
    '\\System\\BriscaSpindle\\content\\Data\\Maps\\b.bin: the file is in use by another program."'
  same_as "held: the earlier content as it was" "$installed"
  run --verify --game "$arg"; expect "held: verify" 0 '{"ok":true,'
  : >"$scratch/release"; wait "$holder"
  run --install --game "$arg"; expect "released: install" 0 '"notes":["'"$dsound_note"'","no content file is installed now"]'
  [ ! -e "$game/$content" ]; check "released: the content folder is gone" $? "$(ls -R "$game/$content" 2>&1)"
  uninstalled "released"
else
  echo "skipped: a file held by another program (needs Wine and its file-holding program)"
fi

# The manifest lost after an install with content: no record names the content's bytes any more,
# and this game's container is not the known original, so no build can prove them the tool's: the
# install and the uninstall keep those files and name them in true words (no record says who wrote
# them); moved out as the words say, the game is as it was.
fresh "$scratch/Lost Manifest"
# Files at the paths of the container's entries, where a build would write them.
container_with "$game" 'Data\a.utx' 'Data\Maps\b.dds'; pristine=$(listing "$game")
install_with_earlier_content "lost manifest"
rm "$game/System/BriscaSpindle/install.ini"
mv "$game/$content/Data/a.bin" "$game/$content/Data/a.utx"
mv "$game/$content/Data/Maps/b.bin" "$game/$content/Data/Maps/b.dds"
lost='System\\BriscaSpindle\\content\\Data\\Maps\\b.dds, System\\BriscaSpindle\\content\\Data\\a.utx'
run --status --game "$arg"
expect "lost manifest: the status says no record tells who wrote the content" 0 \
  "\"2 file(s) in System\\\\BriscaSpindle\\\\content that no install manifest lists: $lost. No record says who wrote them"
run --uninstall --game "$arg"
expect "lost manifest: the uninstall says what to do" 1 'Run --install once: it records these files'
run --install --game "$arg"
expect "lost manifest: the install keeps the content and names it" 0 "so the install kept them as they are: $lost."
run --uninstall --game "$arg"
expect "lost manifest: the uninstall keeps the content and names it" 0 \
  "No record says who wrote these files in System\\\\BriscaSpindle\\\\content: $lost."
case "$out" in *"they are yours"*|*"never writes"*) check "lost manifest: no untrue words" 1 "$out" ;; esac
[ "$(cat "$game/$content/Data/a.utx")" = 'earlier a' ]; check "lost manifest: the content kept" $? ""
mkdir -p "$scratch/kept" && mv "$game/$content" "$scratch/kept/lost-content"
uninstalled "lost manifest"

# A built content file changed by one byte since the build, whose digest the manifest records: --verify
# names it as changed (and fails), the status and the removal name it as the build's file changed, kept
# as the user's; moved out, the game is as it was.
fresh "$scratch/Changed Content"
install_with_earlier_content "changed"
manifest="$game/System/BriscaSpindle/install.ini"
digests=$(for f in Data/a.bin Data/Maps/b.bin; do
  printf 'System\\BriscaSpindle\\content\\%s=%s\r\n' "${f//\//\\}" "$(sha256sum <"$game/$content/$f" | cut -c1-64)"
done)
DIGESTS="$digests" awk '/^\[end\]\r$/ { printf "[content-digests]\r\n%s\n", ENVIRON["DIGESTS"] } { print }' "$manifest" \
  >"$manifest.new" && mv "$manifest.new" "$manifest"
run --verify --game "$arg"; expect "changed: verify with the digests" 0 '(each file read in its format, its bytes those the build recorded)'
printf 'earlier A' >"$game/$content/Data/a.bin"
run --verify --game "$arg"
expect "changed: verify names the changed file" 1 \
  '"System\\BriscaSpindle\\content\\Data\\a.bin: CHANGED since the build (its bytes are not those the build recorded), so it counts as yours'
run --status --game "$arg"
expect "changed: the status names the build's file changed" 0 \
  "The tool's content build wrote these files in System\\\\BriscaSpindle\\\\content, and they were changed since (their bytes are not those it recorded), so they count as yours and stay: System\\\\BriscaSpindle\\\\content\\\\Data\\\\a.bin."
case "$out" in *"never writes"*) check "changed: no untrue words" 1 "$out" ;; esac
run --uninstall --game "$arg"
expect "changed: the uninstall keeps it and names it" 0 '"1 content file(s) removed"' "The tool's content build wrote these files"
[ "$(cat "$game/$content/Data/a.bin")" = 'earlier A' ]; check "changed: the file kept" $? ""
mkdir -p "$scratch/kept" && mv "$game/$content/Data/a.bin" "$scratch/kept/changed-a.bin"
uninstalled "changed"

# The disk's last free inodes run out at each step of an install that takes the earlier content
# out: whatever step fails, the reply says what is left.
mkdir -p "$small"
if mount -t tmpfs -o size=64m,nr_inodes=300 tmpfs "$small" 2>/dev/null; then
  trap 'umount "$small" 2>/dev/null' EXIT
  content_failures=0
  for free in 0 1 2 3 4; do
    fresh "$small/game"
    install_with_earlier_content "$free free"
    # Every inode but `free` goes to files beside the game.
    mkdir -p "$small/fill"; n=0
    while : 2>/dev/null >"$small/fill/$n"; do n=$((n + 1)); done
    for i in $(seq 1 "$free"); do rm -f "$small/fill/$((n - i))"; done
    run --install --game "$arg"
    case "$code:$out" in
      0:*'"Content not built: '*)
        content_failures=$((content_failures + 1))
        expect "$free free: the content step names the full disk" 0 'the disk is full'
        same_as "$free free: the earlier content as it was" "$installed"
        run --verify --game "$arg"; expect "$free free: verify" 0 '{"ok":true,' ;;
      0:*)
        expect "$free free: the earlier content removed" 0 '"no content file is installed now"'
        [ ! -e "$game/$content" ]; check "$free free: no content folder" $? "$(ls -R "$game/$content" 2>&1)"
        run --verify --game "$arg"; expect "$free free: verify" 0 '{"ok":true,' ;;
      *)
        # The spindle's own install could not start or was rolled back: nothing changed.
        expect "$free free: the install names the full disk" 1 'the disk is full'
        same_as "$free free: the game as it was" "$installed" ;;
    esac
    rm -rf "$small/fill"
    uninstalled "$free free"
  done
  [ "$content_failures" -gt 0 ]; check "a full disk stopped the content step itself" $? "in no row"
else
  echo "skipped: a full disk (cannot mount a small tmpfs here)"
fi

finish
