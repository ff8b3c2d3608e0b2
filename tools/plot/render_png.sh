#!/usr/bin/env bash
# Renders an SVG picture from pellmora-plot to PNG with headless Chromium, so that it can be
# looked at (and shown in the README) as a person would see it in a browser.
#
#   tools/plot/render_png.sh IN.svg OUT.png
#
# The window takes the SVG's own width and height. Installs Debian's chromium when missing.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 IN.svg OUT.png" >&2
  exit 2
fi
svg=$(realpath "$1")
png=$(realpath -m "$2")

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  apt-get update -qq && apt-get install -y -qq chromium
  browser=$(command -v chromium)
fi

# The size is the root element's width and height attributes (whole pixels).
size=$(head -c 4096 "$svg" | tr '\n' ' ' | sed -n 's/.*<svg[^>]* width="\([0-9.]*\)" height="\([0-9.]*\)".*/\1,\2/p')
if [ -z "$size" ]; then
  echo "$0: no width and height on the svg element of $1" >&2
  exit 1
fi
width=$(LC_ALL=C printf '%.0f' "${size%,*}")
height=$(LC_ALL=C printf '%.0f' "${size#*,}")

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --hide-scrollbars
       --user-data-dir="$profile" --screenshot="$png" --window-size="$width,$height")
if [ "$(id -u)" -eq 0 ]; then
  flags+=(--no-sandbox)
fi
# A file URL: the characters that would end or break the path are escaped.
url="file://$(printf '%s' "$svg" | sed 's/%/%25/g; s/ /%20/g; s/#/%23/g; s/?/%3F/g')"
rm -f "$png"
"$browser" "${flags[@]}" "$url" >/dev/null 2>&1
if [ ! -s "$png" ]; then
  echo "$0: $browser wrote no picture for $1" >&2
  exit 1
fi
echo "$png (${width}x${height})"
