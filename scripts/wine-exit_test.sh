#!/usr/bin/env bash
# The exit code that scripts/wine-exit.sh reads from a run Wine killed after it ended: only an
# output that is exactly one whole JSON object gives its code; anything else keeps 137.
cd "$(dirname "$0")"
. ./wine-exit.sh
passed=0 failed=0
row() {  # row <name> <status> <output> <wanted code>
  local got
  got=$(wine_exit_code "$2" "$3" 2>/dev/null)
  if [ "$got" = "$4" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1: $got (want $4)"; fi
}
ok='{"ok":true,"notes":["0 content file(s) removed","settings removed"]}'
failure='{"ok":false,"code":3,"error":"The game is running: close it, then try again."}'
crash='{"ok":false,"code":1,"error":"The program stopped unexpectedly."}'
row "an answer" 137 "$ok" 0
row "an answer and its line break" 137 "$ok"$'\n' 0
row "a failure gives its code" 137 "$failure" 3
row "braces and quotes inside strings" 137 '{"ok":true,"notes":["a } and a \" and a {"]}' 0
row "a native status stands" 1 "$ok" 1
row "a fault after the reply stands" 139 "$ok" 139
row "a fault after a failure stands" 139 "$failure" 139
row "a status other than Wine's stands" 134 "$ok" 134
row "a crash of the program answers twice" 139 "$ok$crash" 139
row "an answer then the crash's reply" 137 "$ok$crash" 137
row "two replies on two lines" 137 "$ok"$'\n'"$failure" 137
row "a reply with a cut-off second one" 137 "$ok"'{"ok":false,"co' 137
row "a cut-off reply" 137 '{"ok":true,"notes":["0 content' 137
row "a reply whose last string is open" 137 '{"ok":true,"notes":["}' 137
row "an array" 137 '["a"]' 137
row "text before the reply" 137 "err: $ok" 137
row "no output" 137 "" 137
row "a failure without its code" 137 '{"ok":false,"error":"x"}' 137

# The rule that runs again a run Wine never started: only status 1, no output at all and a line of
# Wine's own on standard error.
err=$(mktemp)
trap 'rm -f "$err"' EXIT
again() {  # again <name> <status> <output> <standard error> <wanted: yes or no>
  local got=no
  printf '%s' "$4" >"$err"
  wine_run_again "$2" "$3" "$err" && got=yes
  if [ "$got" = "$5" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1: $got (want $5)"; fi
}
again "Wine could not map the shared user data" 1 "" \
  $'0024:err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\n' yes
again "Wine could not start the program" 1 "" $'wine: could not load kernel32.dll, status c0000135\n' yes
again "Wine's client lost its server" 1 "" $'wine client error:0: write: Bad file descriptor\n' yes
again "a failure of the program's, with its reply" 1 "$failure" $'wine: failed to map the shared user data\n' no
again "status 1 and no reply, Wine silent" 1 "" "" no
again "the program's own words on standard error" 1 "" $'the reply could not be written: the disk is full\n' no
again "a fault, Wine speaking" 139 "" $'wine: Unhandled page fault\n' no
again "a line that only mentions wine" 1 "" $'note: the program ran under wine: fine\n' no

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
