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
# renamed to human genes annotated in BP), for 2 predictions and for all 12.
# Then the 12 predictions with a term file of the informative terms and with
# one of every propagated term (the cost of enrichment and iGO against the
# root terms). Then the page of the first run is opened in headless Chromium (when there)
# and its render time printed.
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

# measure DIR LABEL GOAL N ARGS...: runs the report on the first N
# predictions in DIR, prints a table row: wall time, CPU time (user + system)
# and peak RSS, the largest of the runs, and the load average at the start
# of the runs (other work on the machine inflates the wall time).
measure() {
  local dir="$1" label="$2" goal="$3" n="$4"
  shift 4
  local t=() c=() r=() preds=()
  for ((k = 1; k <= n; k++)); do preds+=("pred$k.txt"); done
  local load
  load=$(cut -d' ' -f1 /proc/loadavg)
  for ((i = 0; i < runs; i++)); do
    s=$(date +%s.%N)
    (cd "$dir" && /usr/bin/time -f "%M %U %S" -o .rss "$bin" "$@" -r reference.txt \
      --random 100 -t 2 -o out "${preds[@]}" 2>/dev/null)
    e=$(date +%s.%N)
    t+=("$(echo "$e - $s" | bc -l)")
    c+=("$(awk '{printf "%.1f", $2 + $3}' "$dir/.rss")")
    r+=("$(awk '{printf "%.0f", $1/1024}' "$dir/.rss")")
    echo "run $((i + 1)): $(printf '%.1f' "${t[-1]}") s, ${c[-1]} CPU-s, ${r[-1]} MiB, load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  done
  echo "| $label | $(printf '%s\n' "${t[@]}" | median | xargs printf '%.1f') s | $(printf '%s\n' "${c[@]}" | median) s | $(printf '%s\n' "${r[@]}" | sort -n | tail -1) MiB | $load | $goal |"
}
echo "| run | wall (median of $runs) | CPU (median) | peak RSS | load at start | goal |"
echo "|---|---|---|---|---|---|"
measure "$data" "12 predictions, 32 M pairs, 100 random" "60 s, 2 GiB" 12 \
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
  measure "$gdir" "2 of those predictions, evidence from go-basic and the human GAF" \
    "15 s, 1 GiB" 2 -g "$go/go-basic.obo.gz" -a "$go/human.gaf.gz"
  measure "$gdir" "the 12 predictions, evidence from go-basic and the human GAF" \
    "30 s, 1.2 GiB" 12 -g "$go/go-basic.obo.gz" -a "$go/human.gaf.gz"
  # Enrichment and iGO against the root terms: the same run with a term file
  # of the informative terms and with one of every propagated term (about 90
  # a gene), no -g/-a; the second within 1.5 x the first (CPU).
  [ -x "$bdir/cxeval-prepare" ] || cmake --build "$bdir" --target cxeval-prepare >/dev/null
  for kind in informative all; do
    [ -f "$gdir/terms-$kind.txt" ] && continue
    "$bdir/cxeval-prepare" terms $([ $kind = all ] && echo --all-terms) \
      -g "$go/go-basic.obo.gz" -a "$go/human.gaf.gz" -o "$gdir/terms-$kind.txt" 2>/dev/null
  done
  measure "$gdir" "the 12 predictions, --terms of the informative terms" "" 12 \
    --terms terms-informative.txt
  measure "$gdir" "the 12 predictions, --terms of every propagated term" \
    "1.5 x the row above" 12 --terms terms-all.txt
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
