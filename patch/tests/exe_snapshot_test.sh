#!/usr/bin/env bash
# Renders the window to pictures with the snapshot mode, the way a developer does, and checks
# them: every tab, the RENDERER pages, the overlays (the install overlay also with content), the
# model gallery, a busy and a closing window, a linked Double Agent with both, one, none and a
# damaged one of its files, the status line after an install, and the longest real results on
# the status line and in the message view (read from the texts painted, <png>.txt), for the exit code, the PNG's
# size, its alpha and pixels of known colours of the frame. Nothing may be cut: the snapshot mode
# lists every text it had to shorten or leave out, and any list fails. They are rendered at the
# smallest client the window can have (660 x 600, the one its size rule gives on a small screen),
# and the pages that change most with the size also at the reference sizes. Also the sizes table
# and the codes of the runs that must fail.
# Usage: exe_snapshot_test.sh <emulator> <program> <bs_png_probe> <scratch folder> [<k>/<n>]; with
# the last argument only the rows of part k of the n parts in the table at the end (each part a
# test of its own in ctest, run side by side), else all of them.
set -u
emulator=$1 program=$2 probe=$3 scratch=$4 part=${5:-}
rm -rf "$scratch" && mkdir -p "$scratch/user"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/exe_test_lib.sh"

# Wine has no Consolas: the window's fixed-pitch font falls back to one that Debian ships
# (fonts-dejavu-core), so that what is cut depends on a known font.
run_started "$emulator" /dev/null "$scratch/reg.err" \
  reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Consolas /t REG_SZ /d 'DejaVu Sans Mono' /f </dev/null

game="$scratch/game"
make_game "$game"
# Every setting at its longest value, so that the RENDERER pages show that each fits its box.
mkdir -p "$game/System/BriscaSpindle"
printf '%s\r\n' '[Display]' 'Mode=0' 'RenderScale=200' 'FpsLimit=0' 'Anisotropy=0' 'ShadowScale=1' \
  'ShadowSoftness=100' '[Effects]' 'AmbientOcclusionStrength=100' '[Input]' 'MouseScale=300' '[Audio]' 'Spatial=2' \
  '[Feedback]' 'HeadshotMark=3' 'HeadshotSound=2' 'HeadshotVolume=100' 'HeadshotShake=2' 'WeaponShake=2' \
  >"$game/System/BriscaSpindle/BriscaSpindle.ini"

# A run that Wine never started is run once more (`run_started`); any other run stands as it
# ended, a silent status 1 of the program's included.
snap() {  # snap <arguments after --snapshot...>: the exit code in $code
  BRISCA_SPINDLE_DATA=$(native_path "$scratch/user") BRISCA_SPINDLE_GAME=$(native_path "$game") \
    run_started "$emulator" "$scratch/out" "$scratch/err" "$program" --snapshot "$@" </dev/null
  code=$?
}

# The window's palette (ui/colours.h).
background=060a07 scanline=0a140d rule=1a4e2c

# Design pixels at the UI unit of a client (ui/window_rules.h, ui/draw_kit.h).
unit_of() { local u=$(( $1 * 96 / 880 )) v=$(( $2 * 96 / 800 )); (( v < u )) && u=$v; echo $(( u < 72 ? 72 : u )); }
px() { echo $(( $1 * $2 / 96 )); }

# render <name> <width> <height> <tab> [script items...]: renders, then checks the code (0:
# nothing cut), the picture's size and alpha, the frame's colours, and that no cut list is left.
render() {
  local name=$1 width=$2 height=$3 tab=$4; shift 4
  local png="$scratch/$name.png"
  snap "$tab" "$(native_path "$png")" "size=${width}x$height" "$@"
  # A run that Wine killed after it ended (scripts/wine-exit.sh) has written its picture and, had
  # it cut anything, the cut list: a picture without a cut list is a run that ended with 0.
  if [ "$code" = 137 ] && [ -s "$png" ] && [ ! -e "$png.cut.txt" ]; then
    echo "note: Wine killed the ended program; its picture and no cut list stand for exit code 0" >&2; code=0
  fi
  # A game folder longer than its line on START (the test's folders are) is shown shortened and
  # listed as cut, as the program names it: that alone is no fault of the layout.
  if [ "$code" = 2 ] && [ "$(tr -d '\r' 2>/dev/null <"$png.cut.txt")" = "$(native_path "$game")" ]; then
    rm -f "$png.cut.txt"; code=0
  fi
  [ "$code" = 0 ]; check "$name code" $? "code $code, cut: $(tr '\r' '|' 2>/dev/null <"$png.cut.txt"), standard error: $(head -c 1000 "$scratch/err")"
  local unit step mid
  unit=$(unit_of "$width" "$height")
  step=$(px 3 "$unit"); (( step < 2 )) && step=2
  mid=$(( height / 2 / step * step ))
  # Row 0 and every step-th row carry a scanline; left of the margin there is only the background
  # between them; the header's rule runs at 76 design pixels from the margin on. Each is probed
  # at the left, where no overlay of its own width reaches (a tall one covers the middle of the
  # rows); an overlay that takes the width the window has covers the rule with its backdrop
  # (`rule_at=$background` before the call).
  local probes="1,0 1,$mid 1,$(( mid + 1 )) $(( $(px 14 "$unit") + 1 )),$(px 76 "$unit")"
  picture "$name" "$png" "$width $height 255 $scanline $scanline $background ${rule_at:-$rule}" "$probes"
  [ ! -e "$png.cut.txt" ]; check "$name no cut list" $? "$(cat "$png.cut.txt" 2>/dev/null)"
  no_system_text "$name" "$(cat "$png.txt" 2>/dev/null)"
}

# The pictures' pixels are read in one run of the probe for many pictures (`pictures_read`), at
# the end of the part or before a picture's file is written again: under Wine each start of a
# program costs more than the reading. `picture <name> <png> <expected> <probes>` adds one.
: >"$scratch/pictures.tsv"
picture() {
  grep -qF -- $'\t'"$(native_path "$2")"$'\t' "$scratch/pictures.tsv" && pictures_read
  printf '%s\t%s\t%s\t%s\n' "$1" "$(native_path "$2")" "$4" "$3" >>"$scratch/pictures.tsv"
}
pictures_read() {
  [ -s "$scratch/pictures.tsv" ] || return 0
  cut -f2,3 "$scratch/pictures.tsv" >"$scratch/probe-list.txt"
  run_started "$emulator" "$scratch/probe.out" "$scratch/probe.err" "$probe" --list "$(native_path "$scratch/probe-list.txt")" </dev/null
  local name png probes expected got
  while IFS=$'\t' read -r name png probes expected <&3 && IFS= read -r got <&4; do
    got=${got%$'\r'}
    [ "$got" = "$expected" ]; check "$name picture" $? "got '$got' want '$expected'"
  done 3<"$scratch/pictures.tsv" 4<"$scratch/probe.out"
  [ "$(wc -l <"$scratch/probe.out")" = "$(wc -l <"$scratch/pictures.tsv")" ]
  check "every picture read" $? "$(wc -l <"$scratch/pictures.tsv") asked, read: $(head -c 1000 "$scratch/probe.out") $(head -c 1000 "$scratch/probe.err")"
  : >"$scratch/pictures.tsv"
}

# render_cut <name> <width> <height> <tab> <text> [script items...]: a run that must cut: exit
# code 2 and the text in its cut list.
render_cut() {
  local name=$1 width=$2 height=$3 tab=$4 text=$5; shift 5
  local png="$scratch/$name.png"
  snap "$tab" "$(native_path "$png")" "size=${width}x$height" "$@"
  [ "$code" = 2 ] || { [ "$code" = 137 ] && [ -s "$png.cut.txt" ]; }; check "$name code" $? "code $code"
  tr '\r' '\n' 2>/dev/null <"$png.cut.txt" | grep -qxF -- "$text"
  check "$name cut list" $? "$(cat "$png.cut.txt" 2>/dev/null)"
}

# The longest real status lines: an install on the older tool's game with content, and a content
# build that failed on a Double Agent file in a long folder.
lanthorn_installed="status=The older SCCT Lanthorn install was removed (scct-torvel.txt, Ingredients_Obj.usx.original, Ingredients_Tex.utx.original, ESam.ukx.original, ESam_TEX.utx.original, HUD.original, Maps.original, GenLoadings.original, paket.bak, silencer.bak, dynamic-pc.umd.neu); dynamic-pc.umd is the original again. Brisca Spindle v2.01 is in the game: spindle and settings written (settings not applied yet), 4 loose content file(s) installed. The content is in System\\BriscaSpindle\\content; this version of the spindle does not load it into the game yet."
da_failed="error=Brisca Spindle v2.01 is in the game: spindle and settings written (settings not applied yet), but the content was not built: Double Agent's Common.lin (C:\\Program Files (x86)\\Ubisoft\\Splinter Cell Double Agent\\SCDA-Offline\\System\\Common.lin) could not be used; it may be damaged or from another version: copy it again from your Double Agent installation or link another Double Agent (detail: Ingredients_obj.usx is not in the .lin file)."

