#!/usr/bin/env bash
# cxeval-match --cliques benchmark: 5,000 predictions of 2-20 members
# against 3,000 references of 2-30 over 8,000 proteins, every k, both
# conventions (goal: 2 s, 512 MiB); the same with the predictions as
# exclusion complexes; and a 200-member prediction holding a 150-member
# reference (goal: 0.1 s). Prints a Markdown table of wall and CPU time
# (median of the runs) and peak RSS.
#
#   bench/cliques.sh [--runs N] [--data DIR] [--no-build]
#
# Data in $CXEVAL_BENCH_DATA/match or /tmp/cxeval-bench/match (never inside
# the repository). Not part of the tests or of CI.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=5
data="${CXEVAL_BENCH_DATA:-/tmp/cxeval-bench}/match"
bench_generated cxeval-match cxeval_gen_match "$@"
P="$data/clique_pred.txt" R="$data/clique_ref.txt"
[ -f "$data/clique_big_ref.txt" ] || "$gen" "$data" --cliques

# measure CMD...: sets wall and cpu (median seconds) and rss (largest, MiB).
measure() {
  local t=() c=() r=() i
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %U %S %M" -o "$data/.time" "$@" >"$data/.stdout" 2>/dev/null
    read -r e u s m <"$data/.time"
    t+=("$e")
    c+=("$(echo "$u + $s" | bc -l)")
    r+=("$m")
  done
  wall=$(printf '%s\n' "${t[@]}" | median)
  cpu=$(printf '%s\n' "${c[@]}" | median)
  rss=$(printf '%s\n' "${r[@]}" | sort -n | tail -1 | awk '{printf "%.0f", $1/1024}')
}
rows=()
row() {  # name, then the command's arguments
  local name=$1
  shift
  measure "$bin" "$@"
  rows+=("$(printf '| %-34s | %6.2f | %6.2f | %7s | %s |' "$name" "$wall" "$cpu" "$rss" \
    "$(awk -F'\t' '$1=="clique_max_k"{k=$2} $1=="clique_f1_per_complex"{f=$2} $1=="clique_f1_distinct"{d=$2}
      END{printf "k to %s, F1 %s per complex, %s distinct", k, f, d}' "$data/.stdout")")")
}
row "5,000 x 3,000, --cliques" --cliques "$P" "$R"
row "the same, -t 1" -t 1 --cliques "$P" "$R"
row "--exclude (the predictions)" --exclude "$P" "$P" "$R"
row "without --cliques" "$P" "$R"
row "200 holding 150, --cliques" --cliques "$data/clique_big_pred.txt" "$data/clique_big_ref.txt"

echo
echo "cxeval-match --cliques benchmark, $(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), median of $runs runs"
echo
echo "| setting                            | wall s |  CPU s | RSS MiB | result |"
echo "|------------------------------------|--------|--------|---------|--------|"
printf '%s\n' "${rows[@]}"
