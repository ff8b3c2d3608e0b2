#!/usr/bin/env python3
"""Writes walk.htr, the sample capture: a figure of 21 segments walking
forward for 300 frames at 30 frames per second, in the standard HTR layout
with its comment rows. Run from anywhere; the output is always the same.

    python3 examples/make_walk.py            # writes examples/walk.htr
    python3 examples/make_walk.py OUT.htr
"""
import math
import os
import sys

FRAMES = 300
RATE = 30.0
STRIDE_HZ = 0.9  # walk cycles per second

# name, parent, base translation (mm) from the parent, bone length (mm)
SEGMENTS = [
    ("Hips", "GLOBAL", (0.0, 950.0, 0.0), 100.0),
    ("Spine", "Hips", (0.0, 100.0, 0.0), 150.0),
    ("Chest", "Spine", (0.0, 150.0, 0.0), 200.0),
    ("Neck", "Chest", (0.0, 200.0, 0.0), 80.0),
    ("Head", "Neck", (0.0, 80.0, 0.0), 200.0),
    ("LeftShoulder", "Chest", (40.0, 170.0, 0.0), 150.0),
    ("LeftUpperArm", "LeftShoulder", (150.0, 0.0, 0.0), 280.0),
    ("LeftLowerArm", "LeftUpperArm", (280.0, 0.0, 0.0), 250.0),
    ("LeftHand", "LeftLowerArm", (250.0, 0.0, 0.0), 180.0),
    ("RightShoulder", "Chest", (-40.0, 170.0, 0.0), 150.0),
    ("RightUpperArm", "RightShoulder", (-150.0, 0.0, 0.0), 280.0),
    ("RightLowerArm", "RightUpperArm", (-280.0, 0.0, 0.0), 250.0),
    ("RightHand", "RightLowerArm", (-250.0, 0.0, 0.0), 180.0),
    ("LeftUpperLeg", "Hips", (90.0, -50.0, 0.0), 430.0),
    ("LeftLowerLeg", "LeftUpperLeg", (0.0, -430.0, 0.0), 420.0),
    ("LeftFoot", "LeftLowerLeg", (0.0, -420.0, 0.0), 120.0),
    ("LeftToe", "LeftFoot", (0.0, -60.0, 130.0), 60.0),
    ("RightUpperLeg", "Hips", (-90.0, -50.0, 0.0), 430.0),
    ("RightLowerLeg", "RightUpperLeg", (0.0, -430.0, 0.0), 420.0),
    ("RightFoot", "RightLowerLeg", (0.0, -420.0, 0.0), 120.0),
    ("RightToe", "RightFoot", (0.0, -60.0, 130.0), 60.0),
]


def pose(name, t):
    """Translation (mm) and rotation X, Y, Z (degrees) of `name` at time t,
    relative to its base position."""
    w = 2.0 * math.pi * STRIDE_HZ * t
    s = math.sin(w)
    side = 1.0 if name.startswith("Left") else -1.0
    phase = s * side  # left and right swing in opposition
    tr = (0.0, 0.0, 0.0)
    rx = ry = rz = 0.0
    if name == "Hips":
        tr = (25.0 * math.sin(w), 20.0 * math.sin(2.0 * w - 0.5), 1250.0 * t)
        ry = 6.0 * math.sin(w)
        rz = 3.0 * math.sin(w + 0.3)
    elif name in ("Spine", "Chest"):
        ry = -3.0 * math.sin(w)
        rx = 2.0 + 1.0 * math.sin(2.0 * w)
    elif name == "Neck":
        ry = 1.5 * math.sin(w)
    elif name == "Head":
        rx = -2.0 - 1.0 * math.sin(2.0 * w)
    elif name.endswith("Shoulder"):
        rz = side * 2.0 * math.sin(2.0 * w)
    elif name.endswith("UpperArm"):
        rz = side * -70.0
        rx = -20.0 * phase
    elif name.endswith("LowerArm"):
        ry = side * (15.0 + 10.0 * (1.0 - phase))
    elif name.endswith("Hand"):
        rz = side * 5.0 * math.sin(w + 1.0)
    elif name.endswith("UpperLeg"):
        rx = -25.0 * phase
    elif name.endswith("LowerLeg"):
        rx = 35.0 * max(0.0, math.sin(w * side + 1.2))
    elif name.endswith("Foot"):
        rx = -12.0 * math.sin(w * side + 0.6)
    elif name.endswith("Toe"):
        rx = 15.0 * max(0.0, -math.sin(w * side))
    return tr, (rx, ry, rz)


def num(v):
    text = "%.6f" % v
    return "0.000000" if text == "-0.000000" else text


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "walk.htr")
    lines = [
        "# Hierarchical Translation-Rotation capture: walk, written by examples/make_walk.py",
        "[Header]",
        "# KeyWord<space>Value<CR>",
        "FileType htr",
        "DataType HTRS",
        "FileVersion 1",
        "NumSegments %d" % len(SEGMENTS),
        "NumFrames %d" % FRAMES,
        "DataFrameRate %d" % RATE,
        "EulerRotationOrder ZYX",
        "CalibrationUnits mm",
        "RotationUnits Degrees",
        "GlobalAxisofGravity Y",
        "BoneLengthAxis Y",
        "ScaleFactor 1.00",
        "[SegmentNames&Hierarchy]",
        "# ObjectName<tab>ParentObjectName<CR>",
    ]
    lines += ["%s\t%s" % (name, parent) for name, parent, _, _ in SEGMENTS]
    lines += ["[BasePosition]", "# ObjectName<tab>Tx<tab>Ty<tab>Tz<tab>Rx<tab>Ry<tab>Rz<tab>BoneLength<CR>"]
    for name, _, base, length in SEGMENTS:
        lines.append("\t".join([name] + [num(v) for v in base] + [num(0.0)] * 3 + [num(length)]))
    for name, _, _, _ in SEGMENTS:
        lines += ["[%s]" % name, "# Fr<tab>Tx<tab>Ty<tab>Tz<tab>Rx<tab>Ry<tab>Rz<tab>SF<CR>"]
        for f in range(1, FRAMES + 1):
            tr, rot = pose(name, (f - 1) / RATE)
            lines.append("\t".join([str(f)] + [num(v) for v in tr + rot] + [num(1.0)]))
    lines.append("[EndOfFile]")
    with open(out, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
