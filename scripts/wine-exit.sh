# Sourced by the scripts that run the program under Wine.
#
# A Wine process that has ended but whose Unix side takes longer than about a second to go (on a
# loaded machine) is killed by the wineserver: status 137, though the program gave its whole
# reply and ended with its own code. The program ends at once after its reply with its code
# recorded (TerminateProcess), so status 137 after one reply alone is Wine's, and the code a
# Windows caller gets is the reply's: its "code" for a failure, else 0. Only an output that is
# exactly one whole JSON object counts as that reply: two replies (an answer and a crash's), a
# reply with a cut-off second one, or a cut-off reply keep the status. Any other status stands,
# 139 (a segmentation fault) included: a program that faults with its stack wrecked can escape
# its crash filter after a whole reply, and that must fail, not read as the reply's code.

# Whether the text is one JSON object and nothing else but white space around it: its braces and
# brackets pair up outside strings, the outermost closes at the very end, and every string ends.
is_one_json_object() {  # is_one_json_object <text>
  local LC_ALL=C  # one byte a character, so each step below is a constant-time look-up
  local text=$1 i=0 depth=0 in_string=0 escaped=0 closed=0 c
  text=${text#"${text%%[![:space:]]*}"}
  text=${text%"${text##*[![:space:]]}"}
  [ "${text:0:1}" = "{" ] || return 1
  while [ $i -lt ${#text} ]; do
    c=${text:i:1}
    i=$((i + 1))
    [ $closed = 1 ] && return 1  # something after the object closed
    if [ $in_string = 1 ]; then
      if [ $escaped = 1 ]; then escaped=0
      elif [ "$c" = '\' ]; then escaped=1
      elif [ "$c" = '"' ]; then in_string=0
      fi
      continue
    fi
    case "$c" in
      '"') in_string=1 ;;
      '{' | '[') depth=$((depth + 1)) ;;
      '}' | ']')
        depth=$((depth - 1))
        [ $depth -lt 0 ] && return 1
        [ $depth = 0 ] && closed=1
        ;;
    esac
  done
  [ $closed = 1 ] && [ $in_string = 0 ]
}

wine_exit_code() {  # wine_exit_code <status> <reply>: prints the program's exit code
  local status=$1 reply=$2 rest
  local ended=$status
  if [ "$status" = 137 ] && is_one_json_object "$reply"; then
    case "$reply" in
      '{"ok":false,"code":'[0-9]*) rest=${reply#'{"ok":false,"code":'}; status=${rest%%[!0-9]*} ;;
      '{"ok":false'*) ;;  # a failure whose code cannot be read keeps Wine's status
      *) status=0 ;;
    esac
    [ "$status" = "$ended" ] ||
      echo "note: Wine ended the finished program's process with status $ended; its exit code $status comes from its reply" >&2
  fi
  echo "$status"
}

# Whether Wine itself says on standard error (the file) that it could not start or keep the
# program: "wine: ...", "wine client error", or its failure to map a new process's shared user
# data (status c0000018, an address taken by chance), which the runs show with
# WINEDEBUG=-all,err+virtual.
wine_never_started_in() {  # wine_never_started_in <standard error file>
  grep -qE '^(wine: |wine client error)|virtual_alloc_first_teb|failed to map the shared user data' "$1"
}

# Whether a run is run once more: it ended with status 1, wrote nothing at all, and Wine said that
# it never started the program. A run with any output, another status, or no such line of Wine's
# is the program's own and stands.
wine_run_again() {  # wine_run_again <status> <output> <standard error file>
  [ "$1" = 1 ] && [ -z "$2" ] && wine_never_started_in "$3"
}

# The one way the test scripts and the demo start a program under Wine (the program, the picture
# probe, a helper that holds a file, the game's stand-in, Wine's cmd): its standard output and
# standard error go to the files given (a device such as /dev/null or /dev/full counts as no
# output), standard input is the caller's, and a run that Wine never started (`wine_run_again`)
# is said on standard error and run once more. Its status is the run's own. Natively (`emulator`
# empty) it runs once.
run_started() {  # run_started <emulator or ""> <stdout file> <stderr file> <program> <arguments...>
  local emulator=$1 out=$2 err=$3 status output=""
  shift 3
  ${emulator:+"$emulator"} "$@" >"$out" 2>"$err"
  status=$?
  [ -f "$out" ] && output=$(cat "$out")
  if [ -n "$emulator" ] && [ -f "$err" ] && wine_run_again "$status" "$output" "$err"; then
    echo "note: Wine ended a run of $(basename "$1") with status 1 and no output; it is run once more. Wine wrote: $(head -c 2000 "$err")" >&2
    ${emulator:+"$emulator"} "$@" >"$out" 2>"$err"
    status=$?
  fi
  return "$status"
}
