#!/usr/bin/env bash
# cxeval-report --network benchmark: the network view of a prediction of
# 6,000 complexes (a partition of 20,000 proteins) on a network of 300,000
# edges (bench/gen_network.cpp), without and with 100 random baselines.
# Prints a Markdown table of wall time (median of the runs), CPU time (user +
# system, median), peak RSS, and the step times of the median run
# (CXEVAL_STEP_TIMES): "reading the network" is the reading; what follows it
# is the network view (every complex, the clustering's four values, the
# tables and the page).
#
#   bench/network.sh [--runs N] [--data DIR] [--no-build]
#
# Data in $CXEVAL_BENCH_DATA/network or /tmp/cxeval-bench/network (never
# inside the repository). Not part of the tests or of CI.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=5
data="${CXEVAL_BENCH_DATA:-/tmp/cxeval-bench}/network"
bench_generated cxeval-report cxeval_gen_network "$@"
N="$data/network.txt" P="$data/prediction.txt"
[ -f "$P" ] || { echo "generating into $data ..." >&2; "$gen" "$data"; }

# measure ARGS...: wall, cpu (medians, s), rss (largest, MiB), and the step
# times of the last run.
measure() {
  local t=() c=() r=() i
  for ((i = 0; i < runs; i++)); do
    CXEVAL_STEP_TIMES=1 /usr/bin/time -f "%e %U %S %M" -o "$data/.time" \
      "$bin" --network "$N" -o "$data/out" "$@" "$P" 2>"$data/.steps" >/dev/null
    read -r e u s m <"$data/.time"
    t+=("$e")
    c+=("$(echo "$u + $s" | bc -l)")
    r+=("$m")
  done
  wall=$(printf '%s\n' "${t[@]}" | median)
  cpu=$(printf '%s\n' "${c[@]}" | median)
  rss=$(printf '%s\n' "${r[@]}" | sort -n | tail -1 | awk '{printf "%.0f", $1/1024}')
  steps=$(grep -i "step\|s$" "$data/.steps" | grep -v "^network:\|^Warning" | tr '\n' ';' | sed 's/;$//')
}

echo "| run | wall s | CPU s | peak RSS MiB | steps |"
echo "|---|---|---|---|---|"
for random in 0 100; do
  measure --random "$random"
  printf '| --random %s | %.2f | %.2f | %s | %s |\n' "$random" "$wall" "$cpu" "$rss" "$steps"
done
