#!/usr/bin/env bash
# SHA-256 of one 1 GiB file, in one run: the program's file digest (BM_Sha256File, built without
# sanitizers) beside `openssl dgst -sha256` and `sha256sum`, each in MB/s (10^6 bytes per
# second), with the three digests checked against each other. The file is read from the page
# cache by all three. Not part of the test run. Usage: bench/sha256_speed.sh [file]
set -eu
cd "$(dirname "$0")/.."
build=build/bench-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBS_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target bs_bench >/dev/null

file=${1:-}
if [ -z "$file" ]; then
  made_file=$(mktemp "${TMPDIR:-/tmp}/bs-sha256-XXXXXX")
  file=$made_file
  head -c 1073741824 /dev/urandom >"$file"
fi
bytes=$(stat -c %s "$file")
cat "$file" >/dev/null

now() { date +%s.%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Median MB/s of three runs of a command that prints the digest first on its line.
time_tool() {
  for _ in 1 2 3; do
    local start end
    start=$(now); "$@" "$file" | cut -d' ' -f1 >"$digest_file"; end=$(now)
    awk -v b="$bytes" -v a="$start" -v e="$end" 'BEGIN { printf "%.0f\n", b / (e - a) / 1e6 }'
  done | median
}
digest_file=$(mktemp)
trap 'rm -f "$digest_file" ${made_file:+"$made_file"}' EXIT

openssl_rate=$(time_tool openssl dgst -sha256 -r); openssl_digest=$(cat "$digest_file")
sum_rate=$(time_tool sha256sum); sum_digest=$(cat "$digest_file")

# name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,...
rows=$(BS_SHA256_BENCH_FILE="$file" "$build/bench/bs_bench" --benchmark_filter='^BM_Sha256File/' \
  --benchmark_min_time=0 --benchmark_repetitions=3 --benchmark_format=csv 2>/dev/null | grep "^\"BM_Sha256File/real_time\"")
our_rate=$(printf '%s\n' "$rows" | awk -F, '{ printf "%.0f\n", $6 / 1e6 }' | median)
our_digest=$(printf '%s\n' "$rows" | head -1 | awk -F, '{ print $8 }' | tr -d '"')

printf '%-28s %8s MB/s  %s\n' "brisca-spindle sha256_file" "$our_rate" "$our_digest"
printf '%-28s %8s MB/s  %s\n' "openssl dgst -sha256" "$openssl_rate" "$openssl_digest"
printf '%-28s %8s MB/s  %s\n' "sha256sum" "$sum_rate" "$sum_digest"
if [ "$our_digest" != "$openssl_digest" ] || [ "$our_digest" != "$sum_digest" ]; then
  echo "digests differ" >&2
  exit 1
fi
awk -v o="$our_rate" -v s="$sum_rate" -v l="$openssl_rate" 'BEGIN {
  printf "vs sha256sum: %.2fx, vs openssl: %.2fx\n", o / s, o / l }'
