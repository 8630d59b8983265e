#!/usr/bin/env bash
# Runs the program the way other programs run it and checks what reaches them: the bare JSON
# reply on standard output (no line end), the exit code and the result file.
# Usage: exe_cli_test.sh <emulator or ""> <program> <scratch folder>
set -u
emulator=$1 program=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
. "$(dirname "$0")/exe_test_lib.sh"

usage='Commands: --info | --find-games | --install --game <path> [--take-settings <folder>] | --uninstall --game <path> [--keep-settings] [--keep-saves] | --status --game <path> | --verify --game <path>'

run() { run_started "$emulator" "$scratch/out" "$scratch/err" "$program" "$@" </dev/null; }

# expect <name> <expected code> <expected stdout> -- <arguments...>
expect() {
  local name=$1 code=$2 want=$3; shift 4
  run "$@"
  local got_code=$?
  local got; got=$(cat "$scratch/out"; printf x); got=${got%x}
  got_code=$(code_after_wine "$got_code" "$got")
  if [ "$got_code" != "$code" ] || [ "$got" != "$want" ]; then
    echo "FAIL $name: code $got_code (want $code)"; echo "  got:  $got"; echo "  want: $want"
    failures=$((failures + 1))
  else
    passed=$((passed + 1))
  fi
}

expect unknown-option 1 "{\"ok\":false,\"code\":1,\"error\":\"Unknown command --bogus. $usage\"}" -- --bogus
expect empty-argument 1 "{\"ok\":false,\"code\":1,\"error\":\"Exactly one command is needed. $usage\"}" -- ""
expect missing-game 1 "{\"ok\":false,\"code\":1,\"error\":\"--game <path> is missing. $usage\"}" -- --status --game
expect quoted-unknown 1 "{\"ok\":false,\"code\":1,\"error\":\"Unknown command --a \\\"b\\\" c\\\\. $usage\"}" -- '--a "b" c\'

# The result file, written by the elevated run only: code, CR LF, the JSON text, CR LF.
expect result-file 1 "{\"ok\":false,\"code\":1,\"error\":\"Exactly one command is needed. $usage\"}" \
  -- --keep-saves --elevated --result-file "$scratch/result.txt"
want_file=$(printf '1\r\n{"ok":false,"code":1,"error":"Exactly one command is needed. %s"}\r\nx' "$usage")
got_file=$(cat "$scratch/result.txt" 2>/dev/null; printf x)
if [ "$got_file" != "$want_file" ]; then
  echo "FAIL result-file content: $(od -c "$scratch/result.txt" 2>/dev/null | head -3)"; failures=$((failures + 1))
else
  passed=$((passed + 1))
fi

# Any other run refuses the internal options and writes nothing: a file named there stays as it was.
printf 'notes of the user' >"$scratch/notes.txt"
expect result-file-outside 1 "{\"ok\":false,\"code\":1,\"error\":\"--result-file is only for the program's own elevated run. $usage\"}" \
  -- --info --result-file "$scratch/notes.txt"
expect data-dir-outside 1 "{\"ok\":false,\"code\":1,\"error\":\"--data-dir is only for the program's own elevated run. $usage\"}" \
  -- --info --data-dir "$scratch"
if [ "$(cat "$scratch/notes.txt")" != 'notes of the user' ]; then
  echo "FAIL result-file-outside: the file was overwritten"; failures=$((failures + 1))
else
  passed=$((passed + 1))
fi

# A reader that empties the pipe only after the program has ended still gets the whole reply
# and the exit code: the reply is written in full before the process ends.
slow=$( (run_started "$emulator" /dev/stdout "$scratch/err" "$program" --info </dev/null; echo "code $?" >"$scratch/slow-code") | (sleep 2; cat; printf x) )
slow=${slow%x}
echo "code $(code_after_wine "$(cut -d' ' -f2 "$scratch/slow-code")" "$slow")" >"$scratch/slow-code"
case "$slow" in
  '{"id":"brisca-spindle"'*'}') passed=$((passed + 1)) ;;
  *) echo "FAIL slow-reader: $(printf '%s' "$slow" | head -c 200)"; failures=$((failures + 1)) ;;
esac
[ "$(cat "$scratch/slow-code")" = "code 0" ] && passed=$((passed + 1)) ||
  { echo "FAIL slow-reader code: $(cat "$scratch/slow-code")"; failures=$((failures + 1)); }

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
