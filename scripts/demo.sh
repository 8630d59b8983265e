#!/usr/bin/env bash
# The program's main job shown on synthetic games, under Wine: a content build from a linked
# Double Agent, checked and taken out again, and the undo of the older tool SCCT Lanthorn.
#
# It builds the test kit's demo helpers (build/native) and a demo copy of the program
# (build/demo: the Windows program whose known original container is the demo game's, see
# scripts/build.sh), writes the demo games under demo/, links the synthetic Double Agent and
# writes the choices into the files the window keeps them in (demo/user, the per-user folder it
# is given through BRISCA_SPINDLE_DATA, and the game's own launcher.ini), two COMING SOON choices
# among them that only a hand-edited file holds, and runs the program's
# commands, each reply laid out by bs_json_pretty. It checks what must hold after each step and
# ends with a summary; the exit code is 0 only when every check held. Nothing outside the clone's
# demo/ and build/ folders is written.
set -eu
cd "$(dirname "$0")/.."
clone=$PWD
started=$SECONDS
folder=$clone/demo
logs=$folder/logs
tools=build/native/testkit
exe=build/demo/patch/BriscaSpindle.exe
. scripts/wine-exit.sh

# --- How the demo speaks ----------------------------------------------------------------------

section() { printf '\n=== %s\n' "$*"; }
say() {  # say <words...>: one paragraph, wrapped at 100 columns, indented as its first word is
  local text="$*" pad=""
  while [[ $text == " "* ]]; do pad+=" "; text=${text# }; done
  printf '%s\n' "$text" | fold -s -w $((100 - ${#pad})) | sed "s/ *\$//; s/^/$pad/"
}
indent() { sed 's/^/    /'; }

checks=()  # "ok|<text>" or "FAILED|<text>"
check() {  # check <text> <command...>: runs the command as the condition and reports it
  local text=$1; shift
  if "$@"; then
    checks+=("ok|$text"); printf '  [ok] %s\n' "$text"
  else
    checks+=("FAILED|$text"); printf '  [FAILED] %s\n' "$text"
  fi
}

# A Windows path of a folder in the clone, as the program sees it under Wine (drive Z: is /).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Every file below a folder with its SHA-256 ("<digest>  ./<path>") and every folder below it
# ("folder  ./<path>"), sorted by path: a folder left behind, even an empty one, shows.
digests() {
  (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r f; do
    if [ -d "$f" ] && [ ! -L "$f" ]; then printf 'folder  %s\n' "$f"; else sha256sum "$f"; fi
  done)
}

# The folder's files and folders, one a line, with each file's size.
show_tree() {
  (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r f; do
    if [ -d "$f" ]; then printf '%s\\\n' "${f#./}"; else printf '%-58s %9s bytes\n' "${f#./}" "$(stat -c %s "$f")"; fi
  done) | sed 's|/|\\|g' | indent
}

# --- Building, with a line per phase and the build's progress ------------------------------

# Reads a build's output into the log and prints a line at least every 15 s: how far the build
# is ("[n/N]" of Ninja or "[ n%]" of Make) and the time since the phase began, so that a long
# compile or a silent configure never looks like a hang.
progress() {  # progress <log> <start second>
  local log=$1 from=$2 shown=$SECONDS step="" line
  : >"$log"
  while :; do
    if IFS= read -r -t 5 line; then
      printf '%s\n' "$line" >>"$log"
      if [[ $line =~ ^\[\ *([0-9]+(/[0-9]+|%))\] ]]; then step=${BASH_REMATCH[1]}; fi
    elif [ $? -gt 128 ]; then  # no whole line for 5 s; a part of one is kept
      printf '%s' "$line" >>"$log"
    else  # the end of the output
      [ -z "$line" ] || printf '%s\n' "$line" >>"$log"
      break
    fi
    if (( SECONDS - shown >= 15 )); then
      shown=$SECONDS
      if [ -n "$step" ]; then
        printf '    ... %s build steps done, %d s\n' "$step" $((SECONDS - from))
      else
        printf '    ... still working (configuring or checking), %d s\n' $((SECONDS - from))
      fi
    fi
  done
}

phase() {  # phase <title> <log name> <command...>: runs a build step and says how long it took
  local title=$1 log=$logs/$2.log from=$SECONDS code; shift 2
  printf -- '--- %s\n' "$title"
  set +e
  "$@" 2>&1 | progress "$log" "$from"
  code=${PIPESTATUS[0]}
  set -e
  if [ "$code" -ne 0 ]; then
    printf '    FAILED after %d s (exit code %d); the last lines of %s:\n' $((SECONDS - from)) "$code" "${log#"$clone"/}"
    tail -n 30 "$log" | indent
    exit 1
  fi
  printf '    done in %d s (its output is in %s)\n' $((SECONDS - from)) "${log#"$clone"/}"
}

# --- Running the program ---------------------------------------------------------------------

# run <step name> <arguments...>: shows the command, the reply laid out and the exit code; the
# reply is in $reply, the exit code in $code, and the program's standard error (its diagnostic
# lines) in demo/logs/<step name>.err.
run() {
  local name=$1; shift
  printf '\n  $ BriscaSpindle.exe %s\n' "$*"
  set +e
  # Wine's own failure to start the program (its words on standard error, no reply) is no
  # answer of the program's: the step is run once more.
  run_started wine "$logs/$name.json" "$logs/$name.err" "$exe" "$@" </dev/null
  code=$?
  set -e
  reply=$(cat "$logs/$name.json")
  code=$(wine_exit_code "$code" "$reply" 2>>"$logs/$name.err")
  "$tools/bs_json_pretty" ${fold_after:+--fold "$fold_after"} <"$logs/$name.json" | indent || true
  printf '  (exit code %d)\n' "$code"
  if [ "$code" -ne 0 ]; then
    say "  The program refused with exit code $code (1: failure, 3: the game is running): $(member error)"
  fi
  if [ -s "$logs/$name.err" ]; then
    say "  The program's diagnostics on standard error (all of them in demo/logs/$name.err):"
    head -n 20 "$logs/$name.err" | indent
  fi
}

# The text of the reply's string member <key> (escapes undone for quotes and backslashes).
member() { sed -n 's/.*"'"$1"'":"\(\([^"\\]\|\\.\)*\)".*/\1/p' <<<"$reply" | sed 's/\\\(.\)/\1/g'; }
reply_has() { [[ $reply == *"$1"* ]]; }

# ==============================================================================================

mkdir -p "$logs"
section "Brisca Spindle demo"
say "This demo builds a demo copy of the program, writes two synthetic Splinter Cell Chaos Theory" \
    "games and a synthetic Double Agent under demo/, and runs the program on them under Wine the" \
    "way other programs run it: one command, one JSON reply (laid out here for reading), an exit code."

section "Building (a cold build takes minutes; later runs take seconds)"
phase "Checking what the build needs (scripts/deps.sh installs what is missing)" deps scripts/deps.sh
phase "Building the demo helpers natively: the game writer, the reply layout, the container list" native \
  scripts/build.sh native bs_make_demo_game bs_json_pretty bs_umd_entries

game=$folder/game
double_agent=$folder/double-agent
user=$folder/user
old_game=$folder/lanthorn-game
printf -- '--- Writing the demo games and the Double Agent (demo/game, demo/double-agent, demo/lanthorn-game)\n'
written=$("$tools/bs_make_demo_game" "$game" --double-agent "$double_agent")
"$tools/bs_make_demo_game" "$old_game" --lanthorn --marker-root "$(winpath "$old_game")" \
  --restored-list "$logs/lanthorn-game.restored" >"$logs/lanthorn-game.written"
original_sha=$(sed -n 's/^original container SHA-256: //p' <<<"$written")
original_size=$(sed -n 's/^original container size: //p' <<<"$written")

phase "Building the demo program in build/demo (the Windows program, knowing the demo game's container)" \
  demo env BS_DEMO_UMD_SHA256="$original_sha" BS_DEMO_UMD_SIZE="$original_size" scripts/build.sh demo BriscaSpindle
say "    The shipped program (build/windows) knows only the container of the Steam release of game" \
    "version 1.05 and builds content from nothing else; this copy knows the demo game's container" \
    "instead (SHA-256 $original_sha, $original_size bytes). Only patch/src/spindel/content_build.cpp" \
    "compiles with values of its own; every other source compiles as for build/windows, so once" \
    "build/windows is built the compiler cache serves them (a first build compiles them all)."

export WINEPREFIX=$clone/build/demo/wineprefix WINEDEBUG=-all,err+virtual
export BRISCA_SPINDLE_DATA
BRISCA_SPINDLE_DATA=$(winpath "$user")
trap 'scripts/wine-prefix.sh stop "$WINEPREFIX"' EXIT
phase "Starting Wine (the first time it makes its prefix in build/demo/wineprefix)" wine-prefix \
  scripts/wine-prefix.sh start "$WINEPREFIX"

# --- The program ------------------------------------------------------------------------------

section "What the program is: --info"
say "  The program names its features. \"nicht_geliefert\" lists what does not reach the game yet:" \
    "the in-game features (their settings are stored in BriscaSpindle.ini, but this build's in-game" \
    "DLLs do not apply them yet) and every content choice: the Double Agent ones are built as loose" \
    "files that this version's in-game DLLs do not load yet, and the COMING SOON ones, for which the" \
    "asset store holds no models or pictures yet. (The long feature list is cut after 4 entries here.)"
fold_after=4 run info --info
check "--info answers with exit code 0" test "$code" -eq 0

# --- The Double Agent game --------------------------------------------------------------------

section "The demo game and your Double Agent"
say "  demo/game is a small but real game folder: the game's program, its content container" \
    "System\\dynamic-pc.umd (with the packages the content build reads) and one loose package."
show_tree "$game"
say "  demo/double-agent is a synthetic Double Agent: a SplinterCell4.exe the program recognises, and" \
    "its Common.lin and CommonTex.lin, which hold the rifle's parts, the knife and the goggles."
show_tree "$double_agent"
say "  The container's entries (size in bytes, name):"
entries=$("$tools/bs_umd_entries" "$game/System/dynamic-pc.umd")  # the container is only ever read
while IFS=$'\t' read -r size name _; do
  printf '%9s bytes  %s\n' "$size" "$name"
done <<<"$entries" | indent
game_before=$(digests "$game")
double_agent_before=$(digests "$double_agent")

section "Linking the Double Agent and choosing the content, in the files the window keeps them in"
say "  LINK YOUR DOUBLE AGENT stores the program's path in the per-user launcher.ini (section" \
    "[launcher], key double-agent-exe). The demo's per-user folder is demo/user, handed to the" \
    "program as BRISCA_SPINDLE_DATA=$BRISCA_SPINDLE_DATA."
mkdir -p "$user"
printf '[launcher]\r\ngame=%s\r\ndouble-agent-exe=%s\r\npreview=color\r\n' \
  "$(winpath "$game")" "$(winpath "$double_agent/SplinterCell4.exe")" >"$user/launcher.ini"
tr -d '\r' <"$user/launcher.ini" | indent
say "  The choices of WEAPONS & GEAR, SAM and TEXTURES go into the game's own" \
    "System\\BriscaSpindle\\launcher.ini, section [content], one key per row. Chosen here: the Double" \
    "Agent rifle with the scope, the short magazine, the suppressor and the camo skin, the Double" \
    "Agent knife and goggles, and two COMING SOON choices (the high-detail pistol and the" \
    "modernized HUD): the window never selects those, but a hand-edited file can, and the install" \
    "skips them with a note."
mkdir -p "$game/System/BriscaSpindle"
selection=(pistol=high-detail rifle=double-agent sight=scope-mk2 magazine=short silencer=suppressor
           rifle-skin=camo knife=double-agent sam=original outfit-a=off outfit-b=off outfit-c=off outfit-d=off
           hud=modernized map-images=original loading-screens=original one-outfit=0 rifle-hd-sight=reflex
           rifle-hd-magazine=standard rifle-hd-muzzle=suppressor rifle-finish=standard pistol-finish=standard
           knife-finish=original goggles=double-agent)
{ printf '[content]\r\n'; printf '%s\r\n' "${selection[@]}"; } >"$game/System/BriscaSpindle/launcher.ini"
tr -d '\r' <"$game/System/BriscaSpindle/launcher.ini" | {
  IFS= read -r first && printf '%s\n' "$first"
  while IFS= read -r a; do
    IFS= read -r b || b=""; IFS= read -r c || c=""
    printf '%-33s%-33s%s\n' "$a" "$b" "$c"
  done
} | indent

section "Install: the spindle's files, then the content build"
say "  --install puts the spindle's DLLs into System (backing up what they replace), then builds the" \
    "chosen content from the container's packages and the Double Agent's files, reads it back and" \
    "moves it to System\\BriscaSpindle\\content. The container itself is only read."
run install --install --game "$(winpath "$game")"
check "the install answers ok with exit code 0" test "$code" -eq 0
# Each of the two choices with its own note: one note for either would leave the other untold.
coming_soon_notes() {
  reply_has "Not built: Pistol (High detail) is not part of this version yet." &&
    reply_has "Not built: HUD (Modernized) is not part of this version yet."
}
check "the COMING SOON choices are skipped with their notes" coming_soon_notes
check "the install reports 4 loose content files" reply_has "4 loose content file(s) installed"
content=$game/System/BriscaSpindle/content
echo
say "  The loose content files (size) and the container entries they stand in for (size in the container):"
count=0
while IFS= read -r file; do
  entry=${file#"$content"/}
  entry=${entry//\//\\}
  original=$(awk -F'\t' -v e="$entry" 'tolower($2) == tolower(e) { print $1 }' <<<"$entries")
  entry_sha=$(awk -F'\t' -v e="$entry" 'tolower($2) == tolower(e) { print $3 }' <<<"$entries")
  if [ -z "$original" ]; then
    what="a new entry, not in the container"
  elif [ "$(sha256sum <"$file" | cut -d' ' -f1)" = "$entry_sha" ]; then
    # The build writes every package of a step it ran, also one it left as it was.
    what="byte for byte the container's own entry (the build changed nothing in it)"
  else
    what="replaces the entry of $original bytes"
  fi
  printf '    %-40s %8s bytes, %s\n' "$entry" "$(stat -c %s "$file")" "$what"
  [ -n "$original" ] && count=$((count + 1))
done < <(find "$content" -type f 2>/dev/null | LC_ALL=C sort)
check "4 loose content files are in System\\BriscaSpindle\\content, each in place of a container entry" test "$count" -eq 4
check "System\\dynamic-pc.umd is untouched" test "$(sha256sum <"$game/System/dynamic-pc.umd" | cut -d' ' -f1)" = "$original_sha"
echo
say "  The game's System folder now:"
show_tree "$game/System"

section "Status and verification"
say "  --status reports what is installed, the selection as the program reads it, and any traces of" \
    "the older tool (\"legacy\")."
run status --status --game "$(winpath "$game")"
check "--status answers with exit code 0" test "$code" -eq 0
say "  --verify checks every spindle file and backup against the digests in the manifest, and reads" \
    "every loose content file back in its format: each is there, every package readable, every mesh" \
    "jump mark right. The install keeps no digest of the content, so those bytes are not compared."
run verify --verify --game "$(winpath "$game")"
check "--verify finds the installation as its manifest says (exit code 0)" test "$code" -eq 0
check "--verify finds the 4 loose content files and reads each as a package" \
  reply_has "4 file(s) present, 4 package(s) readable"

section "Uninstall"
say "  --uninstall takes out the content and the spindle's files, puts back the backed-up originals and" \
    "removes the spindle's settings files in the game and, when no other game folder has the spindle," \
    "the per-user launcher.ini with the Double Agent link (--keep-settings keeps them all)."
run uninstall --uninstall --game "$(winpath "$game")"
check "the uninstall answers ok with exit code 0" test "$code" -eq 0
same_game() { diff <(printf '%s\n' "$game_before") <(digests "$game") >"$logs/game.diff"; }
check "every file of demo/game is back byte for byte ($(grep -vc '^folder ' <<<"$game_before") files and $(grep -c '^folder ' <<<"$game_before") folders, nothing added)" same_game
same_double_agent() { [ "$double_agent_before" = "$(digests "$double_agent")" ]; }
check "the Double Agent's files were only read" same_double_agent
if [ -e "$user/launcher.ini" ]; then
  say "  demo/user/launcher.ini is still there: the program found another game folder with the spindle."
else
  say "  demo/user/launcher.ini is gone with the other settings: no other game folder has the spindle."
fi
[ -s "$logs/game.diff" ] && { say "  What differs:"; indent <"$logs/game.diff"; }

# --- The older tool's game --------------------------------------------------------------------

section "A game with the older tool SCCT Lanthorn's traces"
say "  demo/lanthorn-game is the same game after the older tool SCCT Lanthorn changed it: container" \
    "entries replaced (their originals backed up in System\\*.original, HUD.original, Maps.original," \
    "GenLoadings.original), bytes patched in place (their old bytes in paket.bak and silencer.bak)," \
    "an entry hidden under another name, its marker scct-torvel.txt, a loose Ingredients_Obj.usx" \
    "over the earlier one (kept as .vorher), and a rewrite it never swapped in (dynamic-pc.umd.neu):"
show_tree "$old_game"
say "  Its container before the older tool was the demo game's, the one this demo program knows."
old_before=$(digests "$old_game")
run lanthorn-status --status --game "$(winpath "$old_game")"
check "--status lists the older tool's traces in \"legacy\"" reply_has '"legacy":["'

echo
say "  The install first undoes the older tool's changes: the backed-up entries go back through a" \
    "rewrite of the container, the patched bytes only if the result is the known original, the" \
    "hidden entry gets its name back, and the marker, the loose file and the unswapped rewrite go." \
    "Then it checks the container and installs; if anything is refused, it stops with exit code 1" \
    "and says why."
run lanthorn-install --install --game "$(winpath "$old_game")"
old_container=$(sha256sum <"$old_game/System/dynamic-pc.umd" | cut -d' ' -f1)
leftovers=$(cd "$old_game/System" && ls -d -- scct-torvel.txt *.original paket.bak silencer.bak dynamic-pc.umd.neu 2>/dev/null || true)
if [ "$code" -eq 0 ]; then
  say "  The outcome: the install undid the older tool's changes (its first note) and then installed."
else
  say "  The outcome: the undo or the install was refused (above)."
  if [ "$old_before" = "$(digests "$old_game")" ]; then
    say "  It changed nothing in the game: every file is as the older tool left it."
  else
    say "  It changed the game before it stopped; the files now differ from what the older tool left."
  fi
fi
if [ "$old_container" = "$original_sha" ]; then
  say "  System\\dynamic-pc.umd is byte for byte the container from before the older tool."
else
  say "  System\\dynamic-pc.umd is not the container from before the older tool."
fi
if [ -z "$leftovers" ]; then
  say "  None of the older tool's files is left in System."
else
  say "  The older tool's files still in System: $(echo $leftovers)"
fi
check "the install undid the older tool's changes and installed (exit code 0)" test "$code" -eq 0
check "the first note says the older install was removed and the container is the original again" \
  reply_has "dynamic-pc.umd is the original again."
check "System\\dynamic-pc.umd is the container from before the older tool" test "$old_container" = "$original_sha"
check "none of the older tool's files is left" test -z "$leftovers"

echo
say "  The uninstall takes out what the install put in; the older tool's changes stay undone."
run lanthorn-uninstall --uninstall --game "$(winpath "$old_game")"
check "the uninstall answers ok with exit code 0" test "$code" -eq 0
restored() { diff <(LC_ALL=C sort -k2 "$logs/lanthorn-game.restored") <(digests "$old_game") >"$logs/lanthorn-game.diff"; }
check "every file of demo/lanthorn-game is byte for byte as before the older tool ($(grep -vc '^folder ' "$logs/lanthorn-game.restored") files and $(grep -c '^folder ' "$logs/lanthorn-game.restored") folders, nothing added)" restored
[ -s "$logs/lanthorn-game.diff" ] && { say "  What differs:"; indent <"$logs/lanthorn-game.diff"; }

# --- Summary ----------------------------------------------------------------------------------

section "Summary"
say "  Shown: the program's features and what this build does not deliver yet (--info); a content" \
    "build from a linked Double Agent (rifle with scope, short magazine, suppressor and camo skin," \
    "knife and goggles) into loose files beside an untouched container, with the COMING SOON choices" \
    "skipped by note; --status and --verify of that install; its removal with every file back; and" \
    "the undo of the older tool's changes before an install, and that install's removal."
failed=0
for entry in "${checks[@]}"; do [ "${entry%%|*}" = ok ] || failed=$((failed + 1)); done
if [ "$failed" -eq 0 ]; then
  say "  All ${#checks[@]} checks held. The demo took $((SECONDS - started)) s; replies and diagnostics are in demo/logs."
  exit 0
fi
say "  $failed of ${#checks[@]} checks FAILED:"
for entry in "${checks[@]}"; do [ "${entry%%|*}" = ok ] || printf '    %s\n' "${entry#*|}"; done
say "  The replies and the program's diagnostics are in demo/logs."
exit 1
