#!/usr/bin/env bash
# Size and opening time of a viewer page for a large capture: makes a capture
# of FRAMES x SEGMENTS (default 3000 x 200), converts it, writes its page with
# and without the motion files and opens each in headless Chromium, which
# prints the page size, the time to the first drawn frame and the cost of
# drawing one frame. Needs the browser test's set-up (playwright-core in
# BUILD_DIR/browser: bash tools/view/browser/setup.sh BUILD_DIR).
#
#   bench/view_page.sh [BUILD_DIR] [FRAMES] [SEGMENTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
frames=${2:-3000}
segments=${3:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/motion"
"$build/bench/pellmora-make-capture" --frames "$frames" --segments "$segments" -o "$work/take.htr"
"$build/pellmora-host" --module "$build/pellmora.so" --out "$work/motion" "$work/take.htr" >/dev/null
"$build/pellmora-view" "$work/take.htr" "$work/motion" -o "$work/with-motion.html"
"$build/pellmora-view" "$work/take.htr" -o "$work/capture-only.html"
# node finds playwright-core from the script's own folder: run a copy beside it.
cp "$root/tools/view/browser/check_page.mjs" "$root/tools/view/browser/chromium.mjs" "$build/browser/"
for page in with-motion capture-only; do
  echo "== $page"
  node "$build/browser/check_page.mjs" --page "$work/$page.html" --out "$work/shots" \
    --name "$page" $([ "$page" = with-motion ] && echo --motion) | grep -E "^page|FAILED"
done
