#!/usr/bin/env bash
# Renders the window to pictures with the snapshot mode, the way a developer does, and checks
# them: every tab (WEAPONS & GEAR also with a linked Double Agent), the RENDERER pages, the overlays, the model gallery and a busy window, each at
# 880 x 800 and 1920 x 1040, for the exit code, the PNG's size, its alpha, pixels of known
# colours of the frame and the list of texts that had to be cut. Also the sizes table and the
# codes of the runs that must fail.
# Usage: exe_snapshot_test.sh <emulator> <program> <bs_png_probe> <scratch folder>
set -u
emulator=$1 program=$2 probe=$3 scratch=$4
rm -rf "$scratch" && mkdir -p "$scratch/user"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/exe_test_lib.sh"

# Wine has no Consolas: the window's fixed-pitch font falls back to one that Debian ships
# (fonts-dejavu-core), so that what is cut depends on a known font.
"$emulator" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Consolas /t REG_SZ /d 'DejaVu Sans Mono' /f \
  </dev/null >/dev/null 2>&1

game="$scratch/game"
make_game "$game"

snap() {  # snap <arguments after --snapshot...>: the exit code in $code
  BRISCA_SPINDLE_DATA=$(native_path "$scratch/user") BRISCA_SPINDLE_GAME=$(native_path "$game") \
    "$emulator" "$program" --snapshot "$@" >"$scratch/out" 2>/dev/null </dev/null
  code=$?
}

# The window's palette (ui/colours.h).
background=060a07 scanline=0a140d rule=1a4e2c

# Design pixels at the UI unit of a client (ui/window_rules.h, ui/draw_kit.h).
unit_of() { local u=$(( $1 * 96 / 880 )) v=$(( $2 * 96 / 800 )); (( v < u )) && u=$v; echo $(( u < 72 ? 72 : u )); }
px() { echo $(( $1 * $2 / 96 )); }

# render <name> <width> <height> <expected code> <tab> [script items...]: renders, then checks
# the code, the picture's size and alpha, the frame's colours and the cut list, which must hold
# exactly the lines in $scratch/expected/<name>.cut.txt when the code is 2.
render() {
  local name=$1 width=$2 height=$3 want=$4 tab=$5; shift 5
  local png="$scratch/$name.png"
  snap "$tab" "$(native_path "$png")" "size=${width}x$height" "$@"
  [ "$code" = "$want" ]; check "$name code" $? "code $code (want $want)"
  local unit step mid
  unit=$(unit_of "$width" "$height")
  step=$(px 3 "$unit"); (( step < 2 )) && step=2
  mid=$(( height / 2 / step * step ))
  # Row 0 and every step-th row carry a scanline over everything; left of the margin there is
  # only the background between them; the header's rule runs at 76 design pixels.
  local probes="$(( width / 2 )),0 1,$mid 1,$(( mid + 1 )) $(( width / 2 )),$(px 76 "$unit")"
  local got
  got=$("$emulator" "$probe" "$(native_path "$png")" $probes </dev/null 2>&1 | tr -d '\r')
  local expected="$width $height 255 $scanline $scanline $background $rule"
  [ "$got" = "$expected" ]; check "$name picture" $? "got '$got' want '$expected'"
  local cuts="$png.cut.txt"
  if [ "$want" = 2 ]; then
    local listed; listed=$(cat "$cuts" 2>/dev/null; printf x)
    local wanted; wanted=$(sed 's/$/\r/' "$here/snapshot_cuts/$name.txt" | head -c -2; printf x)
    [ "$listed" = "$wanted" ]; check "$name cut list" $? "got: $(cat -A "$cuts" 2>/dev/null)"
  else
    [ ! -e "$cuts" ]; check "$name no cut list" $? "$(cat "$cuts" 2>/dev/null)"
  fi
}

# At 1920 x 1040 the type grows a little faster than the START page's left column, so its last
# lamp line is cut there (listed in snapshot_cuts/); at 880 x 800 everything fits.
for size in 880x800 1920x1040; do
  w=${size%x*} h=${size#*x}
  start_code=0; [ "$size" = 1920x1040 ] && start_code=2
  render "start-$size" "$w" "$h" "$start_code" start
  for page in 0 1 2 3 4 5; do render "renderer$page-$size" "$w" "$h" 0 renderer "page=$page"; done
  render "weapons-$size" "$w" "$h" 0 weap
  # With a linked Double Agent its choices are open; what the store lacks stays COMING SOON.
  render "weapons-da-$size" "$w" "$h" 0 weap da w=rifle:2 w=rifle-skin:1 w=knife:2
  render "sam-$size" "$w" "$h" 0 sam
  render "textures-$size" "$w" "$h" 0 TEX
  render "gallery-$size" "$w" "$h" 0 weap gallery=5
  render "install-$size" "$w" "$h" "$start_code" start plan admin
  render "remove-$size" "$w" "$h" "$start_code" start remove
  render "busy-$size" "$w" "$h" "$start_code" start busy "status=Installing ..."
done

# The sizes table: five lines without a final line end.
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
[ ! -e "$scratch/nope.png" ] && [ ! -e "$scratch/small.png" ]; check "no pictures of failed runs" $? ""

finish
