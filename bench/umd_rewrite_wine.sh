#!/usr/bin/env bash
# The container rewrite of the Windows program under Wine beside Windows' own CopyFileExW of the
# same 1 GiB container and a plain write of as many bytes (the disk's own rate), each timed until
# its output is on the disk: rounds of the three (taking turns in going first, each after a sync
# and in a process of its own), then each round's ratios, the medians and each side's peak
# working set. Usage: bench/umd_rewrite_wine.sh [build/windows] [rounds]
#
# On a virtual machine whose balloon reports free memory to the host, pages a side frees (each
# side deletes its output) are handed back a few seconds later, and the next write into the page
# cache pays a host fault for every such page: a 1 GiB write took 0.2 s right after another
# file was deleted and 0.6-1.2 s five seconds later. Which side found its pages still at hand
# depended on the timing of the one before it, so every side now starts once the handing back has
# settled: each pays for fresh pages alike.
set -eu
cd "$(dirname "$0")/.."
tree=${1:-build/windows}
rounds=${2:-9}
exe="$PWD/$tree/bench/bs_umd_rewrite_timing.exe"
[ -f "$exe" ] || { echo "no $exe: build the Windows tree first" >&2; exit 1; }
export WINEPREFIX="$PWD/$tree/wineprefix" WINEDEBUG=-all
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true
wine wineboot </dev/null >/dev/null 2>&1 || true
wine "$exe" make "Z:$folder" </dev/null
results="$folder/results.txt"
sides=(copy rewrite disk)
# Waits until the guest's free page reporting has been still for three seconds (at most 30 s);
# returns at once on a machine without it.
reported=/sys/module/page_reporting/parameters/reported_kib
settle() {
  sync
  [ -r "$reported" ] || return 0
  local last still=0 now
  last=$(cat "$reported")
  for ((waited = 0; waited < 30 && still < 3; waited++)); do
    sleep 1
    now=$(cat "$reported")
    if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; last=$now; fi
  done
}
for ((round = 0; round < rounds; round++)); do
  for ((k = 0; k < 3; k++)); do
    side=${sides[$(((round + k) % 3))]}
    settle
    echo "$round $(wine "$exe" "$side" "Z:$folder" </dev/null)" >>"$results"
  done
done
wineserver -k || true
size_mib=$(awk -v b="$(stat -c %s "$folder/dynamic-pc.umd")" 'BEGIN {print b / 1048576}')
awk -v m="$size_mib" -v n="$rounds" '
  { seconds[$2, $1] = $3; if ($4 > peak[$2]) peak[$2] = $4 }
  function median(side,    i, j, t, v) {
    for (i = 0; i < n; i++) v[i] = seconds[side, i]
    for (i = 1; i < n; i++) for (j = i; j > 0 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return (n % 2) ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2
  }
  END {
    printf "container %.0f MiB, %d rounds, every side flushed to the disk\n", m, n
    printf "round  CopyFileExW MiB/s  rewrite MiB/s  disk MiB/s  rewrite/CopyFileExW  rewrite/disk\n"
    lowest = 1e9
    for (i = 0; i < n; i++) {
      r = seconds["copy", i] / seconds["rewrite", i]
      if (r < lowest) lowest = r
      printf "%5d  %17.1f  %13.1f  %10.1f  %19.2f  %12.2f\n", i + 1, m / seconds["copy", i], m / seconds["rewrite", i],
             m / seconds["disk", i], r, seconds["disk", i] / seconds["rewrite", i]
    }
    c = median("copy"); r = median("rewrite"); d = median("disk")
    printf "medians: CopyFileExW %.1f MiB/s, rewrite %.1f MiB/s, disk %.1f MiB/s\n", m / c, m / r, m / d
    printf "ratio to CopyFileExW %.2f (lowest round %.2f), to the disk %.2f\n", c / r, lowest, d / r
    printf "peak working set: CopyFileExW %.1f MiB, rewrite %.1f MiB\n", peak["copy"], peak["rewrite"]
  }' "$results"
