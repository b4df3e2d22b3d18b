#!/usr/bin/env bash
# The Python module against the programs it stands for:
# - cxeval.match_table of 12 predictions (10,000 complexes each) against
#   5,000 references (bench/gen_match.cpp's data, as bench/match.sh uses),
#   from paths and from lists in memory, beside `cxeval-match -r`;
# - cxeval.similarity(...).pairs for 1,000,000 random pairs of human genes
#   with BP annotations (the real GO files), beside `cxeval-prepare
#   similarity --pairs FILE -o /dev/null`;
# - when R, GOSemSim, GO.db and org.Hs.eg.db are installed, GOSemSim's
#   mgeneSim on a small sample of N genes (default 20; it is slow), per pair.
# Prints Markdown tables (medians of the runs). Python times are those of
# the calls, in one interpreter, after `import cxeval`; the programs' are
# whole processes.
#
#   bench/python.sh [--runs N] [--data DIR] [--go DIR] [--r-genes N] [--no-build]
#
# Data in $CXEVAL_BENCH_DATA or /tmp/cxeval-bench (never inside the
# repository). Not part of the tests or of CI.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
runs=3
data="${CXEVAL_BENCH_DATA:-/tmp/cxeval-bench}"
go="${CXEVAL_GO_DATA:-$repo/../shared/go}"
r_genes=20
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift ;;
    --data) data="$2"; shift ;;
    --go) go="$2"; shift ;;
    --r-genes) r_genes="$2"; shift ;;
    --no-build) build=0 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
