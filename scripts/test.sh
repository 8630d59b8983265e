#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a full test run: installs what is missing,
# builds both trees, runs the native tests (ASan/UBSan) and the Windows tests under Wine.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh all
jobs=$(nproc)
status=0
echo "== native tests"
ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 600 || status=1
echo "== Windows tests under Wine"
ctest --test-dir build/windows -j "$jobs" --output-on-failure --timeout 900 || status=1
echo "== fuzzing the binary readers"
scripts/fuzz.sh || status=1
exit $status