# A selection that builds content from a linked Double Agent, for the install overlay.
da_content="w=pistol:2 w=rifle:2 w=sight:1 w=magazine:1 w=silencer:1 w=rifle-skin:1 w=knife:2 w=goggles:2"
installed="status=Brisca Spindle v2.01 is in the game: spindle and settings written (settings not applied yet), 4 loose content file(s) installed. The content is in System\\BriscaSpindle\\content; this version of the spindle does not load it into the game yet."

# every_state <size>: all states at that size.
every_state() {
  local size=$1 w=${1%x*} h=${1#*x}
  render "start-$size" "$w" "$h" start
  for page in 0 1 2 3 4 5; do render "renderer$page-$size" "$w" "$h" renderer "page=$page"; done
  render "weapons-$size" "$w" "$h" weap
  # With a linked Double Agent its choices are open; what the store lacks stays COMING SOON.
  render "weapons-da-$size" "$w" "$h" weap da w=rifle:2 w=rifle-skin:1 w=knife:2
  render "sam-$size" "$w" "$h" sam
  render "textures-$size" "$w" "$h" TEX
  render "gallery-$size" "$w" "$h" weap gallery=51
  render "install-$size" "$w" "$h" start plan admin
  render "install-content-$size" "$w" "$h" start da $da_content plan admin
  render "remove-$size" "$w" "$h" start remove admin
  render "start-da-content-$size" "$w" "$h" start da $da_content
  render "busy-$size" "$w" "$h" start busy "status=Installing ..."
  render "closing-$size" "$w" "$h" start closing
  render "installed-$size" "$w" "$h" start "$installed"
  render "lanthorn-installed-$size" "$w" "$h" start "$lanthorn_installed"
  render "da-failed-$size" "$w" "$h" weap "$da_failed"
  # The linked Double Agent's folder: both files, CommonTex.lin missing, none, one damaged.
  render "start-da-$size" "$w" "$h" start da
  render "start-da-common-$size" "$w" "$h" start da da-files=common
  render "start-da-none-$size" "$w" "$h" start da da-files=
  render "start-da-damaged-$size" "$w" "$h" start da da-files=common-unreadable,tex
  render "weapons-da-common-$size" "$w" "$h" weap da da-files=common w=rifle:2 hover=1031
  render "sam-da-common-$size" "$w" "$h" sam da da-files=common hover=502
}

# The pages that change most with the size.
some_states() {
  local size=$1 w=${1%x*} h=${1#*x}
  render "start-$size" "$w" "$h" start
  render "start-da-none-$size" "$w" "$h" start da da-files=
  render "renderer5-$size" "$w" "$h" renderer page=5
  render "weapons-da-common-$size" "$w" "$h" weap da da-files=common w=rifle:2 hover=1031
  render "sam-da-common-$size" "$w" "$h" sam da da-files=common hover=502
  render "install-content-$size" "$w" "$h" start da $da_content plan admin
  render "remove-$size" "$w" "$h" start remove admin
  render "start-da-content-$size" "$w" "$h" start da $da_content
  render "lanthorn-installed-$size" "$w" "$h" start "$lanthorn_installed"
  render "da-failed-$size" "$w" "$h" weap "$da_failed"
}

# 660 x 600: the smallest client (unit 72), where type is widest against the layout; 880 x 800: a
# 1920 x 1080 screen at 100 %; 690 x 628: 1366 x 768 at 100 % under Wine's frame; 1100 x 1000:
# about 2560 x 1440 at 125 %; 1920 x 1040: a wide client whose unit follows the height.
states_660() { every_state 660x600; }
states_880_690() { for size in 880x800 690x628; do some_states "$size"; done; }
states_1100_1920() { for size in 1100x1000 1920x1040; do some_states "$size"; done; }

# A stored Double Agent program that is not Double Agent's, or is gone: the box says why, uncut.
rejected_links() {
printf 'MZ not Double Agent' >"$scratch/notepad.exe"
for exe in "$scratch/notepad.exe" "$scratch/gone/Splinter Cell Double Agent/SCDA-Offline/System/SplinterCell4.exe"; do
  printf '[launcher]\r\ndouble-agent-exe=%s\r\n' "$(native_path "$exe")" >"$scratch/user/launcher.ini"
  for size in 660x600 1920x1040; do
    render "start-da-rejected-$(basename "$exe" .exe)-$size" "${size%x*}" "${size#*x}" start
    render "weapons-da-rejected-$(basename "$exe" .exe)-$size" "${size%x*}" "${size#*x}" weap
  done
done
rm -f "$scratch/user/launcher.ini"
}

# The longest real results (real_results.tsv, the table the unit tests read too) at the smallest
# client and a wide one: the status line tells the first sentence whole with the link to the
# message view, and the view (the script item `message`) shows every word of the text, nothing
# cut. The words are read from the texts the snapshot painted (<png>.txt); a path longer than a
# line of the view is broken across lines there, so only words of up to 40 characters are sought.
real_results() {  # real_results <first> <last>: the rows of the table from first to last (from 1)
local n=0
while IFS=$'\t' read -r name kind text; do
  case "$name" in ''|'#'*) continue ;; esac
  n=$((n + 1))
  { [ "$n" -ge "$1" ] && [ "$n" -le "$2" ]; } || continue
  item=status; [ "$kind" = error ] && item=error
  for size in 660x600 1920x1040; do
    w=${size%x*} h=${size#*x}
    render "result-$name-$size" "$w" "$h" start "$item=$text"
    # The first sentence, or for a first sentence longer than a headline the line that points at
    # the view (the unit tests check which); either way a line of its own starting with "> ".
    tr -d '\r' <"$scratch/result-$name-$size.png.txt" >"$scratch/painted.txt"
    grep -q -- '^> [A-Z]' "$scratch/painted.txt"
    check "result-$name-$size first sentence" $? "$(head -c 600 "$scratch/painted.txt")"
    grep -qxF -- "[ WHOLE MESSAGE ]" "$scratch/painted.txt"
    check "result-$name-$size link" $? ""
    render "message-$name-$size" "$w" "$h" start "$item=$text" message
    # The steps by hand are numbered in the view, without the separators between them.
    missing=""
    # The window names its own buttons for linking Double Agent (ui/window_words.cpp): the clause
    # for a script and the pointer at the window are not in its words.
    shown=${text//, or from a script set double-agent-exe in section \[launcher\] of the per-user launcher.ini to its full path/}
    shown=${shown//on the window\'s START page (or LINK YOUR DOUBLE AGENT in its header)/on the START page (or LINK YOUR DOUBLE AGENT in the header)}
    for word in $shown; do
      word=${word%%[.;,:]}
      [ ${#word} -le 40 ] || continue
      grep -qF -- "$word" "$scratch/message-$name-$size.png.txt" || missing="$missing $word"
    done
    [ -z "$missing" ]; check "message-$name-$size whole" $? "missing:$missing"
  done
done <"$here/real_results.tsv"
}

# A first sentence longer than the room the window has for it gives way to a line that points at
# the message view; nothing is cut.
long_status() {
endless=$(for i in $(seq 1 60); do printf 'the status line goes on and on %s ' "$i"; done)
render "status-long-660x600" 660 600 start "status=${endless% }"
tr -d '\r' <"$scratch/status-long-660x600.png.txt" | grep -qxF -- "> Done; the whole message says what happened."
check "status-long-660x600 points at the view" $? "$(head -c 600 "$scratch/status-long-660x600.png.txt")"
}

# What the overlays plan (opened as a click opens them, their plan worked out) and what the
# window's job and the command line then do agree, read from the texts painted and the replies.
# `painted <name>` gives a picture's texts without their line ends; `words` a text without its
# white space, so that lines wrapped and long paths broken across lines read as the text itself.
painted() { tr -d '\r' <"$scratch/$1.png.txt"; }
says() {  # says <name> <text>: the picture's texts hold the text
  painted "$1" | grep -qF -- "$2"; check "$1 says: $2" $? "$(painted "$1" | tail -30)"
}
words() { tr -d ' \t\r\n'; }
reply_text() {  # reply_text <member>: the first text of the reply's member ("error", or the first of "notes")
  printf '%s' "$out" | sed -n 's/.*"'"$1"'":\[\{0,1\}"\(\([^"\\]\|\\.\)*\)".*/\1/p' | sed 's/\\\\/\x01/g; s/\\"/"/g; s/\x01/\\/g'
}
agree() {  # agree <name> <picture> <text>: the picture's texts hold the text, in the words of its lines
  painted "$2" | words | grep -qF -- "$(printf '%s' "$3" | words)"
  check "$1: $2 says it" $? "want: $3 painted: $(painted "$2" | tail -40)"
}
# A job that stops before it changes anything: its overlay (item plan or remove) shows the line
# `lead` and the command line's refusal, `$refused`, which the window's job (do=<job>) gives too.
refusal_agrees() {  # refusal_agrees <name> <overlay item> <job> <lead>
  render "$1-plan-660x600" 660 600 start "$2"
  agree "$1" "$1-plan-660x600" "$refused"
  says "$1-plan-660x600" "$4"
  render "$1-job-1920x1040" 1920 1040 start "do=$3" message
  agree "$1" "$1-job-1920x1040" "$refused"
}
# The work by hand is a numbered list in the message view: a result is compared up to it.
before_steps() { printf '%s' "${1%%by hand:*}"; }
main_game=$game

# A game with the older tool's traces on a container that is not the Steam release's (the only one
# this program knows).
traces_game() {  # traces_game [<folder>]: the game in $game, at $scratch/lanthorn-game unless given
  game=${1:-"$scratch/lanthorn-game"}; rm -rf "$game"; make_game "$game"
  # A container of no entries (four bytes of data, an empty directory, the footer), and the older
  # tool's record of four bytes to write back at its start.
  printf 'DATA\000\243\305\343\237\004\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' \
    >"$game/System/dynamic-pc.umd"
  printf '\000\000\000\000\000\000\000\000data' >"$game/System/paket.bak"
}

agreements() {

# A game moved to a path too long for what its install wrote: REMOVE's plan is the removal's own
# refusal, and the window's removal and --uninstall refuse with it, naming the length.
game="$scratch/short"; make_game "$game"
run --install --game "$(native_path "$game")"; expect "moved: install" 0 '{"ok":true'
manifest="$game/System/BriscaSpindle/install.ini"
FILES='1=System\BriscaSpindle\content\Data\Magma\DataPC\Textures\HUD\hud_main_sheet_1024.dds'$'\r' \
  awk '{ print } /^\[content\]\r$/ { print ENVIRON["FILES"] }' "$manifest" >"$manifest.new" && mv "$manifest.new" "$manifest"
pad=$((225 - $(p=$(native_path "$scratch/"); echo ${#p})))
game="$scratch/$(printf 'm%.0s' $(seq 1 "$pad"))"
mv "$scratch/short" "$game"
run --uninstall --game "$(native_path "$game")"
expect "moved: uninstall refuses" 1 'Move the game to a folder whose path has at most 175 characters (this one has 225), then uninstall again.'
refused=$(reply_text error)
render_cut "moved-start-1920x1040" 1920 1040 start "$(native_path "$game")"
refusal_agrees moved remove remove "A removal changes nothing here; it stops with this message:"
# The install refuses there too; its overlay does not call the spindle that is there uninstalled.
render "moved-plan-660x600" 660 600 start plan
says "moved-plan-660x600" "> SPINDLE ......... stays as it is: CONTINUE stops with this message"
[ -e "$game/System/BriscaSpindle/install.ini" ]; check "moved: nothing removed" $? "$(ls "$game/System")"

# A game folder too long for the spindle's files: INSTALL's plan is the install's refusal.
game="$scratch/$(printf 'l%.0s' $(seq 1 "$pad"))"; make_game "$game"
run --install --game "$(native_path "$game")"
expect "long: install refuses" 1 'is too long for the spindle' 'whose path has at most'
refused=$(reply_text error)
refusal_agrees long plan install "> SPINDLE ......... not installed: CONTINUE stops with this message"
[ ! -e "$game/System/BriscaSpindle" ]; check "long: nothing installed" $? "$(ls "$game/System")"

# The older tool's traces on a container that is not the Steam release's (the only one this
# program knows): INSTALL's plan says they stay and no content is built, in the words of the
# install's note; the window's install and --install then say and do the same. REMOVE's plan says
# the same for a removal, and the window's removal does it; --uninstall, which does not undo
# them, says so and that REMOVE does.
traces_game
run --install --game "$(native_path "$game")"; expect "traces: install" 0 '{"ok":true'
note=$(reply_text notes)
case "$note" in *"would not be the known original of game version 1.05 (the Steam release)"*"no content is built on this container"*) check "traces: the note" 0 "" ;;
  *) check "traces: the note" 1 "$note" ;; esac
traces_game
render "traces-plan-660x600" 660 600 start da w=knife:2 plan
agree "traces" "traces-plan-660x600" "$note"
says "traces-plan-660x600" "> CONTENT ......... none - not built on this container"
render "traces-installed-1920x1040" 1920 1040 start da w=knife:2 do=install message
agree "traces" "traces-installed-1920x1040" "$(before_steps "$note")"
says "traces-installed-1920x1040" "no content was built on this container."
[ -e "$game/System/paket.bak" ]
check "traces: still there, as the plan said" $? "$(ls "$game/System")"
removal="SCCT Lanthorn's files stay in place (System\paket.bak): with them put back, System\dynamic-pc.umd would not be the known original of game version 1.05 (the Steam release), so System\dynamic-pc.umd is not changed; the removal leaves them. On the Steam release, verify the game files in Steam (this puts the original System\dynamic-pc.umd back), then UNINSTALL again"
render "traces-remove-1920x1040" 1920 1040 start remove
agree "traces" "traces-remove-1920x1040" "$removal"
render "traces-removed-1920x1040" 1920 1040 start do=remove message
says "traces-removed-1920x1040" "Uninstall: "
agree "traces" "traces-removed-1920x1040" "$removal"
[ -e "$game/System/paket.bak" ]; check "traces: still there after the removal, as the plan said" $? "$(ls "$game/System")"
run --uninstall --game "$(native_path "$game")" --keep-settings
expect "traces: --uninstall says what REMOVE does" 0 "--uninstall leaves them." 'so do INSTALL and REMOVE in the window'

# A stored Double Agent link to a path of 240 characters that is not there, with Double Agent
# choices stored.
game="$scratch/stored-long-game"; make_game "$game"
mkdir -p "$game/System/BriscaSpindle"
printf '%s\r\n' '[content]' 'pistol=double-agent' 'knife=double-agent' >"$game/System/BriscaSpindle/launcher.ini"
gone="$scratch/Double_Agent_copies_kept_for_the_conversion_of"
gone="$gone$(printf 'x%.0s' $(seq 1 $((240 - $(p=$(native_path "$gone"); echo ${#p}) - 18))))/SplinterCell4.exe"
[ "$(p=$(native_path "$gone"); echo ${#p})" = 240 ]; check "the stored link has 240 characters" $? "$(native_path "$gone")"
mkdir -p "$scratch/user"
printf '[launcher]\r\ndouble-agent-exe=%s\r\n' "$(native_path "$gone")" >"$scratch/user/launcher.ini"
# On this container (not the known original: the test build knows none from its digest) that
# verdict comes first and alone, in the plan and on START: advice on the link could not change it.
for size in 660x600 1024x768 1920x1040; do
  render "stored-long-plan-$size" "${size%x*}" "${size#*x}" start plan
  says "stored-long-plan-$size" "> CONTENT ......... none - not built on this container"
  says "stored-long-plan-$size" "> CONTENT ..... none: not built on this container"
  ! painted "stored-long-plan-$size" | grep -qF "The linked Double Agent program"
  check "stored-long-plan-$size gives no advice on the link" $? "$(painted "stored-long-plan-$size" | tail -30)"
done
rm -f "$scratch/user/launcher.ini"

# Stored Double Agent choices while the stored link is not Double Agent's program: they stay
# chosen with their badge, and APPLY writes them back unchanged. On this container (not the known
# original: the test build knows none) the plan says first and alone that no content is built on
# it; the link's advice could not change that and is not given.
game="$scratch/stored-game"
make_game "$game"
mkdir -p "$game/System/BriscaSpindle"
printf '%s\r\n' '[content]' 'pistol=double-agent' 'rifle=double-agent' 'sight=scope-mk2' 'knife=double-agent' \
  'goggles=double-agent' >"$game/System/BriscaSpindle/launcher.ini"
printf 'MZ not Double Agent' >"$scratch/notepad.exe"
printf '[launcher]\r\ndouble-agent-exe=%s\r\n' "$(native_path "$scratch/notepad.exe")" >"$scratch/user/launcher.ini"
render "stored-weapons-660x600" 660 600 weap
says "stored-weapons-660x600" "NEEDS DOUBLE AGENT"
render "stored-plan-660x600" 660 600 start plan
says "stored-plan-660x600" "> CONTENT ......... none - not built on this container"
! painted "stored-plan-660x600" | grep -qF "Not built: Pistol (Double Agent)"
check "stored-plan-660x600 gives no advice on the link" $? "$(painted "stored-plan-660x600" | tail -30)"
render "stored-apply-1920x1040" 1920 1040 start do=install message
says "stored-apply-1920x1040" "Not built: Pistol (Double Agent), Rifle (Double Agent)"
tr -d '\r' <"$game/System/BriscaSpindle/launcher.ini" | grep -c -e '^pistol=double-agent$' -e '^rifle=double-agent$' \
  -e '^sight=scope-mk2$' -e '^knife=double-agent$' -e '^goggles=double-agent$' | grep -qx 5
check "the stored choices are written back unchanged" $? "$(cat "$game/System/BriscaSpindle/launcher.ini")"
rm -f "$scratch/user/launcher.ini"

# A linked Double Agent (a program recognised by its traces: the PE marks, three marker texts and
# the save path in UTF-16) whose Common.lin does not read as Double Agent's. START is the window's
# first frame, painted before the files are read. The install
# overlay waits for their check and says what comes of it: on this container, that no content is
# built on it.
da="$scratch/da"
mkdir -p "$da"
{
  printf 'MZ'; head -c 58 /dev/zero; printf '\x40\x00\x00\x00PE\x00\x00'
  printf 'SplinterCell4.pdb\0SCDA_DemoTracking\0HighResTex\\CommonTex.dbg\0'
  printf '%s' '\Ubisoft\SplinterCell4\Save' | iconv -f ascii -t utf-16le
} >"$da/SplinterCell4.exe"
head -c 1048576 /dev/zero >"$da/Common.lin"
printf '[launcher]\r\ndouble-agent-exe=%s\r\n' "$(native_path "$da/SplinterCell4.exe")" >"$scratch/user/launcher.ini"
game="$scratch/da-game"
make_game "$game"
mkdir -p "$game/System/BriscaSpindle"
printf '%s\r\n' '[content]' 'knife=double-agent' >"$game/System/BriscaSpindle/launcher.ini"
render "start-da-checking-660x600" 660 600 start
# On this container the files are of no use in this game: START says that, not what it checks.
agree "container" "start-da-checking-660x600" "Not used in this game: no content is built on its container"
render "plan-da-checked-660x600" 660 600 start plan
says "plan-da-checked-660x600" "> CONTENT ......... none - not built on this container"
! painted "plan-da-checked-660x600" | grep -qF "checking your Double Agent files"
check "plan-da-checked-660x600 waits for the check" $? "$(painted "plan-da-checked-660x600" | tail -30)"
rm -f "$scratch/user/launcher.ini"
game=$main_game
}

# The longest overlays the test kit can make, at the smallest client, a 1024 x 768 screen's and a
# wide one: the older tool's traces kept on a container that is not the known original, a stored
# Double Agent link of 237 characters that is not there, stored choices that need Double Agent,
# options of a weapon that is not chosen and choices that are COMING SOON, administrator rights.
# Each overlay paints its first page uncut and, scrolled to its end with the arrow keys, its last
# lines. The game folder's path, which the install overlay names three times, decides its layout
# at the smallest client; both layouts are shown, each at a path of the length it names.
longest_game() {  # longest_game <characters>: that game at a Windows path of that many characters
  local name=longest-
  name=$name$(printf 'g%.0s' $(seq 1 $(( $1 - $(p=$(native_path "$scratch/$name"); echo ${#p}) ))))
  traces_game "$scratch/$name"
  [ "$(p=$(native_path "$game"); echo ${#p})" = "$1" ]; check "the longest game's path has $1 characters" $? "$(native_path "$game")"
  # Every backup and record of the older tool beside the patch record: the note names each of them.
  for trace in Ingredients_Obj.usx.original Ingredients_Tex.utx.original ESam.ukx.original ESam_TEX.utx.original \
    HUD.original Maps.original GenLoadings.original silencer.bak dynamic-pc.umd.neu; do
    printf 'the older tool' >"$game/System/$trace"
  done
  mkdir -p "$game/System/BriscaSpindle"
  printf '%s\r\n' '[content]' 'pistol=high-detail' 'rifle=double-agent' 'sight=scope-mk2' 'magazine=short' \
    'silencer=suppressor' 'rifle-skin=camo' 'knife=double-agent' 'sam=high-detail' 'hud=modernized' \
    'map-images=improved' 'loading-screens=improved' 'goggles=double-agent' 'pistol-finish=grey' \
    'knife-finish=stonewash' 'rifle-finish=sand' 'rifle-hd-sight=scope' 'rifle-hd-magazine=short' \
    'rifle-hd-muzzle=flash-hider' >"$game/System/BriscaSpindle/launcher.ini"
}
longest_overlays() {
longest_game 40
gone="$scratch/Double_Agent_copies_kept_for_the_conversion_of"
gone="$gone$(printf 'y%.0s' $(seq 1 $((237 - $(p=$(native_path "$gone"); echo ${#p}) - 18))))/SplinterCell4.exe"
[ "$(p=$(native_path "$gone"); echo ${#p})" = 237 ]; check "the stored link has 237 characters" $? "$(native_path "$gone")"
printf '[launcher]\r\ndouble-agent-exe=%s\r\n' "$(native_path "$gone")" >"$scratch/user/launcher.ini"
to_the_end="keys=$(printf 'D%.0s' $(seq 1 90))"
local overlay item closing size cover
while IFS='|' read -r overlay item closing; do
  for size in 660x600 1024x768 1920x1040; do
    # At the smallest client the install overlay, whose lines would scroll at its own width and
    # all fit the width the window has, takes that width: its backdrop covers the header's rule.
    cover=$rule; [ "$overlay $size" = "install 660x600" ] && cover=$background
    rule_at=$cover render "longest-$overlay-$size" "${size%x*}" "${size#*x}" start "$item" admin
    rule_at=$cover render "longest-$overlay-end-$size" "${size%x*}" "${size#*x}" start "$item" admin "$to_the_end"
    agree "longest $overlay" "longest-$overlay-end-$size" "$closing"
    says "longest-$overlay-end-$size" "This game folder needs administrator rights. Windows will ask once."
  done
done <<'ROWS'
install|plan|The game's container is not changed; what is replaced is backed up.
remove|remove|then UNINSTALL again
ROWS
# The install overlay, too long for its own width, takes the width the window has at 660 x 600 and
# 1920 x 1040 and then shows every line without scrolling.
for size in 660x600 1920x1040; do
  ! painted "longest-install-$size" | grep -qxF "[ DOWN ]"
  check "longest-install-$size holds every line" $? "$(painted "longest-install-$size" | tail -3)"
  agree "longest install" "longest-install-$size" "Choices not built stay chosen in the game's launcher.ini."
done
# The options of the high-detail pistol that is coming soon are noted with it.
says "longest-install-1920x1040" "Not built: Pistol finish (Grey) is not part of this version yet."
# At a path of 120 characters its lines do not all fit even the whole width of the smallest
# client: it keeps its own width, clear of the header's rule, and scrolls to its last line.
longest_game 120
render "longest-install-scrolled-660x600" 660 600 start plan admin
says "longest-install-scrolled-660x600" "[ DOWN ]"
render "longest-install-scrolled-end-660x600" 660 600 start plan admin "$to_the_end"
agree "longest install scrolled" "longest-install-scrolled-end-660x600" "Choices not built stay chosen in the game's launcher.ini."
agree "longest install scrolled" "longest-install-scrolled-end-660x600" "The game's container is not changed; what is replaced is backed up."
rm -f "$scratch/user/launcher.ini"
game=$main_game
}

# What is in the game and what each job will do there, said alike by START's spindle lamp, the
# bottom bar's badge, --status and both overlays, at a wide client, where every line of an overlay
# shows (the words do not change with the size; the longest overlays above check the layout at
# the smallest client, a 1024 x 768 screen's and a wide one); then each job, run as a click runs it on a fresh copy of the state, does what
# its overlay said. The states: the install manifest lost (the spindle's DLLs and a backup
# there), a tool folder copied from another game (whose own d3d9.dll it kept) into one without
# the spindle's files, another program's DLL where the spindle's goes, and a container that is
# not the known original (the test build knows none) with Double Agent content chosen. No window
# text names a command-line switch; the lost manifest's step is in the message view in the
# window's words.
verdict_game() {  # verdict_game <state>: the game in $game, the script items in $extra
  game="$scratch/verdict-$1"; rm -rf "$game" "$game-other"; make_game "$game"; extra=""
  case $1 in
    lost) run --install --game "$(native_path "$game")"; rm "$game/System/BriscaSpindle/install.ini" ;;
    copied) make_game "$game-other"; printf "the other copy's d3d9.dll" >"$game-other/System/d3d9.dll"
            run --install --game "$(native_path "$game-other")"
            cp -r "$game-other/System/BriscaSpindle" "$game/System/" ;;
    other-dll) printf 'another program' >"$game/System/d3d9.dll" ;;
    container) extra="da $da_content" ;;
    backup-gone) run --install --game "$(native_path "$game")"; rm "$game/System/BriscaSpindle/backup/dsound.dll" ;;
  esac
}
no_switch() {  # no_switch <picture>: no text of the picture names a command-line switch
  ! painted "$1" | grep -qE -- '--(un)?install'
  check "$1 names no switch" $? "$(painted "$1" | grep -- '--')"
}
# The file's line of a folder listing without its name: its checksum and size, or nothing.
listed() { printf '%s\n' "$1" | sed -n "s|^\./$2 ||p"; }

# verdict_states <first row> <last row>: those rows of the table. Its columns: the state, START's
# lamp, the badge, --status's verdict, then for the install and the removal what its overlay says
# ({game} standing for the game folder) and what the job does: `refuses` before any change, with
# the words its overlay said; the install `keeps <file>><file>`, the original of a file the state
# has (relative to the game) where it kept it; the removal `leaves` the entry its overlay names
# with the words it said, its backup still there, `ends` with nothing of the tool's left and the
# words it said, or finds `nothing` this tool installed and changes nothing.
verdict_states() {
local first=$1 last=$2 n=0 state lamp badge member plan install remove removal size pic before after kept entry why
while IFS='|' read -r state lamp badge member plan install remove removal; do
  n=$((n + 1)); [ "$n" -ge "$first" ] && [ "$n" -le "$last" ] || continue
  verdict_game "$state"
  plan=${plan//\{game\}/$(native_path "$game")} remove=${remove//\{game\}/$(native_path "$game")}
  run --status --game "$(native_path "$game")"
  expect "verdict $state: --status" 0 "\"spindle\":\"$member\""
  for size in 1920x1040; do
    # shellcheck disable=SC2086  # the script items are words
    {
      render "verdict-$state-$size" "${size%x*}" "${size#*x}" start $extra
      render "verdict-$state-plan-$size" "${size%x*}" "${size#*x}" start $extra plan
      render "verdict-$state-remove-$size" "${size%x*}" "${size#*x}" start $extra remove
    }
    says "verdict-$state-$size" "$lamp"
    says "verdict-$state-$size" "$badge"
    [ "$state" != backup-gone ] || agree "verdict $state" "verdict-$state-$size" \
      "System\dsound.dll: the backup of the file the spindle replaced is gone, so a removal (UNINSTALL) takes out the spindle's file but cannot put back what was there before"
    ! painted "verdict-$state-$size" | grep -qF 'Common.lin: found'
    check "verdict-$state-$size finds no file" $? "$(painted "verdict-$state-$size" | grep -F 'Common')"
    agree "verdict $state" "verdict-$state-plan-$size" "$plan"
    [ "$install" != refuses ] || says "verdict-$state-plan-$size" "> SPINDLE ......... not installed: CONTINUE stops with this message"
    agree "verdict $state" "verdict-$state-remove-$size" "$remove"
    [ "$removal" != refuses ] || says "verdict-$state-remove-$size" "A removal changes nothing here; it stops with this message:"
    for pic in "verdict-$state-$size" "verdict-$state-plan-$size" "verdict-$state-remove-$size"; do no_switch "$pic"; done
  done

  # The window's install, as CONTINUE runs it, on a fresh copy of the state.
  verdict_game "$state"; before=$(listing "$game")
  # shellcheck disable=SC2086
  render "verdict-$state-installed" 1920 1040 start $extra do=install message
  no_switch "verdict-$state-installed"
  after=$(listing "$game")
  case $install in
    refuses)
      agree "verdict $state" "verdict-$state-installed" "$plan"
      [ "$before" = "$after" ]; check "verdict $state: the install changes nothing" $? "$(diff <(echo "$before") <(echo "$after"))" ;;
    keeps\ *)
      kept=${install#keeps }
      says "verdict-$state-installed" "Brisca Spindle v2.01 is in the game"
      # The files whose place it took are named again in its result, and how they come back.
      [ "$state" != other-dll ] || agree "verdict $state" "verdict-$state-installed" \
        "the game runs without System\d3d9.dll; System\dsound.dll, since the spindle hands every call to Windows' own DLLs."
      [ -n "$(listed "$before" "${kept%>*}")" ] && [ "$(listed "$before" "${kept%>*}")" = "$(listed "$after" "${kept#*>}")" ]
      check "verdict $state: the install keeps ${kept%>*} as ${kept#*>}" $? "$after"
      # No state builds content on the test build (it knows no original container): no content
      # file may be written, the container's row with its Double Agent choices included.
      ! printf '%s\n' "$after" | grep -qE '^\./System/BriscaSpindle/content/.* [0-9]+ [0-9]+$'
      check "verdict $state: no content file" $? "$after" ;;
  esac
  if [ "$state" = container ]; then
    # The overlay's reason below its CONTENT line, up to the blank line, is the job's too.
    why=$(painted "verdict-$state-plan-1920x1040" | sed -n '/none - not built on this container/,/^$/p' | sed '1d')
    [ -n "$why" ]; check "verdict $state: the overlay says why no content is built" $? "$(painted "verdict-$state-plan-1920x1040")"
    agree "verdict $state" "verdict-$state-installed" "$why"
  fi

  # The window's removal, as REMOVE, KEEP MY SETTINGS runs it, on a fresh copy of the state.
  verdict_game "$state"; before=$(listing "$game")
  # shellcheck disable=SC2086
  render "verdict-$state-removed" 1920 1040 start $extra do=remove message
  no_switch "verdict-$state-removed"
  after=$(listing "$game")
  case $removal in
    refuses|nothing)
      [ "$before" = "$after" ]; check "verdict $state: the removal changes nothing" $? "$(diff <(echo "$before") <(echo "$after"))" ;;
  esac
  case $removal in
    refuses) agree "verdict $state" "verdict-$state-removed" "$remove" ;;
    nothing) says "verdict-$state-removed" "Uninstall: nothing was installed by this tool." ;;
    ends)
      # Nothing of the tool's is left, and the removal said what it had foreseen.
      agree "verdict $state" "verdict-$state-removed" "$remove"
      [ ! -e "$game/System/BriscaSpindle/install.ini" ] && [ ! -e "$game/System/BriscaSpindle/backup" ] &&
        [ ! -e "$game/System/dsound.dll" ]
      check "verdict $state: the removal ends with nothing of the tool's left" $? "$after" ;;
    leaves)
      agree "verdict $state" "verdict-$state-removed" "$remove"
      entry=${remove%%:*}
      [ -n "$(listed "$after" "System/BriscaSpindle/backup/${entry##*\\}")" ]
      check "verdict $state: the backup of $entry is still there" $? "$after" ;;
  esac
done <<'ROWS'
lost|Spindle's files are here without a record|SPINDLE FILES WITHOUT A RECORD|without_record|> SPINDLE ......... will be installed, v2.01|keeps System/BriscaSpindle/backup/dsound.dll>System/BriscaSpindle/backup/dsound.dll|INSTALL once: it records these files and takes the backups as the originals. Then UNINSTALL removes the spindle and puts every original back.|refuses
other-dll|Spindle not installed|SPINDLE NOT INSTALLED|not_installed|> REPLACED ........ System\d3d9.dll; System\dsound.dll - the game runs without them while this version of the spindle is installed; UNINSTALL puts them back.|keeps System/d3d9.dll>System/BriscaSpindle/backup/d3d9.dll|Nothing was installed by this tool in this game: there is no spindle and no content to take out.|nothing
copied|Spindle not installed: copied tool folder|TOOL FOLDER OF ANOTHER GAME|copied_record|{game}\System\d3d9.dll is not there, and {game}\System\BriscaSpindle\backup\d3d9.dll waits in its name, but the install manifest was written in another game folder ({game}-other), which still stands there with the spindle installed: this game folder is a copy of it, of the whole game or of the spindle alone, and a game copied whole from there cannot be told from the spindle copied alone, so nothing proves it is this game's original. Nothing was changed.|refuses|System\d3d9.dll: the spindle's file is gone and {game}\System\BriscaSpindle\backup\d3d9.dll is kept, since the install manifest was written in another game folder ({game}-other)|leaves
container|> CONTENT ..... none: not built on this container|NO CONTENT ON THIS CONTAINER|not_installed|> CONTENT ......... none - not built on this container|keeps System/dsound.dll>System/BriscaSpindle/backup/dsound.dll|Nothing was installed by this tool in this game: there is no spindle and no content to take out.|nothing
backup-gone|Spindle v2.01 installed|SPINDLE v2.01 INSTALLED|installed|> SPINDLE ......... stays installed, v2.01|-|System\dsound.dll: the spindle's file removed; its backup {game}\System\BriscaSpindle\backup\dsound.dll was gone before this run|ends
ROWS
game=$main_game
}
verdict_lost_message() {
verdict_game lost
render "verdict-lost-message-1920x1040" 1920 1040 start message
says "verdict-lost-message-1920x1040" "No install manifest was found in"
agree "verdict lost" "verdict-lost-message-1920x1040" "INSTALL once: it records these files"
no_switch "verdict-lost-message-1920x1040"
game=$main_game
}

# The sizes table: five lines without a final line end.
sizes_table() {
snap sizes "$(native_path "$scratch/sizes.txt")"
[ "$code" = 0 ]; check "sizes code" $? "code $code"
[ "$(grep -c $'\r$' "$scratch/sizes.txt")" = 4 ] && [ "$(tail -c 2 "$scratch/sizes.txt" | od -An -c | tr -d ' ')" != '\r\n' ]
check "sizes lines" $? "$(cat -A "$scratch/sizes.txt")"
grep -q '^1920 x 1080 at 100 %: work area 1920 x 1040, scaling 100 %, window' "$scratch/sizes.txt"
check "sizes reference screen" $? "$(cat "$scratch/sizes.txt")"

# Runs that must fail, each without a picture.
snap sizes; [ "$code" = 1 ]; check "sizes without file" $? "code $code"
snap nope "$(native_path "$scratch/nope.png")"; [ "$code" = 1 ]; check "unknown tab" $? "code $code"
snap start "$(native_path "$scratch/small.png")" size=99x800; [ "$code" = 1 ]; check "too small" $? "code $code"
snap start "$(native_path "$scratch/missing/x.png")"; [ "$code" = 1 ]; check "unwritable png" $? "code $code"
# An item or value the script does not know is refused with a reason, as an unknown tab is.
for item in page=6 da-files=x; do
  snap renderer "$(native_path "$scratch/refused.png")" "$item"
  [ "$code" = 1 ] && grep -qF "snapshot: the script item $item is not understood" "$scratch/err"
  check "refused item $item" $? "code $code, standard error: $(head -c 300 "$scratch/err")"
done
[ ! -e "$scratch/nope.png" ] && [ ! -e "$scratch/small.png" ] && [ ! -e "$scratch/refused.png" ]
check "no pictures of failed runs" $? ""
}

# A spindle that is not whole, and a stored game with one of its own files missing: START's lamp
# and note, the badge, RENDERER and --status say what is there, and the overlays what the job then
# does; each job, run as a click runs it on a fresh copy of the state, does it. Each picture is
# rendered at three sizes (nothing cut, the frame's pixels), its words are read at the smallest.
# The states: another program's d3d9.dll over the spindle's (a ReShade-style install, the game
# had none), the same over the game's own d3d9.dll after a REMOVE that stopped short there (none of
# the spindle's files is left), the container missing, the program missing.
whole_game() {  # whole_game <state>: the game in $game
  game="$scratch/whole-$1"; rm -rf "$game"; make_game "$game"
  case $1 in
    taken) run --install --game "$(native_path "$game")"; printf 'another program' >"$game/System/d3d9.dll" ;;
    stopped) printf "the game's own d3d9.dll" >"$game/System/d3d9.dll"
             run --install --game "$(native_path "$game")"; printf 'another program' >"$game/System/d3d9.dll"
             run --uninstall --game "$(native_path "$game")" ;;
    no-container) run --install --game "$(native_path "$game")"; rm "$game/System/dynamic-pc.umd" ;;
    no-program) run --install --game "$(native_path "$game")"; rm "$game/System/splintercell3.exe" ;;
    uninstalled) run --install --game "$(native_path "$game")"
                 rm "$game/System/splintercell3.exe" "$game/System/dynamic-pc.umd"; rm -rf "$game/Data" ;;
    partly) rm -rf "$game-first"; mv "$game" "$game-first"; run --install --game "$(native_path "$game-first")"
            cp -a "$game-first" "$game"; run --uninstall --game "$(native_path "$game")" ;;
    copy) rm -rf "$game-first"; mv "$game" "$game-first"; run --install --game "$(native_path "$game-first")"
          cp -a "$game-first" "$game"; first_listing=$(listing "$game-first") ;;
    dsoal*) printf "DSOAL's OpenAL driver" >"$game/System/dsoal-aldrv.dll"; run --install --game "$(native_path "$game")"
            [ "$1" = dsoal ] || cp "$game/System/BriscaSpindle/backup/"dso* "$game/System/" ;;
  esac
}
# The table's columns: the state, START's game lamp or spindle lamp, the note under it, the badge,
# what --status says (its verdict, or its refusal), RENDERER's SPINDLE frame, what the install
# overlay says (nothing where INSTALL is off) and that the window's install then refuses with it,
# what the remove overlay says, and what the window's removal says when it is done.
spindle_not_whole() {  # spindle_not_whole <first row> <last row>: those rows of the table
local first=$1 last=$2 n=0 state lamp note badge status renderer plan remove removed size pic before after
while IFS='|' read -r state lamp note badge status renderer plan remove removed; do
  n=$((n + 1)); [ "$n" -ge "$first" ] && [ "$n" -le "$last" ] || continue
  whole_game "$state"
  run --status --game "$(native_path "$game")"
  case $state in
    no-*) expect "whole $state: --status" 1 "$status" ;;
    *) expect "whole $state: --status" 0 "$status" ;;
  esac
  # What stands is said as it is: no promise that the removal does not keep, DSOAL not the game's
  # own file.
  case $state in
    copy|dsoal-back) ! printf '%s' "$out" | grep -qF -e 'puts it back' -e "game's own file"
                     check "whole $state: --status says what stands" $? "$out" ;;
  esac
  for size in 660x600 1024x768 1920x1040; do
    render "whole-$state-$size" "${size%x*}" "${size#*x}" start
    [ -z "$plan" ] || render "whole-$state-plan-$size" "${size%x*}" "${size#*x}" start plan
    render "whole-$state-remove-$size" "${size%x*}" "${size#*x}" start remove
  done
  # RENDERER's SOUND page says what stands of the player's DSOAL, at each size.
  case $state in
    dsoal*) for size in 660x600 1024x768 1920x1040; do
              render "whole-$state-renderer-$size" "${size%x*}" "${size#*x}" renderer page=4
            done
            cp "$scratch/whole-$state-renderer-660x600.png.txt" "$scratch/whole-$state-renderer.png.txt" ;;
    *) render "whole-$state-renderer" 660 600 renderer ;;
  esac
  says "whole-$state-660x600" "$lamp"
  case $state in
    copy|dsoal-back) ! painted "whole-$state-660x600" | words | grep -qF -e 'putsitback' -e "game'sownfile"
                     check "whole $state: START says what stands" $? "$(painted "whole-$state-660x600" | tail -30)" ;;
  esac
  agree "whole $state" "whole-$state-660x600" "$note"
  says "whole-$state-660x600" "$badge"
  says "whole-$state-renderer" "$renderer"
  agree "whole $state" "whole-$state-remove-660x600" "$remove"
  for pic in "whole-$state-660x600" "whole-$state-remove-660x600" "whole-$state-renderer"; do no_switch "$pic"; done
  if [ -n "$plan" ]; then
    agree "whole $state" "whole-$state-plan-660x600" "$plan"
    says "whole-$state-plan-660x600" " APPLY "
    says "whole-$state-plan-660x600" "> SPINDLE ......... stays as it is: CONTINUE stops with this message"
    no_switch "whole-$state-plan-660x600"
    # The window's install, as CONTINUE runs it, on a fresh copy: it refuses as its overlay said.
    whole_game "$state"; before=$(listing "$game")
    render "whole-$state-installed" 1920 1040 start do=install message
    agree "whole $state" "whole-$state-installed" "$plan"
    [ "$before" = "$(listing "$game")" ]; check "whole $state: the install changes nothing" $? ""
  fi
  # The window's removal, as REMOVE, KEEP MY SETTINGS runs it, on a fresh copy.
  whole_game "$state"
  render "whole-$state-removed" 1920 1040 start do=remove message
  agree "whole $state" "whole-$state-removed" "$removed"
  no_switch "whole-$state-removed"
  case $state in
    taken|stopped) [ "$(cat "$game/System/d3d9.dll")" = 'another program' ]
                   check "whole $state: the other program's file stays" $? "$(ls "$game/System")" ;;
    no-*|uninstalled) [ ! -e "$game/System/d3d9.dll" ] && [ ! -e "$game/System/dinput8.dll" ]
          check "whole $state: the spindle is out" $? "$(ls "$game/System")" ;;
    copy) [ "$(listing "$game-first")" = "$first_listing" ]; check "whole $state: the first folder as it was" $? "" ;;
    dsoal*) [ "$(cat "$game/System/dsoal-aldrv.dll")" = "DSOAL's OpenAL driver" ]
            check "whole $state: DSOAL in its place" $? "$(ls "$game/System")" ;;
  esac
