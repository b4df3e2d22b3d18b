#!/usr/bin/env bash
# Benchmark of `cxeval-prepare similarity` on the real GO files: every pair
# i <= j of the human genes with non-IEA BP annotations (about 141 M pairs,
# 2.6 GB of output) with 1 and 2 threads, the within-complex pairs of a
# 6,000-complex prediction (--pairs-from), and the peer definition on the
# 30 genes of the peer table. Prints a Markdown table of wall time, CPU time
# (user + system), peak RSS and pairs per second (medians of the runs).
# When R and GOSemSim (with GO.db and org.Hs.eg.db) are installed, it then
# times GOSemSim's mgeneSim on N random genes (default 40) with non-IEA BP
# annotations, runs cxeval-prepare on the same genes, and compares the values
# (bench/gosemsim_speed.R); without them that part is skipped.
#
#   bench/similarity.sh [--go DIR] [--runs N] [--no-build] [--to-disk]
#                       [--peer-genes N] [--no-peer]
#
# DIR holds go-basic.obo.gz, gosemsim-dag.obo.gz, human.gaf.gz and
# gosemsim-peer-21.tsv (default: $CXEVAL_GO_DATA or ../shared/go beside the
# repository). The all-pairs output goes to /dev/null, or with --to-disk to a
# file in a temporary directory (2.6 GB). Not part of the tests or of CI.
set -euo pipefail
source "$(dirname "$0")/common.sh"
go="${CXEVAL_GO_DATA:-$repo/../shared/go}"
runs=3
disk=0
peer_genes=40
peer_run=1
while [ $# -gt 0 ]; do
  if bench_option "$@"; then shift "$bench_shift"; continue; fi
  case "$1" in
    --to-disk) disk=1 ;;
    --peer-genes) peer_genes="$2"; shift ;;
    --no-peer) peer_run=0 ;;
    *) bench_unknown "$1" ;;
  esac
  shift
done
obo="$go/go-basic.obo.gz"
dag="$go/gosemsim-dag.obo.gz"
gaf="$go/human.gaf.gz"
peer="$go/gosemsim-peer-21.tsv"
bench_readable "$obo" "$dag" "$gaf" "$peer"
bench_build cxeval-prepare
bin="$bdir/cxeval-prepare"
bench_need /usr/bin/time
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
out=/dev/null
[ "$disk" = 1 ] && out="$work/all.txt"


# run LABEL PAIRS CMD...: $runs runs; prints a table row.
run() {
  local label="$1" pairs="$2" t=() c=() r=() i s e
  shift 2
  for ((i = 0; i < runs; i++)); do
    s=$(now)
    /usr/bin/time -f "%M %U %S" -o "$work/.rss" "$@" >/dev/null 2>"$work/.err"
    e=$(now)
    t+=("$(echo "$e - $s" | bc -l)")
    r+=("$(tail -1 "$work/.rss" | cut -d' ' -f1)")
    c+=("$(tail -1 "$work/.rss" | awk '{print $2 + $3}')")
  done
  local wall
  wall="$(printf '%s\n' "${t[@]}" | median)"
  printf '| %s | %.2f | %.2f | %s | %s |\n' "$label" "$wall" \
    "$(printf '%s\n' "${c[@]}" | median)" \
    "$(printf '%s\n' "${r[@]}" | sort -n | tail -1 | awk '{printf "%.0f", $1/1024}')" \
    "$(echo "$pairs / $wall" | bc -l | awk '{printf "%.3g", $1}')"
}

# A 6,000-complex prediction: sizes 2 to 20 (most small), members drawn
# from the annotated genes with a fixed seed.
zcat "$gaf" | awk -F'\t' '!/^!/ && $9 == "P" {print $3}' | sort -u >"$work/genes.txt"
awk 'BEGIN {srand(6000)} {g[NR] = $1} END {
  for (c = 1; c <= 6000; c++) {
    n = 2 + int(18 * rand() * rand()); line = "C" c
    for (k = 0; k < n; k++) line = line " " g[1 + int(NR * rand())]
    print line
  }
}' "$work/genes.txt" >"$work/complexes.txt"
"$bin" similarity -g "$obo" -a "$gaf" --pairs-from "$work/complexes.txt" -o "$work/cx.txt" 2>/dev/null
cx_pairs=$(wc -l <"$work/cx.txt")
awk 'NR > 1 {print $1}' "$peer" | awk '!s[$1]++' >"$work/peer-genes.txt"

