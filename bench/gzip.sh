#!/usr/bin/env bash
# Benchmark of gzip output and input on the real GO files.
#  - Output: `cxeval-prepare similarity` for every pair of the human genes
#    (2.6 GB of text) written to a file on disk, plain and as .gz (block
#    gzip, compressed on every thread), with -t 2; `terms` and `locations`
#    plain and .gz.
#  - Input: a similarity file of all pairs of N genes (default 8,000, about
#    600 MB) against a 6,000-complex prediction over them: `cxeval ... GO`
#    on the plain file, on the same file as one gzip stream (gzip -6) and as
#    block gzip (the .gz output above); the outputs must be identical.
# The variants run in turn, round after round. Prints Markdown tables of wall
# time and CPU time (user + system), medians of the rounds, and each gzip
# run's ratio to the plain one.
#
#   bench/gzip.sh [--go DIR] [--runs N] [--genes N] [--no-build] [--no-output] [--no-input]
#
# DIR holds go-basic.obo.gz and human.gaf.gz (default: $CXEVAL_GO_DATA or
# ../shared/go beside the repository). Needs about 4 GB in $TMPDIR. Not part
# of the tests or of CI.
set -euo pipefail
source "$(dirname "$0")/common.sh"
go="${CXEVAL_GO_DATA:-$repo/../shared/go}"
runs=3
genes=8000
do_out=1
do_in=1
while [ $# -gt 0 ]; do
  if bench_option "$@"; then shift "$bench_shift"; continue; fi
  case "$1" in
    --genes) genes="$2"; shift ;;
    --no-output) do_out=0 ;;
    --no-input) do_in=0 ;;
    *) bench_unknown "$1" ;;
  esac
  shift
done
obo="$go/go-basic.obo.gz"
gaf="$go/human.gaf.gz"
bench_readable "$obo" "$gaf"
bench_build cxeval cxeval-prepare
prep="$bdir/cxeval-prepare"
cx="$bdir/cxeval"
bench_need /usr/bin/time
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT


# once NAME CMD...: one run, its wall and CPU (user + system) seconds appended
# to $work/NAME.wall and $work/NAME.cpu. A sync first, so that no writeback of
# an earlier run's output lands in this one.
once() {
  local name="$1" s e
  shift
  sync
  s=$(now)
  /usr/bin/time -f "%U %S" -o "$work/.cpu" "$@" >"$work/.out" 2>"$work/.err" ||
    { echo "failed: $*" >&2; cat "$work/.err" >&2; exit 1; }
  e=$(now)
  echo "$e - $s" | bc -l >>"$work/$name.wall"
  tail -1 "$work/.cpu" | awk '{print $1 + $2}' >>"$work/$name.cpu"
}
# row LABEL NAME [BASE]: a table row of the medians of NAME's runs, with the
# ratio of its median wall time to BASE's, and the median of the per-round
# ratios (the variants of a round ran one after another, so a change of load
# moves both).
row() {
  local label="$1" name="$2" base="${3:-}" w c ratio="-"
  w="$(median <"$work/$name.wall")"
  c="$(median <"$work/$name.cpu")"
  if [ -n "$base" ]; then
    ratio="$(echo "$w / $(median <"$work/$base.wall")" | bc -l | awk '{printf "%.2f", $1}')"
    ratio="$ratio (by round $(paste "$work/$name.wall" "$work/$base.wall" | awk '{print $1 / $2}' |
      median | awk '{printf "%.2f", $1}'); CPU $(echo "$c / $(median <"$work/$base.cpu")" | bc -l |
      awk '{printf "%.2f", $1}'))"
  fi
  printf '| %s | %.2f | %.2f | %s |\n' "$label" "$w" "$c" "$ratio"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $runs rounds"
