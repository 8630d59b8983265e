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

# Every program the scripts start under Wine goes through `run_started`: a stand-in for Wine that
# fails to start the program the first time (as Wine does now and then) is run once more, and the
# second run's output and status stand; a run that answered, or failed on its own, runs once.
stand_in=$(mktemp -d)
trap 'rm -rf "$err" "$stand_in"' EXIT
cat >"$stand_in/wine" <<'STANDIN'
#!/usr/bin/env bash
# Fails to start the program while the count file says so, as Wine does, then runs it.
count=$(cat "$COUNT_FILE"); echo $((count + 1)) >"$COUNT_FILE"
if [ "$count" -lt "$FAILS" ]; then echo "0024:err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018" >&2; exit 1; fi
exec "$@"
STANDIN
chmod +x "$stand_in/wine"
started() {  # started <name> <runs Wine fails> <program...> -- wanted: <status> <output> <runs>
  local name=$1 fails=$2 status want_status want_out want_runs; shift 2
  local program=()
  while [ "$1" != -- ]; do program+=("$1"); shift; done
  want_status=$2 want_out=$3 want_runs=$4
  echo 0 >"$stand_in/count"
  COUNT_FILE="$stand_in/count" FAILS=$fails run_started "$stand_in/wine" "$stand_in/out" "$stand_in/err" "${program[@]}" \
    </dev/null 2>/dev/null
  status=$?
  if [ "$status:$(cat "$stand_in/out"):$(cat "$stand_in/count")" = "$want_status:$want_out:$want_runs" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); echo "FAIL $name: status $status, output '$(cat "$stand_in/out")', runs $(cat "$stand_in/count")"
  fi
}
started "Wine never started it: run once more" 1 echo '{"ok":true}' -- 0 '{"ok":true}' 2
started "a run that answered runs once" 0 echo '{"ok":true}' -- 0 '{"ok":true}' 1
started "the program's own silent failure runs once" 0 false -- 1 "" 1
started "a second failure of Wine's stands" 2 echo x -- 1 "" 2

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
