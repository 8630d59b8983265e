#!/usr/bin/env bash
# Links in the tool's own folders (the tool folder, backup, content, the staging folder
# content.bs-new, an earlier content file held there) are never followed: whether planted before
# or after the install, and whether they lead outside the game or to the game's own Data, the
# canaries outside and the game's original Data\StaticMeshes\Ingredients_Obj.usx stay as they were,
# and a run that refused one does not answer ok. Under Wine a Unix link cannot be removed without
# reaching its target, so there it stays and the run says so; natively it goes as a link.
# Usage: exe_links_test.sh <emulator or ""> <program> <scratch folder> [<k>/<n>]; with a part,
# only that part's rows run (the table at the end).
set -u
emulator=$1 program=$2 scratch=$3 part=${4:-}
rm -rf "$scratch" && mkdir -p "$scratch/user"
. "$(dirname "$0")/exe_test_lib.sh"

original="the game's own Ingredients_Obj.usx"
tool_rel='System\\BriscaSpindle'
content_rel="$tool_rel\\\\content\\\\Data\\\\StaticMeshes\\\\Ingredients_Obj.usx"
staging_stays=0; if [ -n "$emulator" ]; then staging_stays=1; fi

fresh() {  # fresh <name>: a game in $game with its own Data, and canaries in $outside
  game="$scratch/$1"; make_game "$game"; arg=$(native_path "$game")
  mkdir -p "$game/Data/StaticMeshes"; printf '%s' "$original" >"$game/Data/StaticMeshes/Ingredients_Obj.usx"
  outside="$scratch/$1 outside"; mkdir -p "$outside/StaticMeshes"
  printf 'canary' >"$outside/canary.txt"; printf 'canary' >"$outside/StaticMeshes/Ingredients_Obj.usx"
  before=$(listing "$game"); outside_before=$(listing "$outside")
  tool="$game/System/BriscaSpindle"
}
untouched() {  # untouched <name>: the original and the canaries as they were
  [ "$(cat "$game/Data/StaticMeshes/Ingredients_Obj.usx" 2>/dev/null)" = "$original" ]
  check "$1: the game's original stays" $? "$(ls -la "$game/Data/StaticMeshes")"
  [ "$outside_before" = "$(listing "$outside")" ]; check "$1: nothing outside changed" $? "$(listing "$outside")"
}
as_before() {  # as_before <name>: the game as before its install
  [ "$before" = "$(listing "$game")" ]; check "$1: game as before" $? "$(diff <(echo "$before") <(listing "$game"))"
}
with_content() {  # installs, with one content file listed as the content build lists it
  run --install --game "$arg"; expect "$1: install" 0 '{"ok":true'
  list_built_content "$game"
  grep -q 'content\\Data\\StaticMeshes\\Ingredients_Obj.usx' "$tool/install.ini"; check "$1: content listed" $? "$(cat "$tool/install.ini")"
}

# Before the install: a linked tool or backup folder refuses the install, and nothing is written
# through it.
linked_before_install() {
  local row link
  for row in "tool folder" "backup folder"; do
    fresh "Before $row"
    case $row in
      "tool folder") link="$tool" ;;
      "backup folder") mkdir -p "$tool"; link="$tool/backup" ;;
    esac
    ln -s "$outside" "$link"
    run --install --game "$arg"; expect "$row linked before the install" 1 '"ok":false' ', a link to ' 'Remove the link itself'
    untouched "$row linked before the install"
    rm "$link"; rm -rf "$tool"
    as_before "$row linked before the install"
  done
}

# After the install: the tool or backup folder moved away and linked (to the outside folder, with
# a planted backup there): the uninstall refuses, puts nothing back from the link, and finishes
# once the link is gone and the folder back.
linked_after_install() {
  local row link
  for row in "tool folder" "backup folder"; do
    fresh "After $row"
    run --install --game "$arg"; expect "$row linked after the install: install" 0 '{"ok":true'
    case $row in
      "tool folder") link="$tool" ;;
      "backup folder") link="$tool/backup" ;;
    esac
    mv "$link" "$scratch/$row kept"
    printf 'planted' >"$outside/dsound.dll"; outside_before=$(listing "$outside")
    ln -s "$outside" "$link"
    run --uninstall --game "$arg"; expect "$row linked after the install: uninstall" 1 '"ok":false'
    untouched "$row linked after the install"
    ! cmp -s "$game/System/dsound.dll" "$outside/dsound.dll"; check "$row linked after the install: nothing from the link" $? ""
    rm "$link"; mv "$scratch/$row kept" "$link"
    run --uninstall --game "$arg"; expect "$row linked after the install: uninstall finishes" 0 '{"ok":true'
    as_before "$row linked after the install"
  done
}

# The content folder's Data linked to the game's own Data: the uninstall removes nothing behind
# it and is not ok while the link stands, also the second time.
content_data_link() {
  local attempt
  fresh "Content Link"
  with_content "content link"
  rm -rf "$tool/content/Data"; ln -s "$game/Data" "$tool/content/Data"
  for attempt in first second; do
    run --uninstall --game "$arg"
    expect "content linked to Data: $attempt uninstall" 1 '"ok":false' "$content_rel: the path leads through a symbolic link or junction" \
      'is a link or junction, which the tool neither follows nor can remove here'
    untouched "content linked to Data: $attempt uninstall"
  done
  rm "$tool/content/Data"
  run --uninstall --game "$arg"; expect "content linked to Data: uninstall finishes" 0 '{"ok":true'
  as_before "content linked to Data"
}

