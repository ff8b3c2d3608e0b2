#!/usr/bin/env bash
# End-to-end benchmark: pellmora-host converting a large capture, against the
# floor (reading the capture once and writing the same bytes, one write per line).
#
#   bench/run_e2e.sh [BUILD_DIR]        (default: build/default, the preset build)
#
# Environment: RUNS (default 5), FRAMES (3000), SEGMENTS (200), SEED (1),
# WORK (scratch directory, default BUILD_DIR/bench-e2e; the outputs go there,
# so keep it on the disk you want to measure).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
runs=${RUNS:-5}
frames=${FRAMES:-3000}
segments=${SEGMENTS:-200}
seed=${SEED:-1}
work=${WORK:-$build/bench-e2e}

host=$build/pellmora-host
module=$build/pellmora.so
gen=$build/bench/pellmora-make-capture
floor=$build/bench/pellmora-e2e-floor
measure=$build/bench/pellmora-measure
for f in "$host" "$module" "$gen" "$floor" "$measure"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "run_e2e.sh: missing $f (build $build first)" >&2; exit 2; }
done

mkdir -p "$work"
capture=$work/capture-${frames}x${segments}-s${seed}.htr
[ -s "$capture" ] || "$gen" --frames "$frames" --segments "$segments" --seed "$seed" -o "$capture"
small=$work/capture-120x18-s${seed}.htr
[ -s "$small" ] || "$gen" --frames 120 --segments 18 --seed "$seed" -o "$small"
out=$work/out

fresh() { rm -rf "$out"; mkdir -p "$out"; sync; }

# Reference run of each, and the byte-for-byte check.
fresh
"$host" --module "$module" --out "$out" "$capture" >/dev/null
rm -rf "$work/host-ref"; mv "$out" "$work/host-ref"
fresh
"$floor" "$capture" "$out" >/dev/null
count=$(find "$work/host-ref" -name '*.mot' | wc -l)
[ "$count" -eq "$segments" ] || { echo "run_e2e.sh: the host wrote $count motion files, expected $segments" >&2; exit 1; }
for f in "$work/host-ref"/*.mot; do
  cmp "$f" "$out/$(basename "$f")" || { echo "run_e2e.sh: floor and host differ" >&2; exit 1; }
done
[ "$(find "$out" -name '*.mot' | wc -l)" -eq "$count" ] || { echo "run_e2e.sh: file sets differ" >&2; exit 1; }
echo "checked: $count motion files, floor bytes equal the host's ($(du -sb "$out" | cut -f1) bytes)"

# Alternate the two so that drift of the machine hits both alike.
host_t=(); host_rss=(); floor_t=()
for ((r = 1; r <= runs; r++)); do
  fresh
  "$measure" -o "$work/measure.txt" -- "$host" --module "$module" --out "$out" "$capture" >/dev/null
  read -r t rss status <"$work/measure.txt"
  [ "$status" -eq 0 ] || { echo "run_e2e.sh: host exited $status" >&2; exit 1; }
  host_t+=("$t"); host_rss+=("$rss")
  fresh
  floor_t+=("$("$floor" "$capture" "$out")")
  echo "run $r: host ${t} s (peak ${rss} KiB), floor ${floor_t[-1]} s"
done
rm -rf "$out"

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mh=$(median "${host_t[@]}")
mf=$(median "${floor_t[@]}")
mr=$(median "${host_rss[@]}")
pair=()
for ((r = 0; r < runs; r++)); do pair+=("$(awk -v h="${host_t[r]}" -v f="${floor_t[r]}" 'BEGIN { print h / f }')"); done
mp=$(median "${pair[@]}")

# Peak memory of a typical capture: nothing there may scale with the large one.
fresh
"$measure" -o "$work/measure.txt" -- "$host" --module "$module" --out "$out" "$small" >/dev/null
read -r _ small_rss _ <"$work/measure.txt"
rm -rf "$out"

input=$(stat -c %s "$capture")
awk -v mh="$mh" -v mf="$mf" -v mp="$mp" -v mr="$mr" -v sr="$small_rss" -v n="$runs" -v inp="$input" \
    -v fr="$frames" -v sg="$segments" -v cores="$(nproc)" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  stored = fr * sg * 6 * 4
  printf "capture %d frames x %d segments, %.1f MB; %d runs; %d cores, load %s\n", fr, sg, inp / 1e6, n, cores, load
  printf "host  median %.3f s\n", mh
  printf "floor median %.3f s\n", mf
  printf "ratio of the medians host/floor %.3f (target <= 1.15)\n", mh / mf
  printf "median of the per-run ratios %.3f (each host run against the floor run after it)\n", mp
  printf "host peak RSS median %.1f MiB; budget 2 x stored values (float) + input = %.1f MiB\n", mr / 1024, (2 * stored + inp) / 1048576
  printf "host peak RSS on 120 x 18: %.1f MiB\n", sr / 1024
}'
