#!/usr/bin/env bash
# The report page of the bundled examples in a real browser: cxeval-report
# makes it, headless Chromium opens it (page_check.py). Chromium is installed
# when missing and this runs as root with apt-get; otherwise the test skips.
# run.sh CXEVAL-REPORT EXAMPLES-DIR OUT-DIR
set -uo pipefail
report=$1 ex=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
chromium=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chromium" ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "installing chromium"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium >/dev/null 2>&1; }
  chromium=$(command -v chromium || true)
fi
if [ -z "$chromium" ]; then
  echo "SKIP: no chromium (apt-get install chromium, or scripts/deps.sh)"
  exit 77
fi
command -v python3 >/dev/null || { echo "SKIP: no python3"; exit 77; }
rm -rf "$out" && mkdir -p "$out/long" || exit 1
# Every label of the first prediction 280 characters without a blank: the
# ranked tables must still fit the window.
long=$(printf 'LONGLABEL%.0s' $(seq 30))
awk -v p="$long" '{ $1 = p "_" $1; print }' "$ex/complexes_mcl.txt" >"$out/long/complexes_mcl.txt" ||
  exit 1
# -g/-a: the random complexes need pairs the within-complex gosim.txt lacks.
"$report" --similarity "$ex/gosim.txt" --terms "$ex/terms.txt" --locations "$ex/loc.txt" \
  -g "$ex/go/go-subset.obo.gz" -a "$ex/go/human-subset.gaf.gz" \
  -r "$ex/reference_complexes.txt" --random 20 -o "$out/report" \
  "$out/long/complexes_mcl.txt" "$ex/complexes_noisy.txt" 2>"$out/report.stderr" || {
  cat "$out/report.stderr"
  exit 1
}
exec python3 "$here/page_check.py" "$chromium" "$out/report/index.html" "$out/index.png" \
  --predictions 2 --methods 3 --ranked 15 --groups 2
