#!/usr/bin/env bash
# The BVH reader beside a peer reader of the format: `assimp info FILE` (Debian's
# assimp-utils, a generic asset importer), one core each (both pinned with taskset to
# the same CPU), alternating, on a generated BVH capture. Times our reader alone
# (pellmora-bvh-scan: the open step's read, the rows left in the file) and with every
# joint's rows read back (--rows, as a conversion reads them), each under
# pellmora-measure (seconds, peak RSS), and prints the medians and the ratios. Where
# assimp is missing, our figures are printed and the peer comparison is skipped with a
# message saying so.
#
#   bench/run_bvh_peer.sh [BUILD_DIR]      (default: build/default)
#
# Environment: FRAMES (20000) and SEGMENTS (60), the capture's size; RUNS (5); CPU (the
# CPU both run on, default the first the shell may use); WORK (scratch, default
# BUILD_DIR/bench-bvh); COMMIT (the commit named as measured, default
# `git rev-parse --short HEAD`).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
frames=${FRAMES:-20000}
segments=${SEGMENTS:-60}
runs=${RUNS:-5}
work=${WORK:-$build/bench-bvh}
gen=$build/bench/pellmora-make-capture
scan=$build/bench/pellmora-bvh-scan
measure=$build/bench/pellmora-measure
for f in "$gen" "$scan" "$measure"; do
  [ -x "$f" ] || { echo "run_bvh_peer.sh: missing $f (build $build first)" >&2; exit 2; }
done
command -v taskset >/dev/null || { echo "run_bvh_peer.sh: taskset (util-linux) is needed" >&2; exit 2; }
cpu=${CPU:-$(taskset -cp $$ | sed 's/.*: //; s/[,-].*//')}
commit=${COMMIT:-$(git rev-parse --short HEAD 2>/dev/null || echo unknown)}
mkdir -p "$work"
capture=$work/capture-${frames}x${segments}.bvh
[ -s "$capture" ] || "$gen" --bvh --frames "$frames" --segments "$segments" -o "$capture"
bytes=$(stat -c %s "$capture")
peer=$(command -v assimp || true)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One timed run of a case: appends "SECONDS MAXRSS_KIB" to its file; fails on a failed run.
timed() {
  local name=$1
  shift
  "$measure" -o "$work/last.txt" -- taskset -c "$cpu" "$@" >/dev/null 2>&1 || true
  local seconds rss status
  read -r seconds rss status <"$work/last.txt"
  [ "$status" = 0 ] || { echo "run_bvh_peer.sh: $name failed (status $status)" >&2; exit 1; }
  echo "$seconds $rss" >>"$work/$name.times"
}

rm -f "$work"/*.times
"$scan" "$capture" >/dev/null  # the capture in the page cache for every case
for ((r = 0; r < runs; r++)); do
  timed scan "$scan" "$capture"
  timed rows "$scan" --rows "$capture"
  [ -z "$peer" ] || timed assimp "$peer" info "$capture"
done

mb() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.0f", b / s / 1e6 }'; }
echo "commit $commit, $runs rounds on CPU $cpu, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "capture ${frames} x ${segments} joints, $bytes bytes"
for name in scan rows assimp; do
  [ -s "$work/$name.times" ] || continue
  s=$(cut -d' ' -f1 "$work/$name.times" | median)
  k=$(cut -d' ' -f2 "$work/$name.times" | median)
  printf '%-7s %8.3f s  %6s MB/s  peak RSS %s KiB\n' "$name" "$s" "$(mb "$s")" "$k"
done
if [ -z "$peer" ]; then
  echo "run_bvh_peer.sh: assimp is not installed (Debian: apt-get install assimp-utils): the peer comparison is skipped"
  exit 0
fi
peer_s=$(cut -d' ' -f1 "$work/assimp.times" | median)
for name in scan rows; do
  s=$(cut -d' ' -f1 "$work/$name.times" | median)
  awk -v p="$peer_s" -v s="$s" -v n="$name" 'BEGIN { printf "%s: %.1fx the speed of assimp info\n", n, p / s }'
done
