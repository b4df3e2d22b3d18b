#!/usr/bin/env bash
# Benchmark suite: generates the synthetic data sets if missing, runs every
# method as a whole process, and prints a table of wall time (median of the
# runs), peak RSS and the reference timings taken side by side on the same
# files: `LC_ALL=C wc -w` and `cat > /dev/null` over the method's inputs.
#
#   bench/run.sh [--all] [--scales "0.5 1"] [--runs N] [--methods "GO iGO Huh-loc"]
#                [--data DIR] [--profile] [--no-build] [--wide]
#
# Default: scale 1, 3 runs, every method, data in $CXEVAL_BENCH_DATA or
# /tmp/cxeval-bench (never inside the repository). --all runs the scales
# 0.25, 0.5, 1 and 2. --profile adds a perf profile (hottest functions) of one
# run of each method at scale 1 (or the first scale given). "GO" runs with 1
# and 2 similarity threads (and all cores when there are more) and on the
# gzipped similarity file. --wide adds the large-proteome sets of "GO":
# 200,000 proteins against 20 M triples, and one complex of 40,000 members
# next to small complexes over the same proteins. Not part of the tests or
# of CI.
set -euo pipefail
source "$(dirname "$0")/common.sh"
scales="1"
runs=3
methods="GO iGO Huh-loc"
data="${CXEVAL_BENCH_DATA:-/tmp/cxeval-bench}"
profile=0
wide=0
while [ $# -gt 0 ]; do
  if bench_option "$@"; then shift "$bench_shift"; continue; fi
  case "$1" in
    --all) scales="0.25 0.5 1 2" ;;
    --scales) scales="$2"; shift ;;
    --methods) methods="$2"; shift ;;
    --profile) profile=1 ;;
    --wide) wide=1 ;;
    *) bench_unknown "$1" ;;
  esac
  shift
done
bench_outside_repo "$data"
bench_build --gen cxeval cxeval_gen_data
bin="$bdir/cxeval"
gen="$bdir/bench/cxeval_gen_data"
bench_need "$bin" "$gen" /usr/bin/time


# measure NAME CMD...: runs CMD $runs times; sets wall (median seconds), rss
# (largest peak RSS, MiB) and pass (median seconds of the "reading
# similarities" step, when the run reports it under CXEVAL_STEP_TIMES).
measure() {
  local t=() r=() p=() i s e
  for ((i = 0; i < runs; i++)); do
    s=$(now)
    /usr/bin/time -f "%M" -o "$work/.rss" "$@" >"$work/.stdout" 2>&1
    e=$(now)
    t+=("$(echo "$e - $s" | bc -l)")
    r+=("$(tail -1 "$work/.rss")")
    p+=("$(awk '/^step reading similarities:/ {print $4}' "$work/.stdout")")
  done
  wall=$(printf '%s\n' "${t[@]}" | median)
  rss=$(printf '%s\n' "${r[@]}" | sort -n | tail -1 | awk '{printf "%.0f", $1/1024}')
  pass=$(printf '%s\n' "${p[@]}" | grep . | median || true)
}

# reference FILES...: sets wc and cat (median seconds) over FILES.
reference() {
  measure env LC_ALL=C wc -w "$@"
  wcs=$wall
  measure sh -c 'cat "$@" >/dev/null' sh "$@"
  cats=$wall
}

meta() { awk -v k="$1" '$1 == k {print $2}' "$sdir/meta.txt"; }

rows=()
row() {  # method scale wall rss budget wc cat goal-ratio note
  local ratio
  ratio=$(echo "$3 / $6" | bc -l)
  rows+=("$(printf '| %-13s | %5s | %7.2f | %7s | %7s | %7.2f | %6.2f | %5.2f | %5s | %s |' \
    "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$ratio" "$8" "$9")")
}