done <<'ROWS'
taken|Spindle v2.01 incomplete: 3 of 4 files here|System\d3d9.dll holds another program's file, put there since the install. To use the spindle, move it out of the game folder (keep it if that program needs it), then APPLY; a removal (UNINSTALL) leaves it in place.|SPINDLE v2.01 INCOMPLETE|"spindle":"incomplete","spindle_places_taken":["System\\d3d9.dll"],"spindle_files_missing":[],"spindle_step":"System\\d3d9.dll holds another program's file|v2.01 incomplete: 3 of 4 files|is not the spindle's file: another program put its own file there since the install, where the game had none before the spindle. Nothing was changed.|The spindle and the content it installed are taken out|System\d3d9.dll: changed by another program since the install, left in place
stopped|Spindle v2.01: none of its files are here|System\d3d9.dll holds another program's file|SPINDLE v2.01 INCOMPLETE|"spindle_files":[],"spindle":"incomplete","spindle_places_taken":["System\\d3d9.dll"]|v2.01: none of its files here|is neither the spindle's file nor the original kept|System\d3d9.dll: another program put its own file there since the install.|System\d3d9.dll: another program put its own file there since the install.
no-container|Game found, dynamic-pc.umd missing|System\dynamic-pc.umd is missing: bring it back with your store's repair of the game files (Steam: the game's Properties, Installed Files, Verify integrity of game files; GOG Galaxy and Ubisoft Connect: Verify or Repair). Until then only UNINSTALL works here: it removes the spindle without it.|GAME FILE MISSING|is missing:|the game's container is missing||The spindle and the content it installed are taken out|Uninstall: 3 spindle file(s) removed; System\dsound.dll: the file that was there before is back.
no-program|Game found, splintercell3.exe missing|System\splintercell3.exe is missing: bring it back with your store's repair of the game files|GAME FILE MISSING|is missing:|the game's program is missing||The spindle and the content it installed are taken out|Uninstall: 3 spindle file(s) removed; System\dsound.dll: the file that was there before is back.
uninstalled|Game uninstalled, the tool's files are left|The game was uninstalled: neither its program System\splintercell3.exe nor its content container System\dynamic-pc.umd is here, only the tool's files are left. UNINSTALL takes out the spindle's files and puts the game's own files back; to play, reinstall the game.|GAME UNINSTALLED|"game_uninstalled":true|the game was uninstalled||The spindle and the content it installed are taken out|Uninstall: 3 spindle file(s) removed; System\dsound.dll: the file that was there before is back.
partly|Spindle v2.01 partly removed: 1 file left|A removal stopped short here: System\dsound.dll is left, the rest of the spindle is out. UNINSTALL again: it names what keeps it there and finishes the removal once that is dealt with.|SPINDLE v2.01 PARTLY REMOVED|"spindle":"incomplete","spindle_places_taken":[],"spindle_files_missing":[],"spindle_step":"A removal stopped short here: System\\dsound.dll is left, the rest of the spindle is out. Run --uninstall again: it names what keeps it there|v2.01 partly removed: 1 left||If this game folder was moved or copied whole|If this game folder was moved or copied whole
copy|Spindle v2.01 installed, record not proven|a removal (UNINSTALL) takes out the spindle's files, but for each one that replaced a file it first asks whether this folder was moved or copied whole, and an install (APPLY) changes nothing until then|SPINDLE v2.01 INSTALLED|"spindle":"installed","spindle_places_taken":[],"spindle_files_missing":[],"spindle_step":"Nothing proves that the install manifest was written in this game folder|v2.01, record not proven|once the spindle is removed. Then APPLY again.|If this game folder was moved or copied whole|If this game folder was moved or copied whole
dsoal|Spindle v2.01 installed|System\dsound.dll; System\dsoal-aldrv.dll - the game runs without them while this version of the spindle is installed; UNINSTALL puts them back.|SPINDLE v2.01 INSTALLED|the game runs without System\\dsound.dll; System\\dsoal-aldrv.dll|The game plays without your DSOAL||The spindle and the content it installed are taken out|System\dsoal-aldrv.dll: the file that was there before is back
dsoal-back|Spindle v2.01 incomplete: 2 of 4 files here|System\dsound.dll: the file the install replaced is back at its place, and the backup is a copy of it.|SPINDLE v2.01 INCOMPLETE|"spindle_originals_back":["System\\dsound.dll","System\\dsoal-aldrv.dll"]|The game plays with your DSOAL now||The spindle and the content it installed are taken out|System\dsoal-aldrv.dll: the file that was there before is back
ROWS
game=$main_game
}

