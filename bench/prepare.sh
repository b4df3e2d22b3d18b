#!/usr/bin/env bash
# Benchmark of `cxeval-prepare terms` and `locations` on the real GO files:
# the whole human GAF with propagation. Prints a Markdown table of wall time
# and CPU time (user + system; medians of the runs) and peak RSS, next to
# `zcat` of the same two inputs, and `complexes` (GO's complexes from the
# same files; a synthetic 5,000-complex catalogue). Then the information content of
# `similarity` (Resnik, the pairs of two genes) on deep synthetic ontologies,
# where the sums over each term's descendants dominate: a chain of N terms
# (default 100,000), and N terms in layers of 100, each with an is_a and a
# part_of parent drawn in the layer above; one annotation row per term, of
# 1,000 genes.
#
#   bench/prepare.sh [--go DIR] [--runs N] [--no-build] [--bin PATH]
#                    [--deep-only] [--terms N]
#
# DIR holds go-basic.obo.gz and human.gaf.gz (default: $CXEVAL_GO_DATA or
# ../shared/go beside the repository). --bin times another cxeval-prepare (an
# older build, say); --deep-only runs the synthetic ontologies alone.
# Outputs go to a temporary directory. Not part of the tests or of CI.
set -euo pipefail
source "$(dirname "$0")/common.sh"
go="${CXEVAL_GO_DATA:-$repo/../shared/go}"
runs=5
bin=""
deep_only=0
terms=100000
while [ $# -gt 0 ]; do
  if bench_option "$@"; then shift "$bench_shift"; continue; fi
  case "$1" in
    --bin) bin="$2"; build=0; shift ;;
    --deep-only) deep_only=1 ;;
    --terms) terms="$2"; shift ;;
    *) bench_unknown "$1" ;;
  esac
  shift
done
obo="$go/go-basic.obo.gz"
gaf="$go/human.gaf.gz"
if [ "$deep_only" = 0 ]; then
  bench_readable "$obo" "$gaf"
fi
bench_build cxeval-prepare
bin="${bin:-$bdir/cxeval-prepare}"
bench_need /usr/bin/time
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT


# run LABEL CMD...: $runs runs; prints a table row.
run() {
  local label="$1" t=() c=() r=() i s e
  shift
  for ((i = 0; i < runs; i++)); do
    s=$(now)
    /usr/bin/time -f "%M %U %S" -o "$work/.rss" "$@" >"$work/.out" 2>"$work/.err"
    e=$(now)
    t+=("$(echo "$e - $s" | bc -l)")
    r+=("$(tail -1 "$work/.rss" | cut -d' ' -f1)")
    c+=("$(tail -1 "$work/.rss" | awk '{print $2 + $3}')")
  done
  printf '| %s | %.2f | %.2f | %s |\n' "$label" "$(printf '%s\n' "${t[@]}" | median)" \
    "$(printf '%s\n' "${c[@]}" | median)" \
    "$(printf '%s\n' "${r[@]}" | sort -n | tail -1 | awk '{printf "%.0f", $1/1024}')"
}

echo "| run | wall s | CPU s | peak RSS MiB |"
echo "|---|---|---|---|"
if [ "$deep_only" = 0 ]; then
  run "zcat of both inputs (reference)" sh -c 'zcat "$@" >/dev/null' sh "$obo" "$gaf"
  run "terms --all-terms (is_a, part_of)" "$bin" terms -g "$obo" -a "$gaf" --all-terms -o "$work/terms.txt"
  run "terms --all-terms --relations all" "$bin" terms -g "$obo" -a "$gaf" --all-terms --relations all -o "$work/terms.txt"
  run "terms (informative at 30)" "$bin" terms -g "$obo" -a "$gaf" -o "$work/terms.txt"
  run "terms --all-terms -o terms.txt.gz" "$bin" terms -g "$obo" -a "$gaf" --all-terms -o "$work/terms.txt.gz"
  run "locations" "$bin" locations -g "$obo" -a "$gaf" -o "$work/loc.txt"
  run "complexes --from go (3 to 100 genes)" "$bin" complexes --from go -g "$obo" -a "$gaf" \
    -o "$work/go-complexes.txt"
  # A catalogue of 5,000 complexes in the snake_case layout, every comment
  # quoted with a tab and a line break in it.
  awk 'BEGIN {
    srand(21); OFS = "\t"
    print "complex_id", "complex_name", "organism", "subunits_uniprot_id", "subunits_entrez_id",
      "subunits_gene_name", "comment_complex"
    for (i = 1; i <= 5000; i++) {
      n = 2 + int(20 * rand() * rand()); u = ""; g = ""
      for (j = 0; j < n; j++) {
        k = int(20000 * rand())
        u = u (j ? ";" : "") sprintf("P%05d", k); g = g (j ? ";" : "") "GENE" k
      }
      print i, "complex " i, "Human", u, "", g, "\"a\tquoted\ncomment \"\"" i "\"\"\""
    }
  }' >"$work/corum.txt"
  run "complexes, 5,000-complex catalogue" "$bin" complexes "$work/corum.txt" -o "$work/corum-out.txt"
  "$bin" terms -g "$obo" -a "$gaf" --all-terms -o "$work/terms.txt" 2>&1 | sed 's/^/    /' >&2
fi

# The deep ontologies: term i is GO:i.
awk -v n="$terms" -v dir="$work" 'BEGIN {
  srand(25); w = 100
  chain = dir "/chain.obo"; layers = dir "/layers.obo"; gaf = dir "/deep.gaf"
  print "format-version: 1.2\n" >chain; print "format-version: 1.2\n" >layers
  print "!gaf-version: 2.2" >gaf
  for (i = 0; i < n; i++) {
    head = sprintf("[Term]\nid: GO:%07d\nnamespace: biological_process\n", i)
    printf "%s", head >chain; printf "%s", head >layers
    if (i > 0) printf "is_a: GO:%07d\n", i - 1 >chain
    if (i >= w) {
      above = (int(i / w) - 1) * w
      printf "is_a: GO:%07d\nrelationship: part_of GO:%07d\n", above + int(w * rand()),
        above + int(w * rand()) >layers
    } else if (i > 0) printf "is_a: GO:0000000\n" >layers
    print "" >chain; print "" >layers
    printf "DB\tid%d\tG%d\tinvolved_in\tGO:%07d\tref\tIDA\t\tP\tname\t\tprotein\ttaxon:1\t20220101\tDB\t\t\n",
      i % 1000, i % 1000, i >gaf
  }
}'
printf 'G1\nG2\n' >"$work/genes.txt"
for shape in chain layers; do
  run "$shape of $terms terms, Resnik, 2 genes" "$bin" similarity -g "$work/$shape.obo" \
    -a "$work/deep.gaf" --measure Resnik --genes "$work/genes.txt" -o "$work/out.txt"
done
