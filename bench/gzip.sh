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
# Prints Markdown tables of wall time and CPU time (user + system), medians
# of the runs, and each gzip run's ratio to the plain one.
#
#   bench/gzip.sh [--go DIR] [--runs N] [--genes N] [--no-build] [--no-output] [--no-input]
#
# DIR holds go-basic.obo.gz and human.gaf.gz (default: $CXEVAL_GO_DATA or
# ../shared/go beside the repository). Needs about 4 GB in $TMPDIR. Not part
# of the tests or of CI.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
go="${CXEVAL_GO_DATA:-$repo/../shared/go}"
runs=3
build=1
genes=8000
do_out=1
do_in=1
while [ $# -gt 0 ]; do
  case "$1" in
    --go) go="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --genes) genes="$2"; shift ;;
    --no-build) build=0 ;;
    --no-output) do_out=0 ;;
    --no-input) do_in=0 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
obo="$go/go-basic.obo.gz"
gaf="$go/human.gaf.gz"
for f in "$obo" "$gaf"; do [ -r "$f" ] || { echo "missing $f (--go DIR)" >&2; exit 1; }; done

bdir="$repo/build-bench"
if [ "$build" = 1 ]; then
  cmake -S "$repo" -B "$bdir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$bdir" -j2 --target cxeval cxeval-prepare >/dev/null
fi
prep="$bdir/cxeval-prepare"
cx="$bdir/cxeval"
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (Debian's 'time')" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
now() { date +%s.%N; }

# run LABEL BASE CMD...: $runs runs; prints a table row with the ratio of the
# median wall time to BASE (the plain run's; "-" for none) and sets $wall.
run() {
  local label="$1" base="$2" t=() c=() i s e ratio
  shift 2
  for ((i = 0; i < runs; i++)); do
    sync
    s=$(now)
    /usr/bin/time -f "%U %S" -o "$work/.cpu" "$@" >"$work/.out" 2>"$work/.err" ||
      { echo "failed: $*" >&2; cat "$work/.err" >&2; exit 1; }
    e=$(now)
    t+=("$(echo "$e - $s" | bc -l)")
    c+=("$(tail -1 "$work/.cpu" | awk '{print $1 + $2}')")
  done
  wall="$(printf '%s\n' "${t[@]}" | median)"
  ratio="-"
  [ "$base" != "-" ] && ratio="$(echo "$wall / $base" | bc -l | awk '{printf "%.2f", $1}')"
  printf '| %s | %.2f | %.2f | %s |\n' "$label" "$wall" "$(printf '%s\n' "${c[@]}" | median)" "$ratio"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| run | wall s | CPU s | x plain |"
echo "|---|---|---|---|"
if [ "$do_out" = 1 ]; then
  run "similarity, all pairs, -t 2, plain file" - \
    "$prep" similarity -g "$obo" -a "$gaf" -t 2 -o "$work/all.txt"
  plain=$wall
  size_plain=$(stat -c %s "$work/all.txt")
  rm -f "$work/all.txt"
  run "similarity, all pairs, -t 2, .gz" "$plain" \
    "$prep" similarity -g "$obo" -a "$gaf" -t 2 -o "$work/all.txt.gz"
  size_gz=$(stat -c %s "$work/all.txt.gz")
  rm -f "$work/all.txt.gz"
  run "terms, plain" - "$prep" terms -g "$obo" -a "$gaf" -o "$work/t.txt"
  run "terms, .gz" "$wall" "$prep" terms -g "$obo" -a "$gaf" -o "$work/t.txt.gz"
  run "locations, plain" - "$prep" locations -g "$obo" -a "$gaf" -o "$work/l.txt"
  run "locations, .gz" "$wall" "$prep" locations -g "$obo" -a "$gaf" -o "$work/l.txt.gz"
  gzip -t "$work/t.txt.gz" "$work/l.txt.gz"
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
  echo
  echo "similarity file of $(wc -l <"$work/genes.txt") genes: $(stat -c %s "$work/sim.txt") bytes plain," \
    "$(stat -c %s "$work/sim.gzip.gz") gzip -6, $(stat -c %s "$work/sim.bgzf.gz") block gzip"
  echo
  echo "| run | wall s | CPU s | x plain |"
  echo "|---|---|---|---|"
  cat "$work/sim.txt" "$work/sim.gzip.gz" "$work/sim.bgzf.gz" >/dev/null  # in the page cache
  for f in sim.txt sim.gzip.gz sim.bgzf.gz; do
    label="cxeval GO, $f"
    if [ "$f" = sim.txt ]; then
      run "$label" - "$cx" "$work/cx.txt" GO "$work/$f" "$work/ids.txt" 0.1 "$work/o-$f"
      base=$wall
    else
      run "$label" "$base" "$cx" "$work/cx.txt" GO "$work/$f" "$work/ids.txt" 0.1 "$work/o-$f"
      cmp "$work/o-sim.txt" "$work/o-$f" || { echo "outputs differ: $f" >&2; exit 1; }
    fi
  done
fi
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$do_out" = 1 ] && echo "all pairs: $size_plain bytes plain, $size_gz bytes .gz"
exit 0