# The last states of a game: START (its content lamp and note, the badge), --status and --verify
# say what is there, both overlays what each job then does, at the three sizes (nothing cut), the
# words read at the smallest; then the window's job, run as a click runs it on a fresh copy of the
# state, does what its overlay said, from the first run. The states: content listed in the
# manifest out of reach of a game moved to a path of 223 characters; the install manifest lost
# (the install takes the backup as the game's original); a Unix link in the content folder, which
# Wine cannot remove as a link; the per-user launcher.ini a link to a synced file; a copy of the
# spindle's own d3d9.dll in the backup folder of a game that had none; listed content whose entry
# the game's container does not tell.
last_game() {  # last_game <state>: the game in $game
  local base="$scratch/last-$1"
  if [ "$1" = long ]; then
    local pad=$(( 223 - $(native_path "$base-" | wc -c) ))
    base="$base-$(printf "%${pad}s" '' | tr ' ' x)"
  fi
  rm -rf "$scratch/last-short" "$base"; rm -f "$scratch/user/launcher.ini"; game=$base
  local at=$game
  [ "$1" = long ] && at="$scratch/last-short"
  make_game "$at"
  run --install --game "$(native_path "$at")"
  local content="$at/System/BriscaSpindle/content/Data/StaticMeshes"
  case $1 in
    long) mkdir -p "$content"
          for f in a b c d; do printf 'built' >"$content/$f.usx"; done
          perl -0pi -e 's/\[content\]\r\n/[content]\r\n1=System\\BriscaSpindle\\content\\Data\\StaticMeshes\\a.usx\r\n2=System\\BriscaSpindle\\content\\Data\\StaticMeshes\\b.usx\r\n3=System\\BriscaSpindle\\content\\Data\\StaticMeshes\\c.usx\r\n4=System\\BriscaSpindle\\content\\Data\\StaticMeshes\\d.usx\r\n/' "$at/System/BriscaSpindle/install.ini"
          mv "$at" "$game" ;;
    lost) rm "$game/System/BriscaSpindle/install.ini" ;;
    content-link) mkdir -p "$content"; printf 'not the tool'"'"'s' >"$scratch/last-elsewhere.usx"
                  ln -s "$scratch/last-elsewhere.usx" "$content/x.usx" ;;
    user-link) printf '[launcher]\r\npreview=green\r\n' >"$scratch/last-synced-launcher.ini"
               ln -s "$scratch/last-synced-launcher.ini" "$scratch/user/launcher.ini" ;;
    spindle-copy) cp "$game/System/d3d9.dll" "$game/System/BriscaSpindle/backup/d3d9.dll" ;;
    gone-entry) mkdir -p "$content"; printf 'built for another container' >"$content/gone_since.usx"
                perl -0pi -e 's/\[content\]\r\n/[content]\r\n1=System\\BriscaSpindle\\content\\Data\\StaticMeshes\\gone_since.usx\r\n/' "$game/System/BriscaSpindle/install.ini" ;;
  esac
}
# The table's columns: the state; what START says (`;` between texts); what --status (or --verify,
# where the text begins `verify:`) says; what the install overlay says; what the remove overlay
# says; what the window's removal (REMOVE EVERYTHING) then says. {game} stands for the game folder.
last_states() {  # last_states <first row> <last row>: those rows of the table
local first=$1 last=$2 n=0 state start status plan remove removed size pic text
while IFS='|' read -r state start status plan remove removed; do
  n=$((n + 1)); [ "$n" -ge "$first" ] && [ "$n" -le "$last" ] || continue
  last_game "$state"
  local g; g=$(native_path "$game")
  case $status in
    verify:*) run --verify --game "$g"; expect "last $state: --verify" 0 "${status#verify:}" ;;
    *) run --status --game "$g"; expect "last $state: --status" 0 "$status" ;;
  esac
  run --status --game "$g"
  ! printf '%s' "$out" | grep -qE "yours, or another program's|No install manifest lists these files"
  check "last $state: --status calls nothing of the tool's the user's" $? "$out"
  for size in 660x600 1024x768 1920x1040; do
    render "last-$state-$size" "${size%x*}" "${size#*x}" start
    render "last-$state-plan-$size" "${size%x*}" "${size#*x}" start plan
    render "last-$state-remove-$size" "${size%x*}" "${size#*x}" start remove
  done
  IFS=';' read -ra texts <<<"$start"
  for text in "${texts[@]}"; do agree "last $state" "last-$state-660x600" "$text"; done
  agree "last $state" "last-$state-plan-660x600" "${plan//\{game\}/$g}"
  agree "last $state" "last-$state-remove-660x600" "${remove//\{game\}/$g}"
  for pic in "last-$state-660x600" "last-$state-plan-660x600" "last-$state-remove-660x600"; do no_switch "$pic"; done
  case $state in
    user-link|content-link|long) ! painted "last-$state-remove-660x600" | words | grep -qF "leavesnothingbehind"
      check "last $state: the overlay promises nothing it does not do" $? "$(painted "last-$state-remove-660x600" | tail -20)" ;;
  esac
  # The window's removal of everything, on a fresh copy of the state.
  last_game "$state"; g=$(native_path "$game")
  render "last-$state-removed" 1920 1040 start do=remove-all message
  agree "last $state" "last-$state-removed" "${removed//\{game\}/$g}"
  no_switch "last-$state-removed"
  case $state in
    long) [ -e "$game/System/BriscaSpindle/install.ini" ]; check "last $state: the manifest stays" $? "$(ls "$game/System/BriscaSpindle")" ;;
    content-link) [ -L "$game/System/BriscaSpindle/content/Data/StaticMeshes/x.usx" ]
                  check "last $state: the link stays, named" $? "$(ls -l "$game/System/BriscaSpindle/content/Data/StaticMeshes")" ;;
    user-link) [ -L "$scratch/user/launcher.ini" ] && [ -e "$scratch/last-synced-launcher.ini" ]
               check "last $state: the link and what it leads to stay" $? "$(ls -l "$scratch/user")"
               rm -f "$scratch/user/launcher.ini" ;;
    spindle-copy|gone-entry) [ ! -e "$game/System/BriscaSpindle" ] && [ ! -e "$game/System/d3d9.dll" ]
                             check "last $state: nothing of the tool's is left" $? "$(ls -R "$game/System")" ;;
  esac
  # The window's install where the manifest was lost: it records the backup as the original.
  if [ "$state" = lost ]; then
    last_game "$state"
    render "last-$state-installed" 1920 1040 start do=install message
    grep -qF 'System\dsound.dll=replaced' "$game/System/BriscaSpindle/install.ini"
    check "last $state: the install takes the backup as the original" $? "$(cat "$game/System/BriscaSpindle/install.ini")"
  fi
