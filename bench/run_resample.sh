#!/usr/bin/env bash
# Resampling against one key per frame: for each capture and rate, pellmora-host
# converting with one key per frame and with --resample=RATE, alternating, each
# under pellmora-measure, then the proof of the resampled files
# (--check --verify --json --resample=RATE) read for its keys, bytes, verdict
# and deviation. Prints one markdown table row per capture and rate, and the
# commit measured.
#
#   bench/run_resample.sh [BUILD_DIR]      (default: build/default)
#
# Environment: CAPTURES (default: the sample, the shared HTR and BVH samples
# beside the checkout, and a generated 120 fps capture), RATES ("30 10"),
# GEN_FRAMES and GEN_SEGMENTS (the generated capture, 3000 and 200), RUNS (3),
# EXTRA (further host options for both conversions and the proof, e.g.
# --unwrap), WORK (scratch, default BUILD_DIR/bench-resample), COMMIT (the
# commit named as measured, default `git rev-parse --short HEAD`).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
runs=${RUNS:-3}
read -r -a rates <<<"${RATES:-30 10}"
read -r -a extra <<<"${EXTRA:-}"
work=${WORK:-$build/bench-resample}
host=$build/pellmora-host
gen=$build/bench/pellmora-make-capture
measure=$build/bench/pellmora-measure
for f in "$host" "$gen" "$measure"; do
  [ -x "$f" ] || { echo "run_resample.sh: missing $f (build $build first)" >&2; exit 2; }
done
command -v python3 >/dev/null || { echo "run_resample.sh: needs python3 to read the JSON" >&2; exit 2; }
commit=${COMMIT:-$(git rev-parse --short HEAD 2>/dev/null || echo unknown)}
[ -z "$(git status --porcelain --untracked-files=no 2>/dev/null)" ] || commit="$commit+changes"
mkdir -p "$work"

generated=$work/capture-${GEN_FRAMES:-3000}x${GEN_SEGMENTS:-200}-120fps.htr
if [ -n "${CAPTURES+set}" ]; then
  read -r -a captures <<<"$CAPTURES"
else
  captures=(examples/walk.htr)
  for f in ../shared/htr-samples/*.htr ../shared/htr-samples/*.HTR ../shared/bvh-samples/*.bvh; do
    [ -f "$f" ] && captures+=("$f")
  done
  captures+=("$generated")
fi
for c in "${captures[@]}"; do
  if [ "$c" = "$generated" ] && [ ! -s "$generated" ]; then
    "$gen" --frames "${GEN_FRAMES:-3000}" --segments "${GEN_SEGMENTS:-200}" -o "$generated"
  fi
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
timed() {  # timed OUT ARGS...: seconds of one host run into a fresh OUT
  local out=$1
  shift
  rm -rf "$out" && mkdir -p "$out" && sync
  "$measure" -o "$work/measure.txt" -- "$host" -q "${extra[@]}" "$@" --out "$out" >/dev/null
  read -r t _ status <"$work/measure.txt"
  [ "$status" -eq 0 ] || { echo "run_resample.sh: $* exited $status" >&2; exit 1; }
  echo "$t"
}

echo "commit $commit, $runs rounds, options: ${extra[*]:-none}, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| capture | frames per second | resample | keys written / one key per frame | bytes written / one key per frame | convert s (one key per frame) | convert s (resampled) | proof s | proof | deviation between keys mm (joint, frame) | frames after the last key: mm |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for c in "${captures[@]}"; do
  for rate in "${rates[@]}"; do
    : >"$work/times.txt"
    for _ in $(seq "$runs"); do
      echo "plain $(timed "$work/plain" "$c")" >>"$work/times.txt"
      echo "resampled $(timed "$work/resampled" --resample="$rate" "$c")" >>"$work/times.txt"
      rm -f "$work/measure.txt"
      "$measure" -o "$work/measure.txt" -- "$host" "${extra[@]}" --check --verify --json \
        --resample="$rate" --out "$work/resampled" "$c" >"$work/proof.json"
      read -r t _ _ <"$work/measure.txt"
      echo "proof $t" >>"$work/times.txt"
    done
    tp=$(awk '$1 == "plain" { print $2 }' "$work/times.txt" | median)
    tr=$(awk '$1 == "resampled" { print $2 }' "$work/times.txt" | median)
    tv=$(awk '$1 == "proof" { print $2 }' "$work/times.txt" | median)
    python3 - "$work/proof.json" "$c" "$rate" "$tp" "$tr" "$tv" <<'PY'
import json, os, sys
path, capture, rate, tp, tr, tv = sys.argv[1:]
c = json.load(open(path))["captures"][0]
v = c["verify"]
fps = c["account"][0]["used"].split(" frames per second")[0].split()[-1]
name = os.path.basename(capture)
if v is None or v.get("error"):
    print(f"| {name} | {fps} | {rate} | | | {tp} | {tr} | {tv} | {v and v['error']} | | |")
    sys.exit(0)
keys = f"{v['keysWritten']} / {v['keysOneKeyPerFrame']} ({v['keysWritten'] / v['keysOneKeyPerFrame']:.3f})"
size = f"{v['bytesWritten']} / {v['bytesOneKeyPerFrame']} ({v['bytesWritten'] / v['bytesOneKeyPerFrame']:.3f})"
verdict = f"{'passed' if v['passed'] else 'FAILED'} ({v['worstRatio']:.2f} of its bound)"
where = f" ({v['deviationJoint']}, {v['deviationFrame']})" if v["deviationJoint"] else ""
after = f"{v['framesAfterLastKey']}: {v['afterLastKeyMm']:.3g}" if v["framesAfterLastKey"] else "0"
print(f"| {name} | {fps} | {rate} | {keys} | {size} | {float(tp):.3f} | {float(tr):.3f} | {float(tv):.3f} | {verdict} | {v['deviationMm']:.3g}{where} | {after} |")
PY
  done
done
