#!/usr/bin/env bash
# cxeval-match benchmark: 200,000 predictions against 5,000 references
# (bench/gen_match.cpp), run as a whole process in a few settings; 12
# prediction files of 10,000 complexes against the same references in one
# table (-r); and a chain of 200,000 against 200,000 that forms one
# component; and 8,000 predictions against 8,000 references that all hold one
# hub protein (64 M pairs in the maximum matching; goal 256 MiB); prints a
# Markdown table of wall time (median of the runs), peak RSS, and
# `LC_ALL=C wc -w` over the same two files for scale.
#
#   bench/match.sh [--runs N] [--data DIR] [--no-build]
#
# Data in $CXEVAL_BENCH_DATA/match or /tmp/cxeval-bench/match (never inside
# the repository). Not part of the tests or of CI.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=5
data="${CXEVAL_BENCH_DATA:-/tmp/cxeval-bench}/match"
bench_generated cxeval-match cxeval_gen_match "$@"
P="$data/match_pred.txt" R="$data/match_ref.txt" N="$data/match_network.txt"
[ -f "$N" ] || { echo "generating into $data ..." >&2; "$gen" "$data"; }
CP="$data/match_chain_pred.txt" CR="$data/match_chain_ref.txt"
[ -f "$CR" ] || "$gen" "$data" --chain
[ -f "$data/match_many_12.txt" ] || "$gen" "$data" --many 12 10000
HP="$data/match_hub_pred.txt" HR="$data/match_hub_ref.txt"
[ -f "$HR" ] || {
  awk 'BEGIN { for (i = 1; i <= 8000; i++) print "P" i " HUB p" i }' >"$HP"
  awk 'BEGIN { for (i = 1; i <= 8000; i++) print "R" i " HUB r" i }' >"$HR"
}
many=()
for k in $(seq 1 12); do many+=("$data/match_many_$k.txt"); done

# measure CMD...: sets wall (median seconds) and rss (largest peak RSS, MiB).
measure() {
  local t=() r=() i s e
  for ((i = 0; i < runs; i++)); do
    s=$(now)
    /usr/bin/time -f "%M" -o "$data/.rss" "$@" >"$data/.stdout" 2>/dev/null
    e=$(now)
    t+=("$(echo "$e - $s" | bc -l)")
    r+=("$(tail -1 "$data/.rss")")
  done
  wall=$(printf '%s\n' "${t[@]}" | median)
  rss=$(printf '%s\n' "${r[@]}" | sort -n | tail -1 | awk '{printf "%.0f", $1/1024}')
}

measure env LC_ALL=C wc -w "$P" "$R"
wc_s=$wall
rows=()
row() {  # name, then the command's arguments
  local name=$1
  shift
  measure "$bin" "$@"
  rows+=("$(printf '| %-28s | %6.2f | %7s | %6.2f | %s |' "$name" "$wall" "$rss" "$(echo "$wall / $wc_s" | bc -l)" \
    "$(awk -F'\t' '$1=="references"{r=$2} $1=="predictions"{p=$2} $1=="mmr"{m=$2}
      $1=="prediction"{for(i=1;i<=NF;i++)c[$i]=i; getline; r=$c["references"]; p=$c["predictions"]; m=$c["mmr"]}
      END{printf "%s refs, %s preds, mmr %s", r, p, m}' "$data/.stdout")")")
}
row "default (t = 0.25)" "$P" "$R"
row "--restrict-to" --restrict-to "$N" "$P" "$R"
row "--min-overlap 0" --min-overlap 0 "$P" "$R"
row "--mmr-overlap 0 (all pairs)" --mmr-overlap 0 "$P" "$R"
row "-o detail.tsv" -o "$data/detail.tsv" "$P" "$R"
row "-o detail.tsv.gz" -o "$data/detail.tsv.gz" "$P" "$R"
# Table rows: the result column shows the first row.
row "-r: 12 x 10,000 predictions" -r "$R" "${many[@]}"
row "-r, -t 1" -t 1 -r "$R" "${many[@]}"
row "-r, --min-overlap 0" --min-overlap 0 -r "$R" "${many[@]}"
row "-r, --mmr-overlap 0" --mmr-overlap 0 -r "$R" "${many[@]}"
# One connected component of 400,000 complexes, every pair at the same score.
row "chain: one giant component" "$CP" "$CR"
# Every pair shares the hub: the matching's 64 M edges are made again as needed.
row "hub: 8,000 x 8,000" -o "$data/hub_detail.tsv" "$HP" "$HR"

echo
echo "cxeval-match benchmark, $(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), median of $runs runs"
echo "inputs: $(wc -l <"$P") predictions, $(wc -l <"$R") references, $(du -m "$P" | cut -f1) MB; LC_ALL=C wc -w over both: $(printf '%.2f' "$wc_s") s"
echo
echo "| setting                      | wall s | RSS MiB | / wc -w | result |"
echo "|------------------------------|--------|---------|---------|--------|"
printf '%s\n' "${rows[@]}"
