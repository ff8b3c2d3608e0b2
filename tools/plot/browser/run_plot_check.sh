#!/usr/bin/env bash
# The browser test of pellmora-plot's key markers: the sample converted with
# one key per frame (300 keys: drawn as a curve, no markers), resampled to 10
# keys per second (100 keys: a small marker at every key) and to 2 (20 keys:
# full markers), each Hips.mot drawn and checked in headless Chromium
# (check_plot.mjs). Screenshots land in OUT_DIR.
#
#   run_plot_check.sh PELLMORA_PLOT PELLMORA_HOST MODULE CAPTURE OUT_DIR BROWSER_DIR
#
# BROWSER_DIR is where tools/view/browser/setup.sh put playwright-core. Exit
# status 77 (skipped) when node, playwright-core or chromium is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
plot=$1 host=$2 module=$3 capture=$4 out=$5 deps=$6

if ! command -v node >/dev/null; then
  echo "SKIPPED: node is not installed"
  exit 77
fi
if [ ! -d "$deps/node_modules/playwright-core" ]; then
  echo "SKIPPED: playwright-core is not installed in $deps (bash tools/view/browser/setup.sh BUILD_DIR)"
  exit 77
fi
cp "$here/check_plot.mjs" "$here/../../view/browser/chromium.mjs" "$deps/"
rm -rf "$out"
status=0
for run in "plain 0" "resample=10 100" "resample=2 20"; do
  set -- $run
  name=$1 keys=$2
  mkdir -p "$out/$name"
  options=()
  [ "$name" = plain ] || options=(--"$name")
  "$host" --module "$module" -q "${options[@]}" --out "$out/$name" "$capture"
  "$plot" "$out/$name/Hips.mot" -o "$out/$name.svg"
  node "$deps/check_plot.mjs" --svg "$out/$name.svg" --out "$out" --keys "$keys" --name "$name" || status=$?
  [ "$status" -eq 0 ] || exit "$status"
done
echo "screenshots: $out"
