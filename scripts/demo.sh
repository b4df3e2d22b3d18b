#!/usr/bin/env bash
# Builds cxeval and evaluates the two example predictions with every method.
# Results go to out/ (one directory per prediction), comparison plots to
# out/compare-<method>.svg.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
bin="$PWD/build/cxeval"
ex="$PWD/examples"
for pred in mcl noisy; do
  dir="out/$pred"
  mkdir -p "$dir"
  (
    cd "$dir"
    echo "== $pred: GO"
    "$bin" "$ex/complexes_$pred.txt" GO "$ex/gosim.txt" "$ex/ids.txt" 0.1 go.txt
    echo "== $pred: iGO"
    "$bin" "$ex/complexes_$pred.txt" iGO "$ex/terms.txt" 0.1 igo.txt
    echo "== $pred: Huh-loc"
    "$bin" "$ex/complexes_$pred.txt" Huh-loc "$ex/loc.txt" 0.1 loc.txt
  )
done
# One picture per method: the two predictions' cumulative curves side by side.
plot="$PWD/build/cxeval-plot"
for m in GO:go iGO:igo Huh-loc:loc; do
  method="${m%%:*}" file="${m#*:}"
  "$plot" -t "$method: MCL vs. noisy prediction" -o "out/compare-$method.svg" \
    "out/mcl/$file.txt" "out/noisy/$file.txt"
done
# How well each prediction matches known complexes (a reference set cut from GO).
for pred in mcl noisy; do
  echo "== $pred: match against examples/reference_complexes.txt (detail in out/$pred/match.tsv)"
  build/cxeval-match -o "out/$pred/match.tsv" "$ex/complexes_$pred.txt" "$ex/reference_complexes.txt"
done
echo "Results in out/mcl and out/noisy; plots in out/compare-GO.svg, out/compare-iGO.svg, out/compare-Huh-loc.svg"
