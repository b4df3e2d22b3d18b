#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) and runs
# each for a fixed time on its seed corpus; fails if any target finds a crash,
# a sanitizer report, a leak or a hang. New inputs go to a scratch directory,
# so fuzz/corpus/ is only read.
#   scripts/fuzz.sh [seconds per target] [target ...]
# FUZZ_BUILD names the build directory (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
[ -n "${CXEVAL_DEPS_DONE:-}" ] || scripts/deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCXEVAL_FUZZ=ON -DCXEVAL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for t in "${targets[@]}"; do
  mkdir -p "$work/$t" "$work/artifacts"
  seeds="$PWD/fuzz/corpus/$t"
  [ -d "$seeds" ] || seeds=""
  if "$build/fuzz/$t" -max_total_time="$secs" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$t-" "$work/$t" $seeds >"$work/$t.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    echo "fuzz $t: ${runs:-?} runs in ${secs} s, nothing found"
    passed=$((passed + 1))
  else
    echo "fuzz $t: FAILED"
    tail -n 60 "$work/$t.log"
    for a in "$work"/artifacts/"$t"-*; do
      [ -e "$a" ] && { echo "input ($a):"; base64 "$a" | head -c 4000; echo; }
    done
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
