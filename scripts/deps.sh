#!/usr/bin/env bash
# Installs the Debian packages of the given sets, if missing (every set when
# none is given):
#
#   scripts/deps.sh [build] [test] [browser] [workflow] [python] [r]
#
#   build     the programs and the demo: compiler, CMake, zlib, ISA-L,
#             libdeflate, cairo; mcl, the predictor of the demo's sweep
#   test      the tests, fuzz targets, sanitizer runs and benchmarks
#             (GoogleTest, Google Benchmark, clang, strace)
#   browser   Chromium, for the report page's browser tests
#   workflow  Snakemake, for workflow/
#   python    the Python module: pybind11, NumPy, pytest, pip; pandas for
#             the README's examples
#   r         the R package: R, Rcpp, testthat; GOSemSim with GO.db and
#             org.Hs.eg.db as the peer of its tests and benchmark
set -euo pipefail
build=(cmake g++ make pkg-config zlib1g-dev libisal-dev libdeflate-dev libcairo2-dev mcl)
test=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev time bc dpkg-dev
      python3 strace)
browser=(chromium)
workflow=(snakemake)
python=(python3 python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest
        python3-setuptools python3-wheel python3-pip python3-pandas)
r=(r-base-dev r-cran-rcpp r-cran-testthat r-bioc-gosemsim r-bioc-go.db r-bioc-org.hs.eg.db)

sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=(build test browser workflow python r)
want=()
for set in "${sets[@]}"; do
  case "$set" in
    build) want+=("${build[@]}") ;;
    test) want+=("${build[@]}" "${test[@]}") ;;
    browser) want+=("${browser[@]}") ;;
    workflow) want+=("${workflow[@]}") ;;
    python) want+=("${build[@]}" "${python[@]}") ;;
    r) want+=("${build[@]}" "${r[@]}") ;;
    *)
      echo "Error: unknown set $set (build, test, browser, workflow, python, r)" >&2
      exit 2
      ;;
  esac
done
need=()
for pkg in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  # A package named twice is installed once.
  mapfile -t need < <(printf '%s\n' "${need[@]}" | sort -u)
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
