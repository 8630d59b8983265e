#!/usr/bin/env bash
# Runs a Windows test program under Wine with a virtual X display of its own, for tests whose
# windows Wine shows through X. Xvfb picks a free display number itself (-displayfd), so runs of
# several trees side by side never meet. The Wine prefix given is started on that display (a
# Wine desktop started without a display keeps the null driver, and windows then fail to open),
# and both are stopped when the program ends.
# Usage: with-xvfb.sh <wine prefix> <program> [arguments...]
set -u
prefix=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb=""
cleanup() {
  "$here/wine-prefix.sh" stop "$prefix"
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -nolisten tcp -screen 0 3840x2160x24 3>"$work/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "with-xvfb: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")" WINEPREFIX=$prefix WINEDEBUG=-all,err+virtual
"$here/wine-prefix.sh" start "$prefix"
# No window manager runs on the display: unmanaged windows never wait for one.
wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f </dev/null >/dev/null 2>&1
wine "$@"
status=$?
exit "$status"
