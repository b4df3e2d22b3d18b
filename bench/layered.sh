#!/usr/bin/env bash
# Deep-ontology benchmark: a random layered ontology of 120,000 terms (the
# root, then 19 layers, 3 parents a term in the layer above; a deep term has
# tens of thousands of ancestors) with 20,000 genes of 5 annotations each on
# random terms (bench/gen_layered.cpp). Times `cxeval-prepare similarity
# --measure Resnik` on 1,000 random gene pairs (the information content of
# every term, then the ancestors of the pairs' terms) and `cxeval-prepare
# terms` (the genes below every term; about 1 G gene-term pairs after
# propagation, 3,400 informative terms written). Prints a Markdown table of
# wall time (median of the runs), CPU time (user + system, median) and peak
# RSS. Goal: each under 3 s and 512 MiB.
#
#   bench/layered.sh [--runs N] [--data DIR] [--no-build]
#
# Data in $CXEVAL_BENCH_DATA/layered or /tmp/cxeval-bench/layered (never
# inside the repository). Not part of the tests or of CI.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=3
data="${CXEVAL_BENCH_DATA:-/tmp/cxeval-bench}/layered"
bench_generated cxeval-prepare cxeval_gen_layered "$@"
O="$data/layered.obo" A="$data/layered.gaf"
[ -f "$data/pairs.txt" ] || { echo "generating into $data ..." >&2; "$gen" "$data"; }

# measure ARGS...: wall, cpu (medians, s) and rss (largest, MiB) of the runs.
measure() {
  local t=() c=() r=() i
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %U %S %M" -o "$data/.time" "$bin" "$@" -o "$data/out" 2>/dev/null
    read -r e u s m <"$data/.time"
    t+=("$e")
    c+=("$(echo "$u + $s" | bc -l)")
    r+=("$m")
  done
  wall=$(printf '%s\n' "${t[@]}" | median)
  cpu=$(printf '%s\n' "${c[@]}" | median)
  rss=$(printf '%s\n' "${r[@]}" | sort -n | tail -1 | awk '{printf "%.0f", $1/1024}')
}

echo "| run | wall s | CPU s | peak RSS MiB | goal |"
echo "|---|---|---|---|---|"
measure similarity -g "$O" -a "$A" --measure Resnik --pairs "$data/pairs.txt"
printf '| similarity --measure Resnik, 1,000 pairs | %.2f | %.2f | %s | 3 s, 512 MiB |\n' "$wall" "$cpu" "$rss"
measure terms -g "$O" -a "$A"
printf '| terms | %.2f | %.2f | %s | 3 s, 512 MiB |\n' "$wall" "$cpu" "$rss"
