#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a full test run: installs what is missing,
# builds both trees, runs the native tests (ASan/UBSan) and the Windows tests under Wine, then
# fuzzes the binary readers. Each phase prints its time as it ends, so a slow one shows itself.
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
# The fuzz targets are compiled beside the tests, at a lower priority: the test runs leave
# processors idle while their longest programs finish.
mkdir -p build
fuzz_build_from=$SECONDS
nice -n 10 scripts/fuzz.sh build >build/fuzz-build.log 2>&1 &
fuzz_build=$!
status=0
phase "native tests" ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 600 || status=1
phase "Windows tests under Wine" ctest --test-dir build/windows -j "$jobs" --output-on-failure --timeout 900 || status=1
fuzz_built=0
phase "fuzz build (the rest of it)" wait $fuzz_build || fuzz_built=$?
echo "== fuzz build took $((SECONDS - fuzz_build_from)) s beside the tests"
if [ $fuzz_built -ne 0 ]; then
  cat build/fuzz-build.log
  echo "== fuzz build failed"
  exit 1
fi
phase "fuzzing the binary readers" scripts/fuzz.sh run || status=1
echo "== all phases took $((SECONDS - started)) s"
exit $status
