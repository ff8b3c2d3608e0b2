#!/usr/bin/env bash
# End-to-end benchmark of what users run: pellmora-host as the README invokes it
# (its capture check and report included), the module's conversion alone
# (pellmora-module-run), and the floors (pellmora-e2e-floor): one write per line,
# the I/O floor at the same thread count (one write per file, temporary + rename),
# and the physical floor (the capture read once, all bytes written once, on as
# many threads); at
# several thread counts, over existing files (every replace synced), and the
# growth of time and peak memory with the frame count.
#
#   bench/run_e2e.sh [BUILD_DIR]        (default: build/default, the preset build)
#
# Environment: RUNS (default 5 interleaved rounds), FRAMES (3000), SEGMENTS (200),
# SEED (1), THREADS (thread counts to compare, "1 2 4 8"), GROWTH_FRAMES (frame
# counts of the growth captures, "1000 10000 100000 250000"; empty leaves them
# out), GROWTH_SEGMENTS (50), GROWTH_RUNS (1), PIN (CPUs to run on, as taskset -c
# takes them; default the first 8 CPUs this shell may use; "none" pins nothing),
# WORK (scratch directory, default BUILD_DIR/bench-e2e; the outputs go there, so
# keep it on the disk you want to measure), COMMIT (the commit named as measured,
# default `git rev-parse --short HEAD`, "+changes" when the tree differs).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
runs=${RUNS:-5}
frames=${FRAMES:-3000}
segments=${SEGMENTS:-200}
seed=${SEED:-1}
threads=${THREADS:-1 2 4 8}
growth_frames=${GROWTH_FRAMES-1000 10000 100000 250000}
growth_segments=${GROWTH_SEGMENTS:-50}
growth_runs=${GROWTH_RUNS:-1}
work=${WORK:-$build/bench-e2e}

host=$build/pellmora-host
module=$build/pellmora.so
modrun=$build/bench/pellmora-module-run
gen=$build/bench/pellmora-make-capture
floor=$build/bench/pellmora-e2e-floor
measure=$build/bench/pellmora-measure
for f in "$host" "$module" "$modrun" "$gen" "$floor" "$measure"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "run_e2e.sh: missing $f (build $build first)" >&2; exit 2; }
done
die() { echo "run_e2e.sh: $*" >&2; exit 1; }

# Cores: the first 8 this shell may run on, unless PIN says otherwise. The
# converter's default thread count follows the mask, so a pinned default run
# uses as many threads as it has CPUs (at most 8).
pin=${PIN:-$(taskset -pc $$ 2>/dev/null | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ b = $1; e = NF > 1 ? $2 : $1; for (c = b; c <= e; ++c) print c }' | head -8 |
  paste -sd, -)}
pinned=()
if [ -n "$pin" ] && [ "$pin" != none ] && command -v taskset >/dev/null; then
  pinned=(taskset -c "$pin")
else
  pin=none
fi
cpus=$("${pinned[@]}" nproc)
default_threads=$((cpus < 8 ? cpus : 8))

commit=${COMMIT:-}
if [ -z "$commit" ]; then
  commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
  if [ "$commit" != unknown ] && ! git diff --quiet HEAD -- pellmora host bench tools 2>/dev/null; then
    commit+="+changes"
  fi
fi

mkdir -p "$work"
capture=$work/capture-${frames}x${segments}-s${seed}.htr
[ -s "$capture" ] || "$gen" --frames "$frames" --segments "$segments" --seed "$seed" -o "$capture"
out=$work/out
ref=$work/host-ref
report=$work/report.txt

fresh() { rm -rf "$out"; mkdir -p "$out"; sync; }

# Runs a command (after "--") under pellmora-measure and the pinning, with
# PELLMORA_THREADS=$1 (empty: unset, the default); sets t and rss.
timed() {
  local n=$1
  shift 2
  if [ -n "$n" ]; then
    PELLMORA_THREADS=$n "${pinned[@]}" "$measure" -o "$work/measure.txt" -- "$@" >"$report"
  else
    env -u PELLMORA_THREADS "${pinned[@]}" "$measure" -o "$work/measure.txt" -- "$@" >"$report"
  fi
  local status
  read -r t rss status <"$work/measure.txt"
  [ "$status" -eq 0 ] || die "$* exited $status"
}
# The host as the README runs it (its report goes to a file), and the module alone.
host_run() { timed "$2" -- "$host" --module "$module" --out "$out" "$1"; }
# The host with --reduce at its default tolerance (the keys it writes, against one per frame).
reduced_run() { timed "" -- "$host" --module "$module" --reduce --out "$out" "$1"; }
module_run() { timed "$2" -- "$modrun" "$module" "$1" "$out"; }
floor_run() { "${pinned[@]}" "$floor" "$@"; }

