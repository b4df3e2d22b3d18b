#!/usr/bin/env bash
# Builds cxeval and runs every test: the release build, then short runs of
# every fuzz target, then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh  # every set: the tests run the module, the R package, the browser and the workflow
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCXEVAL_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

CXEVAL_DEPS_DONE=1 scripts/fuzz.sh "${CXEVAL_FUZZ_SECONDS:-20}"

cmake -S . -B build-asan -DCXEVAL_SANITIZE=ON -DCXEVAL_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-asan -j"$jobs"
# Reports also go to files, so that one in a child process whose standard
# error a test discards still fails the run.
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
status=0
ctest --test-dir build-asan --output-on-failure -j"$jobs" || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports:"
  cat "$reports"/*
  status=1
fi
exit "$status"
