#!/usr/bin/env bash
# cxeval-report benchmark: the human-sized run of the goals (12 predictions
# of 6,000 complexes over 16,000 proteins, a 32 M-pair similarity file, a
# term and a localization file, one reference set, 100 random baselines on
# two threads), run as a whole process; prints wall time (median of the
# runs) and peak RSS.
#
#   bench/report.sh [--runs N] [--data DIR] [--no-build] [--go DIR]
#
# With --go DIR (a directory holding go-basic.obo.gz and human.gaf.gz), the
# same run with the evidence made from the GO files instead (the proteins
# renamed to human genes annotated in BP). Then the page of the first run is
# opened in headless Chromium (when there) and its render time printed.
#
# Data (about 0.8 GB) in $CXEVAL_BENCH_DATA/report or
# /tmp/cxeval-bench/report, never inside the repository. Not part of the
# tests or of CI.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=3
data="${CXEVAL_BENCH_DATA:-/tmp/cxeval-bench}/report"
go=""
bench_generated cxeval-report cxeval_gen_report "$@"
[ -f "$data/loc.txt" ] || { echo "generating into $data ..." >&2; "$gen" "$data"; }

# measure DIR LABEL GOAL ARGS...: runs the report in DIR, prints a table row.
measure() {
  local dir="$1" label="$2" goal="$3"
  shift 3
  local t=() r=()
  for ((i = 0; i < runs; i++)); do
    s=$(date +%s.%N)
    (cd "$dir" && /usr/bin/time -f "%M %U %S" -o .rss "$bin" "$@" -r reference.txt \
      --random 100 -t 2 -o out pred{1..12}.txt 2>/dev/null)
    e=$(date +%s.%N)
    t+=("$(echo "$e - $s" | bc -l)")
    r+=("$(awk '{printf "%.0f", $1/1024}' "$dir/.rss")")
    echo "run $((i + 1)): $(printf '%.1f' "${t[-1]}") s, $(cut -d' ' -f2,3 "$dir/.rss") s user+sys, ${r[-1]} MiB" >&2
  done
  echo "| $label | $(printf '%s\n' "${t[@]}" | median | xargs printf '%.1f') s | $(printf '%s\n' "${r[@]}" | sort -n | tail -1) MiB | $goal |"
}
echo "| run | wall (median of $runs) | peak RSS | goal |"
echo "|---|---|---|---|"
measure "$data" "12 predictions, 32 M pairs, 100 random" "60 s, 2 GiB" \
  --similarity gosim.txt --terms terms.txt --locations loc.txt
if [ -n "$go" ]; then
  # The same complexes over human genes annotated in BP (IEA left out).
  gdir="$data-go"
  mkdir -p "$gdir"
  if [ ! -f "$gdir/reference.txt" ]; then
    zcat "$go/human.gaf.gz" | awk -F'\t' '!/^!/ && $9 == "P" && $7 != "IEA" {print $3}' |
      sort -u | shuf --random-source=<(yes) | head -16000 > "$gdir/symbols.txt"
    cat "$data"/pred*.txt "$data/reference.txt" | cut -d' ' -f2- | tr ' ' '\n' | sort -u |
      paste - "$gdir/symbols.txt" > "$gdir/map.tsv"
    for f in "$data"/pred{1..12}.txt "$data/reference.txt"; do
      awk 'NR == FNR {m[$1] = $2; next} {printf "%s", $1; for (i = 2; i <= NF; i++) printf " %s", m[$i]; printf "\n"}' \
        "$gdir/map.tsv" "$f" > "$gdir/$(basename "$f")"
    done
  fi
  measure "$gdir" "the same, evidence from go-basic and the human GAF" "90 s" \
    -g "$go/go-basic.obo.gz" -a "$go/human.gaf.gz"
fi
echo "machine load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
# The page: its size, and the time headless Chromium takes to load it (the
# median of three; the browser's own start is taken from a blank page).
page="$data/out/index.html"
if command -v chromium >/dev/null; then
  load() {
    local s e
    s=$(date +%s.%N)
    chromium --headless --no-sandbox --disable-gpu --dump-dom "$1" >/dev/null 2>&1
    e=$(date +%s.%N)
    echo "$e - $s" | bc -l
  }
  echo '<!doctype html><title>blank</title>' > "$data/blank.html"
  blank=$(for k in 1 2 3; do load "file://$data/blank.html"; done | median)
  full=$(for k in 1 2 3; do load "file://$page"; done | median)
  echo "page: $(du -k "$page" | cut -f1) KiB, render $(echo "$full - $blank" | bc -l | xargs printf '%.2f') s in Chromium (load $(printf '%.2f' "$full") s, a blank page $(printf '%.2f' "$blank") s)"
fi
