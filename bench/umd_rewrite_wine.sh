#!/usr/bin/env bash
# The container rewrite of the Windows program under Wine beside Windows' own CopyFileExW of the
# same 1 GiB container: rounds of one copy and one rewrite (taking turns in going first, each
# after a sync and in a process of its own), then the medians of both, their ratio and each
# side's peak working set. Usage: bench/umd_rewrite_wine.sh [build/windows] [rounds]
set -eu
cd "$(dirname "$0")/.."
tree=${1:-build/windows}
rounds=${2:-7}
exe="$PWD/$tree/bench/bs_umd_rewrite_timing.exe"
[ -f "$exe" ] || { echo "no $exe: build the Windows tree first" >&2; exit 1; }
export WINEPREFIX="$PWD/$tree/wineprefix" WINEDEBUG=-all
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true
wine wineboot </dev/null >/dev/null 2>&1 || true
wine "$exe" make "Z:$folder" </dev/null
results="$folder/results.txt"
for ((round = 0; round < rounds; round++)); do
  if ((round % 2 == 0)); then order="copy rewrite"; else order="rewrite copy"; fi
  for side in $order; do
    sync
    wine "$exe" "$side" "Z:$folder" </dev/null >>"$results"
  done
done
wineserver -k || true
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
size_mib=$(awk -v b="$(stat -c %s "$folder/dynamic-pc.umd")" 'BEGIN {print b / 1048576}')
copy_s=$(awk '$1 == "copy" {print $2}' "$results" | median)
rewrite_s=$(awk '$1 == "rewrite" {print $2}' "$results" | median)
copy_peak=$(awk '$1 == "copy" {print $3}' "$results" | sort -n | tail -1)
rewrite_peak=$(awk '$1 == "rewrite" {print $3}' "$results" | sort -n | tail -1)
awk -v m="$size_mib" -v c="$copy_s" -v r="$rewrite_s" -v cp="$copy_peak" -v rp="$rewrite_peak" -v n="$rounds" 'BEGIN {
  printf "container %.0f MiB, %d rounds (medians)\n", m, n
  printf "CopyFileExW      %7.1f MiB/s  peak working set %6.1f MiB\n", m / c, cp
  printf "container rewrite %6.1f MiB/s  peak working set %6.1f MiB\n", m / r, rp
  printf "ratio to CopyFileExW %.2f\n", c / r
}'
