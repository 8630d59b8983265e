#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest: its output goes to a file, which is passed on
# once the program has ended. A Wine program that needs the desktop starts Wine's desktop process
# (explorer.exe /desktop), which inherits the program's standard output and error and keeps them
# open until the last program using that desktop in the prefix has ended. Written straight to
# ctest's pipe, the test would count as running until then: it would hold one of ctest's
# processors for most of the test phase while the other tests ran on the rest.
# Usage: wine-test.sh <program> [arguments...]
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1
status=$?
cat "$out"
exit "$status"
