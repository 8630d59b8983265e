# Sourced by the build scripts: compiles go through ccache when it is there, so a second clone
# of the project (CI's, after a developer's own builds) reuses the objects of the first.
# The base folder makes the paths on the compile lines relative to the clone, and the compile
# folder is left out of the hash, so clones in different folders share their hits.
# Sets BS_LAUNCHER to the cmake options that put ccache in front of the compilers.
BS_LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
  BS_LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