declare -A igo_per_complex
for scale in $scales; do
  sdir="$data/s$scale"
  if [ ! -f "$sdir/meta.txt" ]; then
    mkdir -p "$sdir"
    echo "generating scale $scale into $sdir ..." >&2
    "$gen" "$scale" "$sdir"
  fi
  work="$sdir/run"
  mkdir -p "$work"
  cd "$work"
  C="$sdir/complexes.txt"
  n=$(meta complex_proteins)
  complexes=$(meta complexes)
  for method in $methods; do
    case "$method" in
      GO)
        reference "$sdir/gosim.txt"
        threads="1 2"
        [ "$(nproc)" -gt 2 ] && threads="$threads $(nproc)"
        for th in $threads; do
          echo "scale $scale: GO, $th threads" >&2
          measure env CXEVAL_THREADS="$th" CXEVAL_STEP_TIMES=1 "$bin" "$C" GO "$sdir/gosim.txt" "$sdir/ids.txt" 0.1 go.txt
          [ "$th" = 1 ] && go1=$wall pass1=$pass
          # 64 MiB and the stored pairs (not known outside): no fixed budget
          row "GO $th thr" "$scale" "$wall" "$rss" "-" "$wcs" "$cats" 0.25 \
            "wc -w, cat over the similarity file; $(echo "$go1 / $wall" | bc -l | xargs printf '%.2f') x 1 thread$(
              [ -n "$pass" ] && printf '; similarity pass %.2f s, %.2f x 1 thread (goal 1.6)' "$pass" "$(echo "$pass1 / $pass" | bc -l)")"
        done
        [ -f "$sdir/gosim.txt.gz" ] || gzip -k -6 "$sdir/gosim.txt"
        echo "scale $scale: GO, gzipped similarity file" >&2
        measure "$bin" "$C" GO "$sdir/gosim.txt.gz" "$sdir/ids.txt" 0.1 go.txt
        gzw=$wall gzr=$rss
        measure "$bin" "$C" GO "$sdir/gosim.txt" "$sdir/ids.txt" 0.1 go.txt
        row "GO gzip" "$scale" "$gzw" "$gzr" "-" "$wcs" "$cats" 0.25 \
          "$(echo "$gzw / $wall" | bc -l | xargs printf '%.2f') x the plain file in the same run (goal 1.5), $(du -m "$sdir/gosim.txt.gz" | cut -f1) MB"
        ;;
      iGO)
        echo "scale $scale: iGO" >&2
        measure "$bin" "$C" iGO "$sdir/terms.txt" 0.1 igo.txt
        w=$wall r=$rss
        t=$(meta terms) a=$(meta annotations) p=$(meta term_proteins)
        # both list tables with their pointers, term names, name index, hit array
        budget=$(echo "(($t + $a) * 4 + ($p + $a) * 4 + ($t + $p) * 8 + $t * 48 + $p * 64 + $t * 8) / 1048576 + 64" | bc)
        reference "$sdir/terms.txt" "$C" "$work/cmplx-go.txt"
        row iGO "$scale" "$w" "$r" "$budget" "$wcs" "$cats" 1.0 \
          "over terms, complexes, cmplx-go.txt ($(du -m "$work/cmplx-go.txt" | cut -f1) MB); $(echo "$w * 1000000 / $complexes" | bc -l | xargs printf '%.2f') us/complex"
        igo_per_complex[$scale]=$(echo "$w / $complexes" | bc -l)
        ;;
      Huh-loc)
        for L in 30 3000; do
          echo "scale $scale: Huh-loc ($L locations)" >&2
          measure "$bin" "$C" Huh-loc "$sdir/loc$L.txt" 0.1 loc.txt
          w=$wall r=$rss
          budget=$(echo "(2 * ($n + $(meta term_proteins)) * 64) / 1048576 + 64" | bc)
          reference "$C" "$sdir/loc$L.txt"
          if [ "$L" = 30 ]; then
            loc30=$w
            row "Huh-loc L=30" "$scale" "$w" "$r" "$budget" "$wcs" "$cats" 0.5 "over complexes, loc file"
          else
            row "Huh-loc L=3000" "$scale" "$w" "$r" "$budget" "$wcs" "$cats" 0.5 \
              "over complexes, loc file; $(echo "$w / $loc30" | bc -l | xargs printf '%.2f') x L=30 (goal 1.5)"
          fi
        done
        ;;
      *) echo "unknown method $method" >&2; exit 2 ;;
    esac
  done
