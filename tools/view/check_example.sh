#!/usr/bin/env bash
# Writes the bundled sample's page as `view-example` does and compares it with
# the one in examples/, so the example never falls behind the viewer.
#
#   check_example.sh PELLMORA_VIEW PELLMORA_HOST MODULE CAPTURE EXAMPLE OUT_DIR [--update]
set -euo pipefail
view=$1 host=$2 module=$3 capture=$4 example=$5 out=$6
rm -rf "$out"
mkdir -p "$out/motion"
"$host" --module "$module" --out "$out/motion" "$capture" >/dev/null
# From inside the output folder, so no path of this machine reaches the page.
(cd "$out" && "$view" "$capture" motion -o page.html >/dev/null)
if [ "${7:-}" = "--update" ]; then
  cp "$out/page.html" "$example"
  echo "wrote $example"
elif ! cmp -s "$out/page.html" "$example"; then
  echo "$example differs from what pellmora-view writes now ($out/page.html);" \
    "run: cmake --build --preset default --target view-example" >&2
  exit 1
fi
