#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (address and undefined sanitizers) in
# build/fuzz and runs each for a bounded time (FUZZ_SECONDS, 30 by default), all at once.
# Seeds come from the test kit's writers; inputs kept in fuzz/regressions/<target> (earlier
# crashes) are replayed first. Any crash, leak, timeout or allocation above the limit fails.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
out=build/fuzz
[ -x build/native/testkit/bs_make_fuzz_seeds ] || scripts/build.sh native
source scripts/configure.sh
configure fuzz "$out" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$out" -j "$(nproc)" >/dev/null
rm -rf "$out/seeds"
build/native/testkit/bs_make_fuzz_seeds "$out/seeds" >/dev/null
mkdir -p "$out/artifacts"
# All targets run at once and share the processors, and libFuzzer times a unit by the clock:
# a unit may take 10 s of its share, so the limit grows with the targets each processor carries.
targets=("$out"/targets/*_fuzz)
processors=$(nproc)
unit_timeout=$(( 10 * ((${#targets[@]} + processors - 1) / processors) ))
pids=()
names=()
for exe in "${targets[@]}"; do
  name=$(basename "$exe" _fuzz)
  corpus="$out/corpus/$name"
  mkdir -p "$corpus"
  dirs=("$corpus" "$out/seeds/$name")
  [ -d "fuzz/regressions/$name" ] && dirs+=("fuzz/regressions/$name")
  "$exe" -max_total_time="$seconds" -timeout="$unit_timeout" -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -artifact_prefix="$out/artifacts/$name-" "${dirs[@]}" >"$out/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second.s.' "$out/${names[$i]}.log" | tail -1)"
  else
    echo "fuzz ${names[$i]}: FAILED (see $out/${names[$i]}.log and $out/artifacts)"
    tail -30 "$out/${names[$i]}.log"
    status=1
  fi
done
exit $status