# A content file that is itself a link to the game's original (Wine shows a Unix link to a file
# as a plain file): the uninstall never deletes the original through it, and is not ok.
content_file_link() {
  fresh "Content File Link"
  with_content "content file link"
  rm "$tool/content/Data/StaticMeshes/Ingredients_Obj.usx"
  ln -s "$game/Data/StaticMeshes/Ingredients_Obj.usx" "$tool/content/Data/StaticMeshes/Ingredients_Obj.usx"
  run --uninstall --game "$arg"
  expect "content file linked: uninstall" 1 '"ok":false'
  untouched "content file linked: uninstall"
  rm "$tool/content/Data/StaticMeshes/Ingredients_Obj.usx"
  run --uninstall --game "$arg"
  expect "content file linked: uninstall finishes" 0 '{"ok":true'
  untouched "content file linked"
  as_before "content file linked"
}

# The staging folder linked outside, and an earlier content file held there linked to the game's
# Data: the build never empties what they lead to; under Wine, where they stay, the content is
# not built and the uninstall is not ok until they are gone.
staging_links() {
  local row link
  for row in "staging folder" "held entry"; do
    fresh "Staging $row"
    with_content "$row"
    case $row in
      "staging folder") link="$tool/content.bs-new"; ln -s "$outside" "$link" ;;
      "held entry")
        printf '[content-held]\r\n1=System\\BriscaSpindle\\content\\Data\\StaticMeshes\\Ingredients_Obj.usx\r\n' \
          >>"$tool/install.ini"
        mkdir -p "$tool/content.bs-new/previous-content"
        link="$tool/content.bs-new/previous-content/1-Ingredients_Obj.usx"; ln -s "$game/Data" "$link" ;;
    esac
    run --install --game "$arg"; expect "$row linked: install" 0 '{"ok":true'
    if [ "$staging_stays" = 1 ]; then
      expect "$row linked: content not built" 0 'Content not built: The staging folder could not be cleared: '
    fi
    untouched "$row linked: install"
    run --uninstall --game "$arg"
    if [ "$staging_stays" = 1 ]; then
      expect "$row linked: uninstall" 1 '"ok":false' 'is a link or junction, which the tool neither follows nor can remove here'
      untouched "$row linked: uninstall"
      rm "$link"
      run --uninstall --game "$arg"
    fi
    expect "$row linked: uninstall finishes" 0 '{"ok":true'
    untouched "$row linked"
    as_before "$row linked"
  done
}

# A Unix link in place of a file that the tool renames or deletes (Wine shows a link to a file as a
# plain file and opens its target): an earlier content file, which the install sets aside and the
# uninstall deletes, and the backup of an original, which the uninstall renames back. Whether the
# link leads to the game's original, to the container by a relative path, outside the game or
# nowhere, nothing it leads to changes, no run answers ok while it stands, and once it is gone
# the uninstall finishes.
unix_links_at() {  # unix_links_at <place>: "content file" or "backup"
  local place=$1 target name kept at container_before
  for target in original container outside dangling; do
    name="Unix link at the $place to $target"
    fresh "$name"
    container_before=$(cksum <"$game/System/dynamic-pc.umd")
    if [ "$place" = "content file" ]; then
      with_content "$name"; at="$tool/content/Data/StaticMeshes/Ingredients_Obj.usx"
    else
      run --install --game "$arg"; expect "$name: install" 0 '{"ok":true'; at="$tool/backup/dsound.dll"
    fi
    kept="$scratch/$name kept"; mv "$at" "$kept"
    case $target in
      original) ln -s "$game/Data/StaticMeshes/Ingredients_Obj.usx" "$at" ;;
      container) ln -s "$(realpath --relative-to="$(dirname "$at")" "$game/System/dynamic-pc.umd")" "$at" ;;
      outside) cp "$kept" "$outside/copy"; outside_before=$(listing "$outside"); ln -s "$outside/copy" "$at" ;;
      dangling) ln -s "$scratch/nothing here" "$at" ;;
    esac
    if [ "$place" = "content file" ]; then
      run --install --game "$arg"
      [ "$code" = 0 ] || [ "$code" = 1 ]; check "$name: install answers" $? "code $code: $out"
      untouched "$name: install"
    fi
    run --uninstall --game "$arg"
    if [ -L "$at" ]; then expect "$name: uninstall" 1 '"ok":false'; fi
    untouched "$name: uninstall"
    [ "$container_before" = "$(cksum <"$game/System/dynamic-pc.umd")" ]; check "$name: the container stays" $? ""
    if [ "$place $target" = "backup outside" ]; then
      # The link leads to a copy of the original the install kept: the uninstall reads it and puts
      # the original back itself. The link goes where the system can remove it; under Wine it
      # stays, and the message asks for the link alone to go, never the copy it leads to.
      expect "$name: the original is back" "$code" 'read from'
      if [ -L "$at" ]; then expect "$name: uninstall" 1 'remove the link itself (never'; rm "$at"; fi
      rm "$kept"
    else
      rm -f "$at"; mkdir -p "$(dirname "$at")"; mv "$kept" "$at"
    fi
    run --uninstall --game "$arg"; expect "$name: uninstall finishes" 0 '{"ok":true'
    untouched "$name"
    [ "$place" = "content file" ] || as_before "$name"
  done
}
unix_links_content_file() { unix_links_at "content file"; }
unix_links_backup() { unix_links_at backup; }

# The parts, about as long each under Wine (ctest's exe_links_1 to _3, patch/CMakeLists.txt); a
# new row is a function like those above, named in the shortest part.
run_part "$part" \
  "linked_before_install linked_after_install content_data_link content_file_link" \
  "staging_links unix_links_content_file" \
  "unix_links_backup"

finish
