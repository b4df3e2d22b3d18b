#!/usr/bin/env bash
# Runs two builds of cxeval side by side on the "GO" benchmark sets, in
# alternating rounds, and prints one line per run: wall, user and system
# seconds, peak RSS (KiB) and the similarity pass (from CXEVAL_STEP_TIMES),
# with `LC_ALL=C wc -w` of the similarity file after each round; then the
# ratios of the goals, each within its round, with their medians.
#
#   bench/compare_go.sh OLD_BINARY NEW_BINARY [ROUNDS] [DATA]
#
# DATA (default $CXEVAL_BENCH_DATA or /tmp/cxeval-bench) must hold s1/ and
# wide/, as bench/run.sh --wide leaves them. Outputs go to DATA/compare/.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,10p' "$0"; exit 2; }
old=$(realpath "$1") new=$(realpath "$2") nrounds=${3:-3}
data=${4:-${CXEVAL_BENCH_DATA:-/tmp/cxeval-bench}}
s1="$data/s1" wide="$data/wide"
for f in "$s1/gosim.txt" "$wide/gosim40k.txt"; do
  [ -f "$f" ] || { echo "missing $f (run bench/run.sh --methods GO --wide first)" >&2; exit 1; }
done
[ -f "$s1/gosim.txt.gz" ] || gzip -k -6 "$s1/gosim.txt"
mkdir -p "$data/compare"
cd "$data/compare"
uptime
run() {  # label binary threads complexes similarity ids
  CXEVAL_THREADS=$3 CXEVAL_STEP_TIMES=1 /usr/bin/time -f "%e %U %S %M" "$2" "$4" GO "$5" "$6" 20 go.txt \
    >/dev/null 2>err.txt || true
  printf '%-16s %s | pass %s\n' "$1" "$(tail -1 err.txt)" \
    "$(awk '/^step reading similarities:/ {print $4}' err.txt)"
}
# rounds WC_FILE IDS CASE...: each CASE is "label threads complexes similarity";
# every round runs all cases with the old build, then the new, then wc -w.
rounds() {
  local wcf=$1 ids=$2 i v c label threads cx sim
  shift 2
  for ((i = 0; i < nrounds; i++)); do
    for v in old new; do
      for c in "$@"; do
        read -r label threads cx sim <<<"$c"
        run "$v $label" "${!v}" "$threads" "$cx" "$sim" "$ids"
      done
    done
    LC_ALL=C /usr/bin/time -f "wc -w $(basename "$wcf") %e" wc -w "$wcf" 2>&1 >/dev/null | tail -1
  done
}
{
  rounds "$s1/gosim.txt" "$s1/ids.txt" \
    "s1_t1 1 $s1/complexes.txt $s1/gosim.txt" \
    "s1_t2 2 $s1/complexes.txt $s1/gosim.txt" \
    "s1_gz_t2 2 $s1/complexes.txt $s1/gosim.txt.gz"
  rounds "$wide/gosim40k.txt" "$wide/ids.txt" \
    "big40k 2 $wide/big40k.txt $wide/gosim40k.txt" \
    "small40k 2 $wide/small40k.txt $wide/gosim40k.txt" \
    "wide200k 2 $wide/complexes.txt $wide/gosim.txt"
} | tee runs.txt
uptime
# The goals' ratios, each within its own round, and their medians.
awk '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) {
      t = a[j]; a[j] = a[j - 1]; a[j - 1] = t
    }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function add(key, value) { r[key] = r[key] sprintf(" %.2f", value) }
  $1 == "old" || $1 == "new" { wall[$1, $2] = $3; pass[$1, $2] = $NF; next }
  $1 == "wc" && $3 == "gosim.txt" {
    for (v = 0; v < 2; v++) {
      b = v ? "new" : "old"
      add(b " GO / wc -w (goal 0.25)", wall[b, "s1_t2"] / $4)
      add(b " gzip / plain (goal 1.5)", wall[b, "s1_gz_t2"] / wall[b, "s1_t2"])
      add(b " pass 1 / 2 threads (goal 1.6)", pass[b, "s1_t1"] / pass[b, "s1_t2"])
    }
  }
  $1 == "wc" && $3 == "gosim40k.txt" {
    add("old big40k / small40k (goal 2)", wall["old", "big40k"] / wall["old", "small40k"])
    add("new big40k / small40k (goal 2)", wall["new", "big40k"] / wall["new", "small40k"])
  }
  END { for (k in r) printf "%-34s median %.2f, by round%s\n", k, median(r[k]), r[k] }
' runs.txt | sort
