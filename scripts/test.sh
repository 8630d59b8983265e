#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a full test run: installs what is missing,
# builds both trees, runs the native tests (ASan/UBSan) and the Windows tests under Wine, runs the
# demo (scripts/demo.sh, whose program build/demo the compiler cache serves from the Windows
# tree's objects but for the one source that holds the known original container) with its checks,
# then fuzzes the binary readers. Each phase prints its time as it ends, so a slow one shows itself.
# A failed set-up or build ends the run; a failed test phase fails it after the others ran.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$SECONDS
phase() {  # phase <name> <command...>: runs it and prints its time; gives the command's status
  local name=$1 from=$SECONDS code=0; shift
  echo "== $name"
  "$@" || code=$?
  echo "== $name took $((SECONDS - from)) s"
  return $code
}
phase "set-up" scripts/deps.sh
phase "native build" scripts/build.sh native
phase "Windows build" scripts/build.sh windows
failed=()
phase "native tests" ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 600 ||
  failed+=("native tests")
phase "Windows tests under Wine" ctest --test-dir build/windows -j "$jobs" --output-on-failure --timeout 900 ||
  failed+=("Windows tests under Wine")
phase "demo" bash scripts/demo.sh || failed+=("demo")
phase "fuzzing the binary readers" scripts/fuzz.sh || failed+=("fuzzing the binary readers")
echo "== all phases took $((SECONDS - started)) s"
if [ ${#failed[@]} -eq 0 ]; then
  echo "== every phase passed"
  exit 0
fi
echo "== failed: $(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')"
exit 1
