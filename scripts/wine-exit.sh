# Sourced by the scripts that run the program under Wine.
#
# A Wine process that has ended but whose Unix side takes longer than about a second to go (on a
# loaded machine) is killed by the wineserver: status 137, though the program gave its whole
# reply and ended with its own code. That code is the reply's: its "code" for a failure, else 0.
wine_exit_code() {  # wine_exit_code <status> <reply>: prints the program's exit code
  local status=$1 reply=$2 rest
  if [ "$status" = 137 ]; then
    case "$reply" in
      '{"ok":false,"code":'[0-9]*'}') rest=${reply#'{"ok":false,"code":'}; status=${rest%%[!0-9]*} ;;
      '{'*'}' | '['*']') status=0 ;;
    esac
    [ "$status" = 137 ] || echo "note: Wine killed the ended program; its exit code $status comes from its reply" >&2
  fi
  echo "$status"
}