done <<'ROWS'
long|Content: 4 file(s) out of reach;CONTENT OUT OF REACH;The game folder's path is too long to read them: move the game to a folder whose path has at most|4 content file(s) the install manifest lists (such as System\\BriscaSpindle\\content\\Data\\StaticMeshes\\a.usx) cannot be read: the game folder's path is too long for them|CONTINUE stops with this message|A removal changes nothing here; it stops with this message:|The spindle was not removed: the game folder's path is now too long
lost|Spindle's files are here without a record|"spindle":"without_record"|No install manifest records this game's originals: the install takes dsound.dll in {game}\System\BriscaSpindle\backup as the game's own, and UNINSTALL puts it back.|A removal changes nothing here; it stops with this message:|No install manifest was found in
content-link|Spindle v2.01 installed|"spindle":"installed"|> SPINDLE ......... stays installed, v2.01|{game}\System\BriscaSpindle\content\Data\StaticMeshes\x.usx is a link or junction, which the tool neither follows nor can remove here; remove the link itself (not what it leads to).|{game}\System\BriscaSpindle\content\Data\StaticMeshes\x.usx is a link or junction, which the tool neither follows nor can remove here
user-link|Spindle v2.01 installed|"spindle":"installed"|> SPINDLE ......... stays installed, v2.01|the tool removes no link to your settings, nor what it leads to. Remove the link itself (never what it leads to), or choose REMOVE, KEEP MY SETTINGS.|the tool removes no link to your settings, nor what it leads to.
spindle-copy|Spindle v2.01 installed|verify:System\\BriscaSpindle\\backup\\d3d9.dll: a copy of the spindle's own d3d9.dll, no original of this game; --uninstall removes it|> SPINDLE ......... stays installed, v2.01|- System\BriscaSpindle\backup\d3d9.dll: a copy of the spindle's own d3d9.dll, no original of this game; UNINSTALL removes it|System\BriscaSpindle\backup\d3d9.dll: a copy of the spindle's own d3d9.dll, no original of this game, removed
gone-entry|Content: 1 file(s) installed|"content":["System\\BriscaSpindle\\content\\Data\\StaticMeshes\\gone_since.usx"]|> SPINDLE ......... stays installed, v2.01|The spindle and the content it installed are taken out|1 content file(s) removed
ROWS
rm -f "$scratch/user/launcher.ini"
game=$main_game
}

