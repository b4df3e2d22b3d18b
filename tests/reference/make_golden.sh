#!/usr/bin/env bash
# Regenerates tests/data/examples/ from the literal reference model: the
# expected outputs of every method on both example predictions.
set -euo pipefail
cd "$(dirname "$0")/../.."
ex="$PWD/examples"
model="$PWD/tests/reference/model.py"
gold="$PWD/tests/data/examples"
rm -rf "$gold"
for pred in mcl noisy; do
  run() {  # run NAME ARGS...
    local dir="$gold/$pred-$1"
    shift
    mkdir -p "$dir"
    (cd "$dir" && python3 "$model" "$ex/complexes_$pred.txt" "$@" > stdout.txt)
  }
  run go GO "$ex/gosim.txt" "$ex/ids.txt" 0.1 out.txt
  run igo iGO "$ex/terms.txt" 10 out.txt
  run loc Huh-loc "$ex/loc.txt" 0.05 out.txt
done