if [ "$do_out" = 1 ]; then
  for ((i = 0; i < runs; i++)); do
    once all "$prep" similarity -g "$obo" -a "$gaf" -t 2 -o "$work/all.txt"
    size_plain=$(stat -c %s "$work/all.txt")
    rm -f "$work/all.txt"
    once allgz "$prep" similarity -g "$obo" -a "$gaf" -t 2 -o "$work/all.txt.gz"
    size_gz=$(stat -c %s "$work/all.txt.gz")
    rm -f "$work/all.txt.gz"
    once terms "$prep" terms -g "$obo" -a "$gaf" -o "$work/t.txt"
    once termsgz "$prep" terms -g "$obo" -a "$gaf" -o "$work/t.txt.gz"
    once loc "$prep" locations -g "$obo" -a "$gaf" -o "$work/l.txt"
    once locgz "$prep" locations -g "$obo" -a "$gaf" -o "$work/l.txt.gz"
  done
  gzip -t "$work/t.txt.gz" "$work/l.txt.gz"
  echo
  echo "| run | wall s | CPU s | x plain (wall; by round; CPU) |"
  echo "|---|---|---|---|"
  row "similarity, all pairs, -t 2, plain file" all
  row "similarity, all pairs, -t 2, .gz" allgz all
  row "terms, plain" terms
  row "terms, .gz" termsgz terms
  row "locations, plain" loc
  row "locations, .gz" locgz loc
  echo
  echo "all pairs: $size_plain bytes plain, $size_gz bytes .gz"
fi
if [ "$do_in" = 1 ]; then
  # N genes with BP annotations (fixed seed), all their pairs, and a
  # 6,000-complex prediction over them.
  zcat "$gaf" | awk -F'\t' '!/^!/ && $9 == "P" {print $3}' | sort -u |
    awk 'BEGIN {srand(8000)} {printf "%.12f %s\n", rand(), $1}' | sort -g |
    awk -v n="$genes" 'NR <= n {print $2}' >"$work/genes.txt"
  "$prep" similarity -g "$obo" -a "$gaf" --genes "$work/genes.txt" -o "$work/sim.txt" 2>/dev/null
  "$prep" similarity -g "$obo" -a "$gaf" --genes "$work/genes.txt" -o "$work/sim.bgzf.gz" 2>/dev/null
  gzip -6 -c "$work/sim.txt" >"$work/sim.gzip.gz"
  cp "$work/genes.txt" "$work/ids.txt"
  awk 'BEGIN {srand(6000)} {g[NR] = $1} END {
    for (c = 1; c <= 6000; c++) {
      n = 2 + int(18 * rand() * rand()); line = "C" c
      for (k = 0; k < n; k++) line = line " " g[1 + int(NR * rand())]
      print line
    }
  }' "$work/genes.txt" >"$work/cx.txt"
  cat "$work/sim.txt" "$work/sim.gzip.gz" "$work/sim.bgzf.gz" >/dev/null  # in the page cache
  for ((i = 0; i < runs; i++)); do
    for f in sim.txt sim.gzip.gz sim.bgzf.gz; do
      once "$f" "$cx" "$work/cx.txt" GO "$work/$f" "$work/ids.txt" 0.1 "$work/o-$f"
      [ "$f" = sim.txt ] || cmp "$work/o-sim.txt" "$work/o-$f" || { echo "outputs differ: $f" >&2; exit 1; }
    done
  done
  echo
  echo "similarity file of $(wc -l <"$work/genes.txt") genes: $(stat -c %s "$work/sim.txt") bytes plain," \
    "$(stat -c %s "$work/sim.gzip.gz") gzip -6, $(stat -c %s "$work/sim.bgzf.gz") block gzip"
  echo
  echo "| run | wall s | CPU s | x plain (wall; by round; CPU) |"
  echo "|---|---|---|---|"
  row "cxeval GO, plain file" sim.txt
  row "cxeval GO, one gzip stream (gzip -6)" sim.gzip.gz sim.txt
  row "cxeval GO, block gzip" sim.bgzf.gz sim.txt
fi
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit 0
