#!/usr/bin/env bash
# The workflow on the bundled examples with two cores, as CI runs it.
# run_test.sh SOURCE-DIR BIN-DIR OUT-DIR; skips (77) without snakemake.
set -euo pipefail
src=$1 bin=$2 out=$3
command -v snakemake >/dev/null || { echo "SKIP: no snakemake (apt-get install snakemake, or scripts/deps.sh)"; exit 77; }
rm -rf "$out" && mkdir -p "$out"
sed -e "s|^bin: .*|bin: \"$bin\"|" -e "s|^report_options: .*|report_options: \"--random 10\"|" \
  -e "s|: examples/|: $src/examples/|" -e "s|- examples/|- $src/examples/|" \
  "$src/workflow/config.yaml" >"$out/config.yaml"
# The sweep runs Debian's mcl; without it the rest is still checked.
sweep=1
command -v mcl >/dev/null || { sweep=0; sed -i '/^sweeps:/,$d' "$out/config.yaml"; }
snakemake --cores 2 --snakefile "$src/workflow/Snakefile" --configfile "$out/config.yaml" \
  --directory "$out" --quiet >"$out/snakemake.log" 2>&1 || { cat "$out/snakemake.log"; exit 1; }
for f in human/evidence/terms.txt human/evidence/loc.txt human/evidence/gosim.txt \
  human/report/complexes.tsv human/report/summary.tsv human/report/index.html; do
  [ -s "$out/$f" ] || { echo "FAIL: $f missing or empty"; exit 1; }
done
if [ "$sweep" = 1 ]; then
  for f in sweeps/mcl_inflation/match.tsv sweeps/mcl_inflation/report/summary.tsv \
    sweeps/mcl_inflation/match.svg sweeps/mcl_inflation/network.svg; do
    [ -s "$out/$f" ] || { echo "FAIL: $f missing or empty"; exit 1; }
  done
  # A row per setting.
  [ "$(wc -l <"$out/sweeps/mcl_inflation/match.tsv")" -eq 7 ] || { echo "FAIL: sweep rows"; exit 1; }
fi
# The GO baseline reads real pairs (random complexes reading the pairs a
# within-complex similarity file lacks as 0 gave a random mean near 0), and
# a consistent run warns of nothing.
awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "go_pair_mean_random_mean") c = i; next }
  !(c && $c + 0 > 0.05) { bad = 1 } END { exit bad || !c }' "$out/human/report/summary.tsv" ||
  { echo "FAIL: GO random mean not above 0.05"; cut -f1,$(head -1 "$out/human/report/summary.tsv" | tr '\t' '\n' | grep -n go_pair_mean_random_mean | cut -d: -f1) "$out/human/report/summary.tsv"; exit 1; }
if grep -q "Warning" "$out/human/logs/report.log"; then
  echo "FAIL: the report warned"; cat "$out/human/logs/report.log"; exit 1
fi
# Both predictions in the summary, and nothing left to do on a second run.
[ "$(wc -l <"$out/human/report/summary.tsv")" -eq 3 ] || { echo "FAIL: summary rows"; exit 1; }
snakemake --cores 2 --snakefile "$src/workflow/Snakefile" --configfile "$out/config.yaml" \
  --directory "$out" --dry-run --quiet 2>&1 | grep -q "Nothing to be done" ||
  { echo "FAIL: a second run would redo work"; exit 1; }
echo "workflow done in $out"