# What else the window says in its own words: the install overlay of a game moved to a path too
# long for it, on which the spindle is installed, does not call it uninstalled; WEAPONS & GEAR marks
# a chosen choice that the game's container builds nothing of, as START does; REMOVE EVERYTHING on
# a game with only the older tool's traces does not promise that the per-user launcher.ini goes,
# and the removal keeps it; a removal keeping the settings says so once; a rejected Double Agent
# link is told with the window's own buttons.
own_words() {
verdict_game container
# shellcheck disable=SC2086
render "own-container-weapons-660x600" 660 600 weap $extra
says "own-container-weapons-660x600" "NOT BUILT ON THIS CONTAINER"
traces_game
printf '[launcher]\r\ndouble-agent-exe=C:\\DA\\SplinterCell4.exe\r\n' >"$scratch/user/launcher.ini"
render "own-traces-remove-660x600" 660 600 start remove
! painted "own-traces-remove-660x600" | words | grep -qF "leavesnothingbehind,onthisPCaswell"
check "own traces: REMOVE EVERYTHING promises no more than it does" $? "$(painted "own-traces-remove-660x600" | tail -20)"
render "own-traces-removed-1920x1040" 1920 1040 start do=remove-all message
[ -e "$scratch/user/launcher.ini" ]; check "own traces: the per-user launcher.ini stays" $? "$(ls "$scratch/user")"
rm -f "$scratch/user/launcher.ini"
game="$scratch/own-kept"; make_game "$game"
# The window's install writes the settings that the removal then keeps.
render "own-kept-installed-660x600" 660 600 start do=install
render "own-kept-removed-1920x1040" 1920 1040 start do=remove message
! painted "own-kept-removed-1920x1040" | grep -qF "settings kept;"
check "own kept: the settings kept are said once" $? "$(painted "own-kept-removed-1920x1040" | grep -F Uninstall)"
says "own-kept-removed-1920x1040" "your settings were kept."
printf '[launcher]\r\ndouble-agent-exe=%s\r\n' "$(native_path "$scratch/gone/SplinterCell4.exe")" >"$scratch/user/launcher.ini"
game="$scratch/own-rejected"; make_game "$game"
printf '%s\r\n' '[content]' 'knife=double-agent' >"$game/System/launcher.ini.new"
mkdir -p "$game/System/BriscaSpindle"; mv "$game/System/launcher.ini.new" "$game/System/BriscaSpindle/launcher.ini"
for item in "" plan; do
  render "own-rejected${item:+-$item}-660x600" 660 600 start $item
  ! painted "own-rejected${item:+-$item}-660x600" | grep -qF "double-agent-exe"
  check "own rejected${item:+ $item}: the window names its own buttons" $? "$(painted "own-rejected${item:+-$item}-660x600" | grep -F double-agent)"
done
rm -f "$scratch/user/launcher.ini"
game=$main_game
}

