#!/usr/bin/env bash
# Starts or stops the Wine prefix that the Windows tests of one build tree share.
# Usage: wine-prefix.sh start <prefix> [<letter>:<folder>] | stop <prefix>; the folder given
# becomes that drive of the prefix.
# The server and its services get /dev/null for input and output: a wineserver that inherits
# ctest's pipes keeps them open and makes ctest wait forever.
set -u
action=$1
export WINEPREFIX=$2 WINEDEBUG=-all
case "$action" in
  start)
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot </dev/null >/dev/null 2>&1
    if [ -n "${3:-}" ]; then
      drive=$(printf '%s' "${3:0:1}" | tr 'A-Z' 'a-z')
      ln -sfn "${3:2}" "$WINEPREFIX/dosdevices/$drive:"
    fi
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
exit 0
