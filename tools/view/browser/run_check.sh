#!/usr/bin/env bash
# The browser test of pellmora-view: converts the capture with the stand-in
# host, writes its page with and without the motion files, and checks both in
# headless Chromium (check_page.mjs). Screenshots land in OUT_DIR.
#
#   run_check.sh PELLMORA_VIEW PELLMORA_HOST MODULE CAPTURE OUT_DIR BROWSER_DIR
#
# BROWSER_DIR is where setup.sh put playwright-core (BUILD_DIR/browser); the
# check runs from a copy there so that node finds it. Exit status 77 (skipped)
# when node, playwright-core or chromium is missing; setup.sh installs them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
view=$1 host=$2 module=$3 capture=$4 out=$5 deps=$6

if ! command -v node >/dev/null; then
  echo "SKIPPED: node is not installed"
  exit 77
fi
if [ ! -d "$deps/node_modules/playwright-core" ]; then
  echo "SKIPPED: playwright-core is not installed in $deps (bash tools/view/browser/setup.sh BUILD_DIR)"
  exit 77
fi
cp "$here/check_page.mjs" "$deps/check_page.mjs"

rm -rf "$out"
mkdir -p "$out/motion"
"$host" --module "$module" --out "$out/motion" "$capture" >"$out/convert.log"
"$view" "$capture" "$out/motion" -o "$out/with-motion.html"
"$view" "$capture" -o "$out/capture-only.html"

status=0
node "$deps/check_page.mjs" --page "$out/with-motion.html" --out "$out" --motion --name with-motion || status=$?
[ "$status" -eq 0 ] || exit "$status"
node "$deps/check_page.mjs" --page "$out/capture-only.html" --out "$out" --name capture-only || status=$?
echo "screenshots: $out"
exit "$status"