# What the window tells of the player's own files, in English and whole: an ASI loader as
# dsound.dll with this game's widescreen plugin (its usual name, in System\scripts) is named with
# the plugin on START under the spindle's lamp and in INSTALL's plan, each line uncut; a backup of
# the older tool that does not read as a package is named with why in English, never in the
# reader's own words (every render checks that no system text is painted).
players_files() {
game="$scratch/fixes-game"; make_game "$game"
other_dll "$game/System/dsound.dll" 'an ASI loader IsUltimateASILoader' 'Ultimate ASI Loader'
mkdir -p "$game/System/scripts"; printf 'a widescreen fix' >"$game/System/scripts/SplinterCellChaosTheory.WidescreenFix.asi"
for size in 660x600 1024x768 1920x1040; do
  render "fixes-plan-$size" "${size%x*}" "${size#*x}" start plan
  says "fixes-plan-$size" "SplinterCellChaosTheory.WidescreenFix.asi"
done
run --install --game "$(native_path "$game")"; expect "fixes: install" 0 'calls itself \"Ultimate ASI Loader\"'
for size in 660x600 1024x768 1920x1040; do
  render "fixes-start-$size" "${size%x*}" "${size#*x}" start
  says "fixes-start-$size" "SplinterCellChaosTheory.WidescreenFix.asi"
  agree "fixes" "fixes-start-$size" 'System\dsound.dll (calls itself "Ultimate ASI Loader") with the plugin it loads, System\scripts\SplinterCellChaosTheory.WidescreenFix.asi'
done
game="$scratch/unread-backup-game"; make_game "$game"
printf 'the older tool' >"$game/System/Ingredients_Obj.usx.original"
for size in 660x600 1024x768 1920x1040; do
  render "unread-backup-plan-$size" "${size%x*}" "${size#*x}" start plan
  agree "unread backup" "unread-backup-plan-$size" 'System\Ingredients_Obj.usx.original cannot be used as it is (it begins with 0x20656874, where an Unreal package begins with 0x9E2A83C1)'
done
game=$main_game
}

