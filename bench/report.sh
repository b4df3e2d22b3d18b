#!/usr/bin/env bash
# cxeval-report benchmark: the human-sized run of the goals (12 predictions
# of 6,000 complexes over 16,000 proteins, a 32 M-pair similarity file, a
# term and a localization file, one reference set, 100 random baselines on
# two threads), run as a whole process; prints wall time (median of the
# runs) and peak RSS.
#
#   bench/report.sh [--runs N] [--data DIR] [--no-build]
#
# Data (about 0.8 GB) in $CXEVAL_BENCH_DATA/report or
# /tmp/cxeval-bench/report, never inside the repository. Not part of the
# tests or of CI.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
runs=3
data="${CXEVAL_BENCH_DATA:-/tmp/cxeval-bench}/report"
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift ;;
    --data) data="$2"; shift ;;
    --no-build) build=0 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
case "$data" in "$repo"|"$repo"/*) echo "the data directory must be outside the repository" >&2; exit 2 ;; esac

bdir="$repo/build-bench"
if [ "$build" = 1 ]; then
  "$repo/scripts/deps.sh"
  cmake -S "$repo" -B "$bdir" -DCMAKE_BUILD_TYPE=Release -DCXEVAL_BENCH=ON >/dev/null
  cmake --build "$bdir" -j2 --target cxeval-report cxeval_gen_report >/dev/null
fi
bin="$bdir/cxeval-report"
gen="$bdir/bench/cxeval_gen_report"
for f in "$bin" "$gen" /usr/bin/time; do
  [ -x "$f" ] || { echo "missing $f (build with -DCXEVAL_BENCH=ON; /usr/bin/time is Debian's 'time')" >&2; exit 1; }
done
mkdir -p "$data"
[ -f "$data/loc.txt" ] || { echo "generating into $data ..." >&2; "$gen" "$data"; }

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
t=() r=()
for ((i = 0; i < runs; i++)); do
  s=$(date +%s.%N)
  (cd "$data" && /usr/bin/time -f "%M %U %S" -o .rss "$bin" --similarity gosim.txt \
    --terms terms.txt --locations loc.txt -r reference.txt --random 100 -t 2 -o out \
    pred{1..12}.txt 2>/dev/null)
  e=$(date +%s.%N)
  t+=("$(echo "$e - $s" | bc -l)")
  r+=("$(awk '{printf "%.0f", $1/1024}' "$data/.rss")")
  echo "run $((i + 1)): $(printf '%.1f' "${t[-1]}") s, $(cut -d' ' -f2,3 "$data/.rss") s user+sys, ${r[-1]} MiB" >&2
done
echo "| run | wall (median of $runs) | peak RSS | goal |"
echo "|---|---|---|---|"
echo "| 12 predictions, 32 M pairs, 100 random | $(printf '%s\n' "${t[@]}" | median | xargs printf '%.1f') s | $(printf '%s\n' "${r[@]}" | sort -n | tail -1) MiB | 60 s, 2 GiB |"
echo "machine load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
