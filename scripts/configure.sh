# Sourced by the build scripts: `configure <source folder> <tree> <cmake options...>` configures
# a build tree with ccache in front of the compilers (scripts/ccache-env.sh) and Ninja as the
# generator. Ninja runs the compiles of every target from one queue, where Make waits for a
# target's libraries before it compiles the target's own sources; Make serves where Ninja is
# missing. A tree made by the other generator starts afresh.
source "$(dirname "${BASH_SOURCE[0]}")/ccache-env.sh"
BS_GENERATOR="Unix Makefiles"
command -v ninja >/dev/null 2>&1 && BS_GENERATOR=Ninja
configure() {
  local source=$1 tree=$2; shift 2
  if [ -f "$tree/CMakeCache.txt" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$BS_GENERATOR" "$tree/CMakeCache.txt"; then
    rm -rf "$tree"
  fi
  cmake -G "$BS_GENERATOR" -S "$source" -B "$tree" "$@" "${BS_LAUNCHER[@]}" >/dev/null
}