echo "| run | wall s | CPU s | peak RSS MiB | pairs/s |"
echo "|---|---|---|---|---|"
all=141044410
run "all pairs, BP, Wang, BMA, -t 1" $all "$bin" similarity -g "$obo" -a "$gaf" -t 1 -o "$out"
run "all pairs, BP, Wang, BMA, -t 2" $all "$bin" similarity -g "$obo" -a "$gaf" -t 2 -o "$out"
run "all pairs, BP, Lin, BMA, -t 2" $all "$bin" similarity -g "$obo" -a "$gaf" --measure Lin -t 2 -o "$out"
run "--pairs-from 6,000 complexes ($cx_pairs pairs), -t 2" "$cx_pairs" \
  "$bin" similarity -g "$obo" -a "$gaf" --pairs-from "$work/complexes.txt" -t 2 -o "$work/cx.txt"
run "--gosemsim, Wang, 30 peer genes (465 pairs)" 465 \
  "$bin" similarity --gosemsim -g "$dag" -a "$gaf" --genes "$work/peer-genes.txt" -o "$work/p.txt"

# GOSemSim on the same genes, in the same run. Optional: R is no dependency
# of the package, so this part is skipped when it or the packages are absent.
if [ "$peer_run" = 0 ]; then
  exit 0
fi
if ! command -v Rscript >/dev/null ||
  ! Rscript -e 'suppressPackageStartupMessages({library(GOSemSim); library(GO.db); library(org.Hs.eg.db)})' >/dev/null 2>&1; then
  echo
  echo "GOSemSim not installed (r-bioc-gosemsim, r-bioc-go.db, r-bioc-org.hs.eg.db): skipped."
  exit 0
fi
# N distinct genes with non-IEA BP annotations, drawn with a fixed seed.
zcat "$gaf" | awk -F'\t' '!/^!/ && $9 == "P" && $7 != "IEA" {print $3}' | sort -u |
  awk 'BEGIN {srand(40)} {printf "%.12f %s\n", rand(), $1}' | sort -g | awk -v n="$peer_genes" 'NR <= n' |
  cut -d' ' -f2 >"$work/r-genes.txt"
n=$(wc -l <"$work/r-genes.txt")
np=$((n * (n + 1) / 2))
mkdir -p "$work/r"
s=$(now)
Rscript "$repo/bench/gosemsim_speed.R" "$work/r-genes.txt" "$work/r" Wang,Lin,Resnik 2>"$work/r.err" ||
  { echo "gosemsim_speed.R failed:" >&2; cat "$work/r.err" >&2; exit 1; }
e=$(now)
r_total=$(echo "$e - $s" | bc -l)

echo
echo "cxeval-prepare on the same $n genes ($np pairs i <= j), -t 2:"
echo
echo "| run | wall s | CPU s | peak RSS MiB | pairs/s |"
echo "|---|---|---|---|---|"
run "--gosemsim, Wang, $n genes" $np \
  "$bin" similarity --gosemsim -g "$dag" -a "$gaf" --genes "$work/r-genes.txt" -t 2 -o "$work/c-Wang.txt"
for m in Lin Resnik; do
  run "--gosemsim, $m, $n genes" $np \
    "$bin" similarity --gosemsim -g "$obo" --ic-terms "$dag" -a "$gaf" --measure $m \
    --genes "$work/r-genes.txt" -t 2 -o "$work/c-$m.txt"
done
run "default, Wang, $n genes" $np \
  "$bin" similarity -g "$obo" -a "$gaf" --genes "$work/r-genes.txt" -t 2 -o "$work/d-Wang.txt"

echo
echo "GOSemSim $(Rscript -e 'cat(as.character(packageVersion("GOSemSim")))' 2>/dev/null), one run, elapsed seconds (Rscript in all: $(printf '%.2f' "$r_total") s):"
echo
echo "| step | s | pairs | pairs/s |"
echo "|---|---|---|---|"
awk -F'\t' 'NR > 1 {
  if ($3 == "NA") printf "| %s | %.2f | | |\n", $1, $2
  else printf "| %s | %.2f | %d | %.3g |\n", $1, $2, $3, ($2 > 0 ? $3 / $2 : 0)
}' "$work/r/times.tsv"

# Agreement: GOSemSim's value against --gosemsim's for every pair either
# gives (a pair GOSemSim gives as NA, cxeval-prepare leaves out).
echo
echo "| measure | pairs compared | identical | differ | only GOSemSim | only cxeval-prepare |"
echo "|---|---|---|---|---|---|"
for m in Wang Lin Resnik; do
  awk -v m=$m '
    function key(a, b) { return a < b ? a " " b : b " " a }
    FNR == NR { if ($3 != "NA") r[key($1, $2)] = $3; next }
    { k = key($1, $2)
      if (!(k in r)) { onlyc++; next }
      if (r[k] == $3) same++
      else if (diff++ < 3) print m ": " k ": GOSemSim " r[k] ", cxeval-prepare " $3 > "/dev/stderr"
      delete r[k] }
    END { for (k in r) onlyr++
          printf "| %s | %d | %d | %d | %d | %d |\n", m, same + diff, same, diff, onlyr, onlyc }
  ' "$work/r/$m.txt" "$work/c-$m.txt"
done