# The parts, about as long each under Wine (ctest's exe_snapshot_1 to _14, patch/CMakeLists.txt);
# a new row goes into one of the tables above, a new function into the shortest part. A table of
# states, whose every row renders its pictures at three sizes and runs the jobs, is dealt to parts
# by its rows, so that no part comes near ctest's limit on a loaded machine of two processors.
real_results_first() { real_results 1 4; }
real_results_rest() { real_results 5 1000; }
# The two states that are made by an install (the manifest lost, the copied tool folder) take
# longest: one in each part.
verdict_states_first() { verdict_states 1 2; }
verdict_states_rest() { verdict_states 3 4; }
last_states_first() { last_states 1 3; }
last_states_rest() { last_states 4 1000; }
spindle_not_whole_first() { spindle_not_whole 1 2; }
spindle_not_whole_rest() { spindle_not_whole 3 1000; }
# The spindle whole over an original its backup folder lost: said before, and the removal ends.
verdict_states_backup() { verdict_states 5 5; }
run_part "$part" \
  "states_660" \
  "states_880_690" \
  "states_1100_1920" \
  "rejected_links long_status sizes_table verdict_lost_message own_words players_files" \
  "verdict_states_first" \
  "verdict_states_rest" \
  "longest_overlays" \
  "real_results_first" \
  "real_results_rest" \
  "agreements" \
  "last_states_first" \
  "last_states_rest" \
  "spindle_not_whole_first" \
  "spindle_not_whole_rest" \
  "verdict_states_backup"

pictures_read
finish
