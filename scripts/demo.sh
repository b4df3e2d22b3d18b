#!/usr/bin/env bash
# Builds cxeval and evaluates the two example predictions with every method.
# Results go to out/ (one directory per prediction), comparison plots to
# out/compare-<method>.svg.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what the demo uses: the compiler and the libraries of the programs.
scripts/deps.sh build
# The tests need GoogleTest (scripts/deps.sh test): built only where it is.
tests=OFF
dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q 'install ok installed' && tests=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCXEVAL_TESTS=$tests >/dev/null
# The programs alone: no tests, R package or Python module, even where their
# tools are installed.
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" \
  --target cxeval cxeval-prepare cxeval-match cxeval-plot cxeval-report >/dev/null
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
  for ext in svg png; do
    "$plot" -m "$method" -t "$method: MCL vs. noisy prediction" -o "out/compare-$method.$ext" \
      -l MCL -l noisy "out/mcl/$file.txt" "out/noisy/$file.txt"
  done
done
# How well each prediction matches known complexes (a reference set cut from GO).
for pred in mcl noisy; do
  echo "== $pred: match against examples/reference_complexes.txt (detail in out/$pred/match.tsv)"
  build/cxeval-match -o "out/$pred/match.tsv" "$ex/complexes_$pred.txt" "$ex/reference_complexes.txt"
done
# Every complex of both predictions scored by every method at once, with
# enrichment, the best known complex and random baselines.
echo "== per-complex report of both predictions (out/report/complexes.tsv, out/report/summary.tsv)"
# The similarity comes from the GO files: random complexes need pairs that
# gosim.txt, made for the complexes' own pairs, lacks (they would read as 0).
build/cxeval-report -g "$ex/go/go-subset.obo.gz" -a "$ex/go/human-subset.gaf.gz" \
  --terms "$ex/terms.txt" --locations "$ex/loc.txt" \
  -r "$ex/reference_complexes.txt" -o out/report "$ex/complexes_mcl.txt" "$ex/complexes_noisy.txt"
echo "Results in out/mcl and out/noisy; plots in out/compare-GO.svg, out/compare-iGO.svg, out/compare-Huh-loc.svg (and .png)"

# A real predictor and a parameter sweep: Debian's mcl clusters the bundled
# network (the planted complexes of examples/planted_complexes.txt plus noise
# edges; examples/make_network.py) at six inflations. The match against the
# planted complexes, the network view of each clustering (clm info's four
# values among them) and the distances between neighbouring settings say
# which inflation recovers the complexes best; two figures show it.
sweep=out/sweep
mkdir -p "$sweep"
settings=()
for inflation in 1.2 1.4 2 3 4 6; do
  mcl "$ex/network.txt" --abc -I "$inflation" -o "$sweep/mcl_I$inflation.txt" 2>/dev/null
  settings+=("$sweep/mcl_I$inflation.txt")
done
echo "== MCL at six inflations against the planted complexes ($sweep/match.tsv)"
build/cxeval-match --format members --reference-format cxeval -r "$ex/planted_complexes.txt" \
  -o "$sweep/match.tsv" "${settings[@]}"
cut -f1,2,3,4,8,9,12 "$sweep/match.tsv"
build/cxeval-report --network "$ex/network.txt" --format members -r "$ex/planted_complexes.txt" \
  --random 20 -o "$sweep/report" "${settings[@]}" 2>/dev/null
for k in $(seq 1 $((${#settings[@]} - 1))); do
  a="${settings[$((k - 1))]}" b="${settings[$k]}"
  echo "== distance from $(basename "$a") to $(basename "$b"): $(build/cxeval-match --distance \
    --format members "$a" "$b" 2>/dev/null | grep -E '^(vi|split_join|adjusted_rand)\s' | tr '\t\n' '= ')"
done
for ext in svg png; do
  "$plot" --sweep mmr,frac,acc,f1 --x-title "MCL inflation" \
    -t "MCL on the example network: match with the planted complexes" \
    -o "$sweep/match.$ext" "$sweep/match.tsv"
  "$plot" --sweep net_efficiency,net_modularity,net_mass_fraction,net_cohesiveness,ref1_mmr \
    --x-title "MCL inflation" -t "MCL on the example network: the network view" \
    -o "$sweep/network.$ext" "$sweep/report/summary.tsv"
done
echo "Sweep in $sweep: match.tsv, report/, match.svg and network.svg (and .png)"

# The term and localization files made from the small GO subset in examples/go
# with cxeval-prepare (by default the informative terms only: with propagation,
# the root terms would make every complex coherent), and both predictions
# evaluated with them.
prep="$PWD/build/cxeval-prepare"
go="$ex/go"
mkdir -p out/prepared
"$prep" terms -g "$go/go-subset.obo.gz" -a "$go/human-subset.gaf.gz" -o out/prepared/terms.txt
"$prep" locations -g "$go/go-subset.obo.gz" -a "$go/human-subset.gaf.gz" -o out/prepared/loc.txt
for pred in mcl noisy; do
  dir="out/$pred/prepared"
  mkdir -p "$dir"
  (
    cd "$dir"
    echo "== $pred: iGO and Huh-loc with the files made by cxeval-prepare"
    "$bin" "$ex/complexes_$pred.txt" iGO ../../prepared/terms.txt 0.1 igo.txt
    "$bin" "$ex/complexes_$pred.txt" Huh-loc ../../prepared/loc.txt 0.1 loc.txt
  )
done
# GO's own complexes from the same subset (every complex term below
# "protein-containing complex" with 3 to 100 genes), and both predictions
# matched against them.
"$prep" complexes --from go -g "$go/go-subset.obo.gz" -a "$go/human-subset.gaf.gz" \
  -o out/prepared/reference_complexes.txt
for pred in mcl noisy; do
  echo "== $pred: match against the GO complexes made by cxeval-prepare"
  build/cxeval-match -o "out/$pred/prepared/match.tsv" "$ex/complexes_$pred.txt" \
    out/prepared/reference_complexes.txt
done
echo "Files made by cxeval-prepare in out/prepared; their results in out/mcl/prepared and out/noisy/prepared"

# The similarity file of the GO method made from the same subset: Wang's
# measure on BP for the pairs within the complexes of both predictions.
"$prep" similarity -g "$go/go-subset.obo.gz" -a "$go/human-subset.gaf.gz" \
  --pairs-from "$ex/complexes_mcl.txt" "$ex/complexes_noisy.txt" -o out/prepared/gosim.txt
for pred in mcl noisy; do
  (
    cd "out/$pred/prepared"
    echo "== $pred: GO with the similarity file made by cxeval-prepare"
    "$bin" "$ex/complexes_$pred.txt" GO ../../prepared/gosim.txt "$ex/ids.txt" 0.1 go.txt
  )
done