done

if [ "$wide" = 1 ]; then
  wdir="$data/wide"
  if [ ! -f "$wdir/meta.txt" ]; then
    mkdir -p "$wdir"
    echo "generating the wide sets into $wdir ..." >&2
    "$gen" wide "$wdir"
  fi
  mkdir -p "$wdir/run"
  cd "$wdir/run"
  echo "wide: GO, 200,000 proteins" >&2
  measure "$bin" "$wdir/complexes.txt" GO "$wdir/gosim.txt" "$wdir/ids.txt" 0.1 go.txt
  w=$wall r=$rss
  reference "$wdir/gosim.txt"
  row "GO 200k prot" wide "$w" "$r" 1024 "$wcs" "$cats" 0.25 \
    "dense matrix would need $(echo "200000 * 200001 / 2 * 8 / 10^9" | bc) GB"
  echo "wide: GO, small complexes over 40,000 proteins" >&2
  measure "$bin" "$wdir/small40k.txt" GO "$wdir/gosim40k.txt" "$wdir/ids.txt" 0.1 go.txt
  small=$wall r=$rss
  reference "$wdir/gosim40k.txt"
  row "GO small 40k" wide "$small" "$r" 1024 "$wcs" "$cats" 0.25 "200,000 complexes over the 40,000 proteins of gosim40k.txt"
  echo "wide: GO, one complex of 40,000 members" >&2
  measure "$bin" "$wdir/big40k.txt" GO "$wdir/gosim40k.txt" "$wdir/ids.txt" 0.1 go.txt
  row "GO one 40k" wide "$wall" "$rss" 1024 "$wcs" "$cats" 0.25 \
    "$(echo "$wall / $small" | bc -l | xargs printf '%.2f') x small complexes (goal 2)"
fi

echo
echo "cxeval benchmarks, $(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), median of $runs runs"
echo
echo "| method         | scale | wall s  | RSS MiB | budget  | wc -w s | cat s  | ratio | goal  | notes |"
echo "|----------------|-------|---------|---------|---------|---------|--------|-------|-------|-------|"
printf '%s\n' "${rows[@]}"
if [ -n "${igo_per_complex[0.25]:-}" ] && [ -n "${igo_per_complex[2]:-}" ]; then
  echo
  echo "iGO time per complex, scale 2 / scale 0.25: $(echo "${igo_per_complex[2]} / ${igo_per_complex[0.25]}" | bc -l | xargs printf '%.2f') (goal: at most 1.10; below 1 is sub-linear)"
fi

if [ "$profile" = 1 ]; then
  command -v perf >/dev/null || { echo "perf is missing (Debian: linux-perf)" >&2; exit 1; }
  scale=${scales%% *}
  case " $scales " in *" 1 "*) scale=1 ;; esac  # scale 1 when it was run
  sdir="$data/s$scale"
  cd "$sdir/run"
  C="$sdir/complexes.txt"
  profile_one() {
    local name=$1
    shift
    echo
    echo "Profile of $name at scale $scale (perf, self time):"
    perf record -q -g -o "$sdir/run/perf.data" -- "$@" >/dev/null 2>&1
    perf report -q -i "$sdir/run/perf.data" --no-children --sort symbol --percent-limit 2 2>/dev/null |
      grep -E '^ +[0-9.]+%' | sed 's/ *- *- *$//' | cut -c1-120 | head -12
  }
  for method in $methods; do
    case "$method" in
      GO) profile_one "GO (1 thread)" env CXEVAL_THREADS=1 "$bin" "$C" GO "$sdir/gosim.txt" "$sdir/ids.txt" 0.1 go.txt ;;
      iGO) profile_one iGO "$bin" "$C" iGO "$sdir/terms.txt" 0.1 igo.txt ;;
      Huh-loc)
        profile_one "Huh-loc L=30" "$bin" "$C" Huh-loc "$sdir/loc30.txt" 0.1 loc.txt
        profile_one "Huh-loc L=3000" "$bin" "$C" Huh-loc "$sdir/loc3000.txt" 0.1 loc.txt
        ;;
    esac
  done
fi