# Every motion file of $ref equals the one in $out, and the file sets match.
same_as_ref() {
  local f
  for f in "$ref"/*.mot; do
    cmp -s "$f" "$out/$(basename "$f")" || die "$1: $(basename "$f") differs from the host's"
  done
  [ "$(find "$out" -type f | wc -l)" -eq "$(find "$ref" -type f | wc -l)" ] || die "$1: file sets differ"
}

# Reference run, and the byte-for-byte checks of the floors, the module alone
# and every thread count.
fresh
host_run "$capture" ""
rm -rf "$ref"; mv "$out" "$ref"
count=$(find "$ref" -name '*.mot' | wc -l)
out_bytes=$(cat "$ref"/*.mot | wc -c)
[ "$count" -eq "$segments" ] || die "the host wrote $count motion files, expected $segments"
fresh; floor_run --per-file --threads "$default_threads" "$capture" "$out" >/dev/null
same_as_ref "floor --per-file"
fresh; floor_run --per-line "$capture" "$out" >/dev/null; same_as_ref "floor --per-line"
fresh; floor_run --physical --threads "$default_threads" "$capture" "$out" >/dev/null
[ "$(cat "$out"/physical-floor-*.bin | wc -c)" -eq "$out_bytes" ] || die "the physical floor wrote another size"
fresh; module_run "$capture" ""; same_as_ref "module alone"
for n in $threads; do
  fresh; host_run "$capture" "$n"; same_as_ref "host, PELLMORA_THREADS=$n"
  fresh; module_run "$capture" "$n"; same_as_ref "module alone, PELLMORA_THREADS=$n"
done
echo "commit $commit; checked: $count motion files ($out_bytes bytes); the floors, the module alone and threads $threads give the host's bytes"

# Every case once per round, alternating, so that drift of the machine hits all alike.
declare -A times
declare -A peaks
add() { times[$1]+="$2 "; }
for ((r = 1; r <= runs; r++)); do
  fresh; host_run "$capture" ""; add host "$t"; peaks[host]+="$rss "
  fresh; reduced_run "$capture"; add reduced "$t"; peaks[reduced]+="$rss "
  reduced_keys=$(cat "$out"/*.mot | grep -c '^  Key ')
  sync; host_run "$capture" ""; add host_again "$t"
  fresh; module_run "$capture" ""; add module "$t"; peaks[module]+="$rss "
  sync; module_run "$capture" ""; add module_again "$t"
  fresh; add io "$(floor_run --per-file --threads "$default_threads" "$capture" "$out")"
  sync; add io_again "$(floor_run --per-file --threads "$default_threads" --sync "$capture" "$out")"
  fresh; add physical "$(floor_run --physical --threads "$default_threads" "$capture" "$out")"
  fresh; add physical_sync "$(floor_run --physical --threads "$default_threads" --sync "$capture" "$out")"
  fresh; add line "$(floor_run --per-line "$capture" "$out")"
  for n in $threads; do
    fresh; host_run "$capture" "$n"; add "host$n" "$t"
    fresh; module_run "$capture" "$n"; add "module$n" "$t"
  done
  echo "round $r: host $(echo "${times[host]}" | awk '{ print $NF }') s, module $(echo "${times[module]}" | awk '{ print $NF }') s, physical floor $(echo "${times[physical]}" | awk '{ print $NF }') s"
done
rm -rf "$out"

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
m() { median ${times[$1]}; }

input=$(stat -c %s "$capture")
echo
echo "commit $commit; capture $frames frames x $segments segments, $(awk -v b="$input" 'BEGIN { printf "%.1f", b / 1e6 }') MB in, $count files, $(awk -v b="$out_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB out"
echo "$runs interleaved rounds, medians; $(nproc) cores, pinned to: $pin ($cpus CPUs, default $default_threads threads); load $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v h="$(m host)" -v ha="$(m host_again)" -v mo="$(m module)" -v ma="$(m module_again)" \
    -v io="$(m io)" -v ia="$(m io_again)" -v ph="$(m physical)" -v ps="$(m physical_sync)" \
    -v li="$(m line)" -v hr="$(median ${peaks[host]})" -v mr="$(median ${peaks[module]})" \
    -v dt="$default_threads" 'BEGIN {
  printf "host, as users run it (check + report, %d threads)   %.3f s  peak RSS %.1f MiB\n", dt, h, hr / 1024
  printf "module alone (%d threads)                             %.3f s  peak RSS %.1f MiB; host / module %.2f\n", dt, mo, mr / 1024, h / mo
  printf "one-write-per-line floor                             %.3f s  host is %.1fx as fast\n", li, li / h
  printf "I/O floor, one write per file, %d threads             %.3f s  host / I/O floor %.2f\n", dt, io, h / io
  printf "physical floor, read once + write once, %d threads   %.3f s  host / physical %.2f (synced: %.3f s, %.2f)\n", dt, ph, h / ph, ps, h / ps
  printf "over existing files, every replace synced: host %.3f s (%.2fx fresh), module %.3f s (%.2fx), I/O floor %.3f s (%.2fx)\n", ha, ha / h, ma, ma / mo, ia, ia / io
}'
awk -v h="$(m host)" -v r="$(m reduced)" -v rr="$(median ${peaks[reduced]})" \
    -v k="$reduced_keys" -v full="$((frames * 6 * count + 3 * count))" 'BEGIN {
  printf "host --reduce (default tolerance)                    %.3f s  peak RSS %.1f MiB; reduced / plain %.2f; keys %d of %d (%.1fx fewer)\n", r, rr / 1024, r / h, k, full, full / k
}'
for n in $threads; do
  awk -v n="$n" -v h="$(m "host$n")" -v mo="$(m "module$n")" -v h1="$(m "host${threads%% *}")" \
      -v m1="$(m "module${threads%% *}")" 'BEGIN {
    printf "threads %d: host %.3f s (speed-up %.2f), module %.3f s (speed-up %.2f), host / module %.2f\n", n, h, h1 / h, mo, m1 / mo, h / mo }'
done

# The capture read and scanned alone (the same generator and size, from the page cache):
# from its file as the converter reads it from 1 MiB on, every take's rows read back on
# the threads (BM_HtrFileScan), and loaded whole then scanned (BM_HtrLoadScan); at each
# thread count: medians of as many repetitions as rounds, the thread counts interleaved
# at random so that drift of the machine hits all alike.
if [ -x "$build/bench/pellmora-bench" ]; then
  for b in "BM_HtrFileScan:from the file, rows read back" "BM_HtrLoadScan:loaded whole"; do
    "${pinned[@]}" "$build/bench/pellmora-bench" --benchmark_filter="${b%%:*}/frames:$frames/segments:$segments/" \
        --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
      awk -F, -v what="${b#*:}" -v runs="$runs" -v size="$frames x $segments" '
        # The medians; with one round (no aggregates) the runs themselves.
        NR > 1 && (runs == 1 ? $1 ~ /threads:[0-9]+/ && $1 !~ /_(mean|median|stddev|cv)"$/ : $1 ~ /_median"?$/) {
          n = $1; sub(/.*threads:/, "", n); sub(/[^0-9].*/, "", n); t[n] = $3 }
        END { line = "read + scan alone, " what ":"; found = 0
              for (n = 1; n <= 64; n *= 2) if (n in t) { found = 1; line = line sprintf(" %d threads %.1f ms (%.2fx);", n, t[n], t[1] / t[n]) }
              if (!found) line = line " not measured: pellmora-bench has no case of " size
              print line }'
  done
