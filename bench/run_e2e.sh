#!/usr/bin/env bash
# End-to-end benchmark: pellmora-host converting a large capture, side by side
# with the floors (pellmora-e2e-floor: reading the capture once and writing the
# same bytes with one write per file, the I/O floor, or one write per line, the
# old floor), at several thread counts, over existing files, and on a long
# capture for the peak memory.
#
#   bench/run_e2e.sh [BUILD_DIR]        (default: build/default, the preset build)
#
# Environment: RUNS (default 5), FRAMES (3000), SEGMENTS (200), SEED (1),
# THREADS (thread counts to compare, default "1 2 4 8"), LONG_FRAMES (250000;
# 0 leaves the long capture out), LONG_SEGMENTS (4), WORK (scratch directory,
# default BUILD_DIR/bench-e2e; the outputs go there, so keep it on the disk you
# want to measure).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
runs=${RUNS:-5}
frames=${FRAMES:-3000}
segments=${SEGMENTS:-200}
seed=${SEED:-1}
threads=${THREADS:-1 2 4 8}
long_frames=${LONG_FRAMES:-250000}
long_segments=${LONG_SEGMENTS:-4}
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
ref=$work/host-ref

fresh() { rm -rf "$out"; mkdir -p "$out"; sync; }
die() { echo "run_e2e.sh: $*" >&2; exit 1; }

# Runs the host on $1 into $out with PELLMORA_THREADS=$2 (empty: the default)
# under pellmora-measure; sets t and rss.
convert() {
  if [ -n "$2" ]; then
    PELLMORA_THREADS=$2 "$measure" -o "$work/measure.txt" -- "$host" --module "$module" --out "$out" "$1" >/dev/null
  else
    env -u PELLMORA_THREADS "$measure" -o "$work/measure.txt" -- "$host" --module "$module" --out "$out" "$1" >/dev/null
  fi
  local status
  read -r t rss status <"$work/measure.txt"
  [ "$status" -eq 0 ] || die "host exited $status"
}

# Every motion file of $ref equals the one in $out, and the file sets match.
same_as_ref() {
  local f
  for f in "$ref"/*.mot; do
    cmp -s "$f" "$out/$(basename "$f")" || die "$1: $(basename "$f") differs from the host's"
  done
  [ "$(find "$out" -type f | wc -l)" -eq "$(find "$ref" -type f | wc -l)" ] || die "$1: file sets differ"
}

# Reference run, and the byte-for-byte checks of both floors and of the
# thread counts.
fresh
convert "$capture" ""
rm -rf "$ref"; mv "$out" "$ref"
count=$(find "$ref" -name '*.mot' | wc -l)
[ "$count" -eq "$segments" ] || die "the host wrote $count motion files, expected $segments"
for mode in --per-file --per-line; do
  fresh; "$floor" "$mode" "$capture" "$out" >/dev/null; same_as_ref "floor $mode"
done
for n in $threads; do
  fresh; convert "$capture" "$n"; same_as_ref "PELLMORA_THREADS=$n"
done
echo "checked: $count motion files ($(du -sb "$ref" | cut -f1) bytes); both floors and threads $threads give the same bytes"

# Alternate everything within each run, so that drift of the machine hits all alike.
declare -A times
host_rss=()
for ((r = 1; r <= runs; r++)); do
  fresh; convert "$capture" ""; times[host]+="$t "; host_rss+=("$rss"); fresh_t=$t
  sync; convert "$capture" ""; times[again]+="$t "
  fresh; times[io]+="$("$floor" --per-file "$capture" "$out") "
  fresh; times[line]+="$("$floor" --per-line "$capture" "$out") "
  line="run $r: host ${fresh_t} s (peak ${host_rss[-1]} KiB), over existing files ${t} s"
  for n in $threads; do
    fresh; convert "$capture" "$n"; times[t$n]+="$t "
    line+=", $n thr ${t} s"
  done
  echo "$line; floors: per file $(echo "${times[io]}" | awk '{ print $NF }') s, per line $(echo "${times[line]}" | awk '{ print $NF }') s"
done
rm -rf "$out"

median() { printf '%s\n' $@ | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Peak memory of a typical capture, and of a long one.
fresh; convert "$small" ""; small_rss=$rss
long_line=""
if [ "$long_frames" -gt 0 ]; then
  long=$work/capture-${long_frames}x${long_segments}-s${seed}.htr
  [ -s "$long" ] || "$gen" --frames "$long_frames" --segments "$long_segments" --seed "$seed" -o "$long"
  fresh; convert "$long" ""
  long_line=$(awk -v t="$t" -v rss="$rss" -v inb="$(stat -c %s "$long")" -v o="$(du -sb "$out" | cut -f1)" \
    -v fr="$long_frames" -v sg="$long_segments" 'BEGIN {
      printf "long capture %d frames x %d segments, %.1f MB in, %.1f MB out: %.3f s, peak RSS %.1f MiB (text %.1f MiB + row logs %.1f MiB)",
        fr, sg, inb / 1e6, o / 1e6, t, rss / 1024, inb / 1048576, fr * sg * 32 / 1048576 }')
fi
rm -rf "$out"

mh=$(median ${times[host]})
ma=$(median ${times[again]})
mi=$(median ${times[io]})
ml=$(median ${times[line]})
mr=$(median "${host_rss[@]}")
input=$(stat -c %s "$capture")
default_threads=$(nproc)
[ "$default_threads" -le 8 ] || default_threads=8
awk -v mh="$mh" -v ma="$ma" -v mi="$mi" -v ml="$ml" -v mr="$mr" -v sr="$small_rss" -v n="$runs" \
    -v inp="$input" -v fr="$frames" -v sg="$segments" -v cores="$(nproc)" -v dt="$default_threads" \
    -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  printf "capture %d frames x %d segments, %.1f MB; %d runs; %d cores, load %s; medians\n", fr, sg, inp / 1e6, n, cores, load
  printf "host (default, %d threads)      %.3f s\n", dt, mh
  printf "old floor, one write per line  %.3f s: host is %.1fx as fast (target >= 10)\n", ml, ml / mh
  printf "I/O floor, one write per file  %.3f s: host / I/O floor %.2f\n", mi, mh / mi
  printf "over existing files (synced)   %.3f s: %.2fx the fresh conversion (target <= 3)\n", ma, ma / mh
  printf "host peak RSS %.1f MiB (target <= 100); 120 x 18: %.1f MiB\n", mr / 1024, sr / 1024
}'
t1=$(median ${times[t1]:-$mh})
for n in $threads; do
  m=$(median ${times[t$n]})
  awk -v n="$n" -v m="$m" -v t1="$t1" -v mi="$mi" 'BEGIN { printf "threads %d: %.3f s, speed-up %.2f, / I/O floor %.2f\n", n, m, t1 / m, m / mi }'
done
[ -z "$long_line" ] || echo "$long_line"