case "$data" in "$repo"|"$repo"/*) echo "the data directory must be outside the repository" >&2; exit 2 ;; esac
obo="$go/go-basic.obo.gz"
gaf="$go/human.gaf.gz"
for f in "$obo" "$gaf"; do [ -r "$f" ] || { echo "missing $f (--go DIR)" >&2; exit 1; }; done

bdir="$repo/build-bench"
if [ "$build" = 1 ]; then
  "$repo/scripts/deps.sh"
  cmake -S "$repo" -B "$bdir" -DCMAKE_BUILD_TYPE=Release -DCXEVAL_BENCH=ON >/dev/null
  cmake --build "$bdir" -j2 --target cxeval-match cxeval-prepare cxeval_python cxeval_python_files \
    cxeval_gen_match >/dev/null
fi
py=/usr/bin/python3
export PYTHONPATH="$bdir/python"
$py -c 'import cxeval' || { echo "no module in $bdir/python (pybind11 missing?)" >&2; exit 1; }
m="$data/match"
mkdir -p "$m"
[ -f "$m/match_ref.txt" ] || "$bdir/bench/cxeval_gen_match" "$m"
[ -f "$m/match_many_12.txt" ] || "$bdir/bench/cxeval_gen_match" "$m" --many 12 10000
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
now() { date +%s.%N; }
# wall CMD...: median seconds of $runs runs of a whole process.
wall() {
  local t=() i s e
  for ((i = 0; i < runs; i++)); do
    s=$(now)
    "$@" >/dev/null 2>&1
    e=$(now)
    t+=("$(echo "$e - $s" | bc -l)")
  done
  printf '%s\n' "${t[@]}" | median
}

many=()
for k in $(seq 1 12); do many+=("$m/match_many_$k.txt"); done
match_s=$(wall "$bdir/cxeval-match" -r "$m/match_ref.txt" "${many[@]}")

# 1 M random pairs of genes with BP annotations, a fixed seed.
zcat "$gaf" | awk -F'\t' '!/^!/ && $9 == "P" {print $3}' | sort -u >"$work/genes.txt"
awk 'BEGIN {srand(26)} {g[NR] = $1} END {
  for (k = 0; k < 1000000; k++) print g[1 + int(NR * rand())], g[1 + int(NR * rand())]
}' "$work/genes.txt" >"$work/pairs.txt"
sim_s=$(wall "$bdir/cxeval-prepare" similarity -g "$obo" -a "$gaf" --pairs "$work/pairs.txt" -o /dev/null)

"$py" - "$runs" "$m" "$obo" "$gaf" "$work/pairs.txt" "$match_s" "$sim_s" <<'EOF'
import statistics
import sys
import time

import cxeval

runs, m, obo, gaf, pairs_file = int(sys.argv[1]), *sys.argv[2:6]
match_s, sim_s = float(sys.argv[6]), float(sys.argv[7])


def timed(f):
    t = []
    for _ in range(runs):
        s = time.perf_counter()
        value = f()
        t.append(time.perf_counter() - s)
    return statistics.median(t), value


ref = f"{m}/match_ref.txt"
paths = [f"{m}/match_many_{k}.txt" for k in range(1, 13)]
files_s, rows = timed(lambda: cxeval.match_table(paths, ref))
read_s, lists = timed(lambda: {p: cxeval.read_complexes(p) for p in paths})
lists_s, _ = timed(lambda: cxeval.match_table(lists, ref))
print("| match, 12 x 10,000 predictions vs 5,000 references | s | / cxeval-match -r |")
print("|---|---|---|")
print(f"| cxeval-match -r (process) | {match_s:.2f} | 1.00 |")
print(f"| match_table(paths, ref) | {files_s:.2f} | {files_s / match_s:.2f} |")
print(f"| match_table(lists in memory, ref) | {lists_s:.2f} | {lists_s / match_s:.2f} |")
print(f"| (read_complexes of the 12 files, apart) | {read_s:.2f} | |")
print()

with open(pairs_file) as f:
    pairs = [tuple(line.split()) for line in f]
load_s, sim = timed(lambda: cxeval.similarity(obo, gaf))
pairs_s, values = timed(lambda: sim.pairs(pairs))
n = len(pairs)
kept = int((values == values).sum())
print(f"| similarity, {n:,} random pairs, BP, Wang, BMA | s | / cxeval-prepare |")
print("|---|---|---|")
print(f"| cxeval-prepare similarity --pairs -o /dev/null (process) | {sim_s:.2f} | 1.00 |")
print(f"| similarity(obo, gaf) + .pairs(list) | {load_s + pairs_s:.2f} | "
      f"{(load_s + pairs_s) / sim_s:.2f} |")
print(f"| .pairs(list) alone (loaded once) | {pairs_s:.2f} | {pairs_s / sim_s:.2f} |")
print(f"| pairs with a value: {kept:,}; per pair: {pairs_s / n * 1e6:.2f} us | | |")
print()
with open(sys.argv[5] + ".rate", "w") as f:
    f.write(f"{n / pairs_s}\n")
EOF

# GOSemSim on a small sample: optional, R is no dependency of the package.
if ! command -v Rscript >/dev/null ||
  ! Rscript -e 'suppressPackageStartupMessages({library(GOSemSim); library(GO.db); library(org.Hs.eg.db)})' >/dev/null 2>&1; then
  echo "GOSemSim not installed (r-bioc-gosemsim, r-bioc-go.db, r-bioc-org.hs.eg.db): skipped."
  exit 0
fi
zcat "$gaf" | awk -F'\t' '!/^!/ && $9 == "P" && $7 != "IEA" {print $3}' | sort -u |
  awk 'BEGIN {srand(40)} {printf "%.12f %s\n", rand(), $1}' | sort -g | awk -v n="$r_genes" 'NR <= n' |
  cut -d' ' -f2 >"$work/r-genes.txt"
mkdir -p "$work/r"
Rscript "$repo/bench/gosemsim_speed.R" "$work/r-genes.txt" "$work/r" Wang 2>"$work/r.err" ||
  { echo "gosemsim_speed.R failed:" >&2; cat "$work/r.err" >&2; exit 1; }
rate=$(cat "$work/pairs.txt.rate")
awk -F'\t' -v rate="$rate" 'NR > 1 && $1 ~ /mgeneSim/ && $3 != "NA" {
  r = $3 / $2
  printf "| GOSemSim %s: %d pairs in %.2f s | %.3g pairs/s | .pairs: %.3g pairs/s, %.0f x faster |\n",
    $1, $3, $2, r, rate, rate / r
}' "$work/r/times.tsv"