fi

# Growth: time and peak memory against the frame count.
for gf in $growth_frames; do
  g=$work/capture-${gf}x${growth_segments}-s${seed}.htr
  [ -s "$g" ] || "$gen" --frames "$gf" --segments "$growth_segments" --seed "$seed" -o "$g"
  ht=(); hr=(); mt=(); mr=()
  for ((r = 1; r <= growth_runs; r++)); do
    fresh; host_run "$g" ""; ht+=("$t"); hr+=("$rss")
    fresh; module_run "$g" ""; mt+=("$t"); mr+=("$rss")
  done
  gout=$(du -sb "$out" | cut -f1)
  rm -rf "$out"
  awk -v fr="$gf" -v sg="$growth_segments" -v inb="$(stat -c %s "$g")" -v o="$gout" \
      -v ht="$(median "${ht[@]}")" -v hr="$(median "${hr[@]}")" -v mt="$(median "${mt[@]}")" \
      -v mr="$(median "${mr[@]}")" 'BEGIN {
    printf "growth %d frames x %d segments (%.1f MB in, %.1f MB out): host %.3f s, peak RSS %.1f MiB; module %.3f s, peak RSS %.1f MiB\n",
      fr, sg, inb / 1e6, o / 1e6, ht, hr / 1024, mt, mr / 1024 }'
done
