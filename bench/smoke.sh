#!/usr/bin/env bash
# Quick check that the benchmarks build and run (CI): every Google Benchmark
# case for a moment, and the end-to-end script once on a small capture,
# including its byte-for-byte check of the floor against the host.
#
#   bench/smoke.sh [BUILD_DIR]        (default: build/default, the preset build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}

if [ -x "$build/bench/pellmora-bench" ]; then
  log=$(mktemp)
  if ! "$build/bench/pellmora-bench" --benchmark_min_time=0.01 >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  echo "smoke: pellmora-bench ran"
else
  echo "smoke: pellmora-bench not built (Google Benchmark missing?)"
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
RUNS=1 FRAMES=120 SEGMENTS=18 GROWTH_FRAMES=200 GROWTH_SEGMENTS=4 THREADS="1 2" WORK=$tmp \
  bench/run_e2e.sh "$build" >/dev/null
echo "smoke: run_e2e.sh ran on 120 x 18 (growth: 200 x 4)"
RUNS=1 CAPTURES=examples/walk.htr RATES=10 WORK=$tmp/resample bench/run_resample.sh "$build" >/dev/null
echo "smoke: run_resample.sh ran on the sample at 10 keys per second"
