#!/usr/bin/env bash
# The browser test of pellmora-view: converts the capture with the stand-in
# host, writes its page with and without the motion files, and checks both in
# headless Chromium (check_page.mjs). Then pages made to show one thing each:
# take 2 of a capture of two takes (its first 60 frames again as take 2), the
# capture standing 20 m above the floor, and motion files that fail the proof
# (one leg's file driving the other), and a capture whose rows repeat its base
# pose, drawn with --rows=relative and --rows=whole. Screenshots land in OUT_DIR.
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
cp "$here/check_page.mjs" "$here/chromium.mjs" "$deps/"

rm -rf "$out"
mkdir -p "$out/motion"
"$host" --module "$module" --out "$out/motion" "$capture" >"$out/convert.log"
"$view" "$capture" "$out/motion" -o "$out/with-motion.html"
"$view" "$capture" -o "$out/capture-only.html"

# Take 2: every section's first 60 rows once more, as sections of their own.
awk '/^\[EndOfFile\]/ { next }
     /^\[/ { print; section = $0; rows = 0; data = section !~ /^\[(Header|SegmentNames|BasePosition)/
             if (data && !(section in seen)) { seen[section] = 1; order[++sections] = section }; next }
     { print }
     data && $1 ~ /^[0-9]/ && rows < 60 { again[section] = again[section] $0 "\n"; rows++ }
     END { for (i = 1; i <= sections; i++) printf "%s\n%s", order[i], again[order[i]]; print "[EndOfFile]" }' \
  "$capture" >"$out/takes.htr"
mkdir -p "$out/take2"
"$host" --module "$module" --take 2 --out "$out/take2" "$out/takes.htr" >"$out/convert-take2.log"
"$view" "$out/takes.htr" "$out/take2" -o "$out/take2.html"
# 20 m up: the root's base position raised.
awk 'BEGIN { OFS = "\t" }
     /^\[BasePosition\]/ { base = 1 }
     base && /^[^#[]/ && !placed { $3 = $3 + 20000; placed = 1 } { print }' \
  "$capture" >"$out/high.htr"
"$view" "$out/high.htr" -o "$out/high.html"
cp -r "$out/motion" "$out/wrong"
cp "$out/wrong/LeftUpperLeg.mot" "$out/wrong/RightUpperLeg.mot"
"$view" "$capture" "$out/wrong" -o "$out/failed-proof.html" 2>"$out/failed-proof.log"
# Rows that hold the whole pose: each row repeats its base.
mkdir -p "$out/rows"
printf '%s\n' "[Header]" "NumFrames 3" "DataFrameRate 30" "CalibrationUnits mm" \
  "[SegmentNames&Hierarchy]" "A GLOBAL" "B A" "[BasePosition]" "A 0 950 0 0 0 0 100" \
  "B 0 389 0 0 0 0 100" "[A]" "1 0 950 0 0 0 0 1" "2 10 950 0 0 0 5 1" "3 20 950 0 0 0 10 1" \
  "[B]" "1 0 389 0 0 0 0 1" "2 0 389 0 0 0 -5 1" "3 0 389 0 0 0 -10 1" >"$out/rows.htr"
"$host" --module "$module" --out "$out/rows" "$out/rows.htr" >"$out/convert-rows.log"
"$view" "$out/rows.htr" "$out/rows" -o "$out/rows-relative.html"
"$view" "$out/rows.htr" "$out/rows" --rows=whole -o "$out/rows-whole.html"

status=0
node "$deps/check_page.mjs" --page "$out/with-motion.html" --out "$out" --motion --name with-motion || status=$?
[ "$status" -eq 0 ] || exit "$status"
node "$deps/check_page.mjs" --page "$out/capture-only.html" --out "$out" --name capture-only || status=$?
[ "$status" -eq 0 ] || exit "$status"
for focus in take2 high failed-proof rows-relative rows-whole; do
  node "$deps/check_page.mjs" --page "$out/$focus.html" --out "$out" --focus "$focus" --name "$focus" || status=$?
  [ "$status" -eq 0 ] || exit "$status"
done
echo "screenshots: $out"
exit "$status"
