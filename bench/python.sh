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
# whole processes. CPU time (user + system, every thread) beside wall time,
# which a busy machine stretches.
#
#   bench/python.sh [--runs N] [--data DIR] [--go DIR] [--r-genes N] [--no-build]
#
# Data in $CXEVAL_BENCH_DATA or /tmp/cxeval-bench (never inside the
# repository). Not part of the tests or of CI.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=3
data="${CXEVAL_BENCH_DATA:-/tmp/cxeval-bench}"
go="${CXEVAL_GO_DATA:-$repo/../shared/go}"
r_genes=20
while [ $# -gt 0 ]; do
  if bench_option "$@"; then shift "$bench_shift"; continue; fi
  case "$1" in
    --r-genes) r_genes="$2"; shift 2 ;;
    *) bench_unknown "$1" ;;
  esac
done
bench_outside_repo "$data"
obo="$go/go-basic.obo.gz"
gaf="$go/human.gaf.gz"
bench_readable "$obo" "$gaf"
bench_build --gen cxeval-match cxeval-prepare cxeval_python cxeval_python_files cxeval_gen_match
bench_need "$bdir/cxeval-match" "$bdir/cxeval-prepare" "$bdir/bench/cxeval_gen_match" /usr/bin/time
py=/usr/bin/python3
export PYTHONPATH="$bdir/python"
$py -c 'import cxeval' || { echo "no module in $bdir/python (pybind11 missing?)" >&2; exit 1; }
m="$data/match"
mkdir -p "$m"
[ -f "$m/match_ref.txt" ] || "$bdir/bench/cxeval_gen_match" "$m"
[ -f "$m/match_many_12.txt" ] || "$bdir/bench/cxeval_gen_match" "$m" --many 12 10000
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# wall CMD...: "WALL CPU", medians of $runs runs of a whole process (CPU:
# user + system, all threads).
wall() {
  local t=() c=() i s e
  for ((i = 0; i < runs; i++)); do
    s=$(now)
    /usr/bin/time -f "%U %S" -o "$work/.cpu" "$@" >/dev/null 2>&1
    e=$(now)
    t+=("$(echo "$e - $s" | bc -l)")
    c+=("$(tail -1 "$work/.cpu" | awk '{print $1 + $2}')")
  done
  echo "$(printf '%s\n' "${t[@]}" | median) $(printf '%s\n' "${c[@]}" | median)"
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

"$py" - "$runs" "$m" "$obo" "$gaf" "$work/pairs.txt" $match_s $sim_s <<'EOF'
import resource
import statistics
import sys
import time

import cxeval

runs, m, obo, gaf, pairs_file = int(sys.argv[1]), *sys.argv[2:6]
match_s, match_cpu, sim_s, sim_cpu = map(float, sys.argv[6:10])


def cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def timed(f):
    t, c = [], []
    for _ in range(runs):
        s, sc = time.perf_counter(), cpu()
        value = f()
        t.append(time.perf_counter() - s)
        c.append(cpu() - sc)
    return (statistics.median(t), statistics.median(c)), value


def row(name, t, base):
    print(f"| {name} | {t[0]:.2f} | {t[1]:.2f} | {t[0] / base[0]:.2f} | {t[1] / base[1]:.2f} |")


ref = f"{m}/match_ref.txt"
paths = [f"{m}/match_many_{k}.txt" for k in range(1, 13)]
files_t, rows = timed(lambda: cxeval.match_table(paths, ref))
read_t, lists = timed(lambda: {p: cxeval.read_complexes(p) for p in paths})
lists_t, _ = timed(lambda: cxeval.match_table(lists, ref))
base = (match_s, match_cpu)
print("| match, 12 x 10,000 predictions vs 5,000 references | wall s | CPU s "
      "| wall / cxeval-match -r | CPU / cxeval-match -r |")
print("|---|---|---|---|---|")
row("cxeval-match -r (process)", base, base)
row("match_table(paths, ref)", files_t, base)
row("match_table(lists in memory, ref)", lists_t, base)
print(f"| (read_complexes of the 12 files, apart) | {read_t[0]:.2f} | {read_t[1]:.2f} | | |")
print()

with open(pairs_file) as f:
    pairs = [tuple(line.split()) for line in f]
load_t, sim = timed(lambda: cxeval.similarity(obo, gaf))
pairs_t, values = timed(lambda: sim.pairs(pairs))
n = len(pairs)
kept = int((values == values).sum())
base = (sim_s, sim_cpu)
print(f"| similarity, {n:,} random pairs, BP, Wang, BMA | wall s | CPU s "
      "| wall / cxeval-prepare | CPU / cxeval-prepare |")
print("|---|---|---|---|---|")
row("cxeval-prepare similarity --pairs -o /dev/null (process)", base, base)
row("similarity(obo, gaf) + .pairs(list)", (load_t[0] + pairs_t[0], load_t[1] + pairs_t[1]), base)
row(".pairs(list) alone (loaded once)", pairs_t, base)
print(f"| pairs with a value: {kept:,}; per pair: {pairs_t[0] / n * 1e6:.2f} us | | | | |")
print()
pairs_s = pairs_t[0]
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
