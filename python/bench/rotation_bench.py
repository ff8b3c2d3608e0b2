#!/usr/bin/env python3
"""pellmora.capture_hpb over 10^6 rotations against the converter's C++ loop.

    python/bench/rotation_bench.py [BUILD_DIR] [--rotations N] [--repetitions R]

Both sides take the same rotations (degrees, order ZYX, uniform in +-180) and
are timed R times, interleaved; the script prints the medians and their ratio,
and fails when the two results differ in any bit.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np


def main():
    root = Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=root / "build" / "default", type=Path)
    parser.add_argument("--rotations", type=int, default=1_000_000)
    parser.add_argument("--repetitions", type=int, default=11)
    args = parser.parse_args()

    sys.path.insert(0, str(args.build / "python"))
    import pellmora  # noqa: E402  (from the build tree)

    loop = args.build / "python" / "pellmora_py_rotation_loop"
    rng = np.random.default_rng(18)
    rotation = rng.uniform(-180, 180, size=(args.rotations, 3)).astype(np.float32)

    with tempfile.TemporaryDirectory() as scratch:
        source = Path(scratch) / "rotations.f32"
        result = Path(scratch) / "hpb.f32"
        rotation.tofile(source)
        cpp, python = [], []
        for _ in range(args.repetitions):
            done = subprocess.run(
                [str(loop), str(source), "1", str(result)],
                capture_output=True, text=True, check=True,
            )
            cpp.append(float(done.stdout))
            start = time.perf_counter()
            hpb = pellmora.capture_hpb(rotation, "ZYX", "degrees")
            python.append(time.perf_counter() - start)
        expected = np.fromfile(result, dtype=np.float32).reshape(-1, 3)

    if not np.array_equal(hpb.view(np.uint32), expected.view(np.uint32)):
        print("capture_hpb differs from the C++ loop", file=sys.stderr)
        return 1
    c, p = statistics.median(cpp), statistics.median(python)
    print(f"{args.rotations} rotations, medians of {args.repetitions} interleaved runs "
          f"({os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}):")
    for name, seconds in (("C++ loop (motionFramesFromCapture)", c), ("pellmora.capture_hpb", p)):
        per = seconds / args.rotations * 1e9
        print(f"  {name:<36}{seconds * 1e3:8.1f} ms  {per:6.1f} ns/rotation")
    print(f"  ratio Python / C++                  {p / c:8.3f}x  (target at most 1.5x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
