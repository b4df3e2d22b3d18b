# Sourced by the benchmark scripts: the build they time, their shared
# options and checks, and the two small helpers every table needs.
# shellcheck shell=bash
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bdir="$repo/build-bench"
build=1

# bench_option ARGS...: the options every script takes: --runs N, --data DIR,
# --go DIR, --no-build, and -h (the script's first comment block). Sets
# bench_shift to the words it took; returns 1 for any other option.
bench_option() {
  case "$1" in
    --runs) runs="$2"; bench_shift=2 ;;
    --data) data="$2"; bench_shift=2 ;;
    --go) go="$2"; bench_shift=2 ;;
    --no-build) build=0; bench_shift=1 ;;
    -h|--help) awk 'NR > 1 && /^#/ {sub(/^# ?/, ""); print; next} NR > 1 {exit}' "$0"; exit 0 ;;
    *) return 1 ;;
  esac
}

bench_unknown() { echo "unknown option $1" >&2; exit 2; }

# bench_build [--gen] TARGET...: builds TARGETs in build-bench (unless
# --no-build); --gen also configures the data generators.
bench_build() {
  local gen=()
  if [ "$1" = --gen ]; then gen=(-DCXEVAL_BENCH=ON); shift; fi
  [ "$build" = 1 ] || return 0
  "$repo/scripts/deps.sh"
  cmake -S "$repo" -B "$bdir" -DCMAKE_BUILD_TYPE=Release "${gen[@]}" >/dev/null
  cmake --build "$bdir" -j2 --target "$@" >/dev/null
}

# bench_need FILE...: each is there and runs (/usr/bin/time is Debian's 'time').
bench_need() {
  local f
  for f; do
    [ -x "$f" ] || { echo "missing $f (build with -DCXEVAL_BENCH=ON; /usr/bin/time is Debian's 'time')" >&2; exit 1; }
  done
}

# bench_readable FILE...: each can be read (the GO files of --go DIR).
bench_readable() {
  local f
  for f; do [ -r "$f" ] || { echo "missing $f (--go DIR)" >&2; exit 1; }; done
}

# The data directory never lies inside the repository.
bench_outside_repo() {
  case "$1" in "$repo"|"$repo"/*) echo "the data directory must be outside the repository" >&2; exit 2 ;; esac
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
now() { date +%s.%N; }

# bench_generated PROGRAM GENERATOR ARGS...: for a script that takes the
# common options only and times PROGRAM on what GENERATOR makes: parses
# ARGS, builds both, sets bin and gen, makes the data directory.
bench_generated() {
  local program="$1" generator="$2"
  shift 2
  while [ $# -gt 0 ]; do
    if bench_option "$@"; then shift "$bench_shift"; continue; fi
    bench_unknown "$1"
  done
  bench_outside_repo "$data"
  bench_build --gen "$program" "$generator"
  bin="$bdir/$program"
  gen="$bdir/bench/$generator"
  bench_need "$bin" "$gen" /usr/bin/time
  mkdir -p "$data"
}
