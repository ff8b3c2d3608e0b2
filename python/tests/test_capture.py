"""Captures as arrays, against an independent reading of the text and the host's motion files."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest

import pellmora
from conftest import same_bits


def parse_htr(path):
    """Reads a well-formed capture line by line: header values, names and rows."""
    header, names, rows, section = {}, [], {}, None
    for line in path.read_text().splitlines():
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0].startswith("["):
            section = words[0][1:-1]
            if section in names:
                rows[section] = []
            continue
        if section == "Header":
            header[words[0]] = words[1]
        elif section == "BasePosition":
            names.append(words[0])
        elif section in rows:
            rows[section].append((int(words[0]), [float(w) for w in words[1:7]]))
    return header, names, rows


def test_read_capture_gives_the_values_of_the_file(capture_file):
    header, names, rows = parse_htr(capture_file)
    capture = pellmora.read_capture(capture_file)
    frames = int(header["NumFrames"])
    base = 0 if rows[names[0]][0][0] == 0 else 1  # the first data row decides
    assert capture.frame_count == frames
    assert capture.frame_base == base
    assert capture.segments == names
    assert capture.base_position_names == names
    assert capture.rotation_order == header["EulerRotationOrder"]
    assert capture.rotation_units == header["RotationUnits"].lower()
    expected = np.zeros((frames, len(names), 6), dtype=np.float32)
    for u, name in enumerate(names):
        for frame, values in rows[name]:
            if 0 <= frame - base < frames:
                expected[frame - base, u] = np.float32(values)
    same_bits(capture.translation, expected[..., :3])
    same_bits(capture.rotation, expected[..., 3:])


def motion_values(path):
    """The value texts of channels 0 to 5 of a motion file, one list per channel."""
    channels, current = [], None
    for line in path.read_text().splitlines():
        if line == "{ Envelope":
            current = []
            channels.append(current)
        elif line.startswith("  Key "):
            current.append(line.split()[1])
    return channels[:6]


def test_the_capture_and_its_hpb_are_what_the_host_writes(capture_file, host, tmp_path):
    done = host("--out", tmp_path, capture_file)
    assert done.returncode == 0, done.stderr
    capture = pellmora.read_capture(capture_file)
    hpb = capture.hpb()
    for u, name in enumerate(capture.segments):
        written = motion_values(tmp_path / f"{name}.mot")
        for axis in range(3):
            position = ["%f" % (float(v) * 0.0001) for v in capture.translation[:, u, axis]]
            assert written[axis] == position, (name, axis)
            rotation = ["%f" % float(v) for v in hpb[:, u, axis]]
            assert written[3 + axis] == rotation, (name, axis)


def test_capture_arrays_are_float32_frames_by_segments(sample_capture):
    capture = pellmora.read_capture(str(sample_capture))
    for array in (capture.translation, capture.rotation):
        assert array.dtype == np.float32
        assert array.shape == (300, 21, 3)
        assert array.flags.c_contiguous


CAPTURE_TEXTS = [
    # text after the header line, frame count, frame base, segments, rotation at [0, 0]
    ("NumFrames 2\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n0 1 2 3 4 5 6 1\n",
     2, 0, ["A"], [4, 5, 6]),
    # Frames no row gives are zero; a repeated frame overwrites; rows beyond NumFrames are kept out.
    ("NumFrames 3\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n1 1 1 1 1 1 1 1\n1 2 2 2 2 2 2 1\n"
     "9 9 9 9 9 9 9 1\n", 3, 1, ["A"], [2, 2, 2]),
    ("EulerRotationOrder xzy\nRotationUnits RADIANS\nNumFrames 1\n[BasePosition]\n"
     "A 0 0 0 0 0 0 1\n[A]\n1 0 0 0 0.5 0 0 1\n", 1, 1, ["A"], [0.5, 0, 0]),
]


@pytest.mark.parametrize("text, frames, base, segments, first", CAPTURE_TEXTS)
def test_read_capture_reads_as_the_converter_does(tmp_path, text, frames, base, segments, first):
    path = tmp_path / "c.htr"
    path.write_text("[Header]\n" + text)
    capture = pellmora.read_capture(path)
    assert (capture.frame_count, capture.frame_base, capture.segments) == (frames, base, segments)
    same_bits(capture.rotation[0, 0], first)


def test_read_capture_keeps_order_and_units_of_the_header(tmp_path):
    path = tmp_path / "c.htr"
    path.write_text("[Header]\n" + CAPTURE_TEXTS[2][0])
    capture = pellmora.read_capture(path)
    assert (capture.rotation_order, capture.rotation_units) == ("XZY", "radians")


def test_read_capture_of_a_missing_file_raises_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        pellmora.read_capture(tmp_path / "none.htr")
    assert raised.value.filename == str(tmp_path / "none.htr")


def test_read_capture_of_a_folder_raises_is_a_directory(tmp_path):
    with pytest.raises(IsADirectoryError):
        pellmora.read_capture(tmp_path)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_read_capture_of_an_unreadable_file_raises_permission_error(tmp_path, sample_capture):
    path = tmp_path / "locked.htr"
    path.write_bytes(sample_capture.read_bytes())
    path.chmod(0)
    with pytest.raises(PermissionError):
        pellmora.read_capture(path)


# Writes stdin's bytes into the FIFO argv[1], then, with argv[2] "endless", 'x'
# until the reader goes: a process of its own, since the read holds the GIL.
FEED_FIFO = """
import sys
data = sys.stdin.buffer.read()
try:
    with open(sys.argv[1], "wb", buffering=0) as fifo:
        fifo.write(data)
        while sys.argv[2] == "endless":
            fifo.write(b"x" * 4096)
except OSError:
    pass
"""


# The limit is the sample's size plus `room`; a NUL ends the text wherever it is.
@pytest.mark.parametrize(
    "tail, endless, room, fails",
    [
        (b"", True, 0, True),  # endless
        (b"\0", True, 0, False),  # a NUL right after the capture, then no end
        (b"", False, 0, False),  # exactly the limit
        (b"", False, -1, True),  # one byte past it
    ],
)
def test_read_capture_of_a_stream_stops_at_its_nul_or_max_capture(
    tmp_path, sample_capture, tail, endless, room, fails
):
    data = sample_capture.read_bytes()
    max_capture = len(data) + room
    fifo = tmp_path / "stream.htr"
    os.mkfifo(fifo)
    writer = subprocess.Popen(
        [sys.executable, "-c", FEED_FIFO, str(fifo), "endless" if endless else "once"],
        stdin=subprocess.PIPE,
    )
    writer.stdin.write(data + tail)
    writer.stdin.close()
    try:
        if fails:
            with pytest.raises(ValueError, match=f"past max_capture={max_capture} bytes"):
                pellmora.read_capture(fifo, max_capture=max_capture)
        else:
            capture = pellmora.read_capture(fifo, max_capture=max_capture)
            same_bits(capture.rotation, pellmora.read_capture(sample_capture).rotation)
    finally:
        writer.wait(timeout=60)


NOT_CAPTURES = [
    ("", "the file is empty: not an HTR capture this converter can read"),
    ("just some words\n", "no [BasePosition] row names a segment"),
    ("[Header]\nNumFrames 2\n[BasePosition]\nA 0 0 0 0 0 0 1\n", "[not-htr]"),
    ("[Header]\nNumFrames 250001\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n", "[too-many-frames]"),
]


@pytest.mark.parametrize("text, message", NOT_CAPTURES)
def test_read_capture_of_a_file_the_converter_refuses_raises_value_error(tmp_path, text, message):
    path = tmp_path / "bad.htr"
    path.write_text(text)
    with pytest.raises(ValueError) as raised:
        pellmora.read_capture(path)
    assert message in str(raised.value)
    assert str(path) in str(raised.value)


# Captures with something to say, each made for the finding it names.
HEAD = "[Header]\nNumFrames 3\nDataFrameRate 25\n"
BASE = "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n"
ROWS_A = "[A]\n1 10 20 30 5 10 15 1\n2 11 21 31 6 11 16 1\n3 12 22 32 7 12 17 1\n"
ROWS_B = "[B]\n1 -1 -2 -3 40 50 60 1\n2 -4 -5 -6 41 51 61 1\n3 -7 -8 -9 42 52 62 1\n"
CHECKED = [
    ("short-row", HEAD + BASE + ROWS_A.replace("2 11 21 31 6 11 16 1", "2 11 21") + ROWS_B),
    ("long-row", HEAD + BASE + ROWS_A.replace(" 1\n", " 1 1 1\n") + ROWS_B),
    ("frame-gap", HEAD + BASE + ROWS_A.replace("2 11 21 31 6 11 16 1\n", "") + ROWS_B),
    ("duplicate-name", HEAD + BASE + "A 0 0 0 0 0 0 1\n" + ROWS_A + ROWS_B),
    ("undeclared-section", HEAD + BASE + ROWS_A + "[C]\n1 7 7 7 7 7 7 1\n" + ROWS_B),
    ("missing-section", HEAD + BASE + "C 0 0 0 0 0 0 1\n" + ROWS_A + ROWS_B),
    ("rows-beyond-frame-count", HEAD + BASE + ROWS_A + "4 1 1 1 1 1 1 1\n" + ROWS_B),
    ("no-frame-count", "[Header]\n" + BASE + ROWS_A + ROWS_B),
    ("angle-flips",
     HEAD + BASE + ROWS_A.replace("6 11 16", "0 170 0").replace("7 12 17", "0 -170 0") + ROWS_B),
    ("truncated", HEAD + BASE + ROWS_A + ROWS_B + "\0[B]\n"),
    ("key-rate", HEAD.replace("25", "120") + BASE + ROWS_A + ROWS_B),
]


def reference_check(path):
    """The C++ check's report of `path`, through pellmora_py_reference check."""
    from conftest import build_tool

    exe = build_tool("PELLMORA_PY_REFERENCE", "python/pellmora_py_reference")
    if exe is None:
        pytest.skip("pellmora_py_reference is not built")
    lines = subprocess.run(
        [str(exe), "check", str(path)], capture_output=True, check=True, text=True
    ).stdout.splitlines()
    report = {"segments": [], "findings": []}
    for line in lines:
        kind, *fields = line.split("\t")
        if kind == "header":
            keys = ["NumFrames", "DataFrameRate", "EulerRotationOrder", "RotationUnits",
                    "CalibrationUnits", "ScaleFactor"]
            kinds = [int, float, str, str, str, float]
            report["header"] = {
                k: None if v == "-" else t(v) for k, t, v in zip(keys, kinds, fields)
            }
        elif kind == "base":
            report["frame_base"] = int(fields[0])
        elif kind == "segment":
            name, file_name, rows, first, last = fields
            report["segments"].append(
                pellmora.SegmentReport(name, file_name, int(rows), int(first), int(last))
            )
        else:
            code, level, line_number, count, message = fields
            report["findings"].append(
                pellmora.Finding(code, level, message, int(line_number), int(count))
            )
    return pellmora.CaptureCheck(**report)


@pytest.mark.parametrize("code, text", CHECKED, ids=[c for c, _ in CHECKED])
def test_the_check_report_is_the_librarys(tmp_path, code, text):
    path = tmp_path / "c.htr"
    path.write_bytes(text.encode())
    check = pellmora.read_capture(path).check
    assert code in [f.code for f in check.findings]
    assert check == reference_check(path)


def test_the_check_report_of_each_capture_file(capture_file):
    check = pellmora.read_capture(capture_file).check
    assert check == reference_check(capture_file)
    assert check.warnings == []
    assert [f.code for f in check.notes][:1] == ["key-rate"]  # none of them is at 25 keys/s
    assert [s.file_name for s in check.segments] == [
        n + ".mot" for n in pellmora.read_capture(capture_file).segments
    ]


def host_check(host, path):
    """The check report pellmora-host --check --json gives for `path`."""
    done = host("--check", "--json", path)
    assert done.returncode in (0, 1), done.stderr
    report = json.loads(done.stdout)["captures"][0]
    return pellmora.CaptureCheck(
        header=report["header"],
        frame_base=report["frameBase"],
        segments=[
            pellmora.SegmentReport(s["name"], s["file"], s["rows"], s["firstFrame"], s["lastFrame"])
            for s in report["segments"]
        ],
        findings=[
            pellmora.Finding(f["code"], f["level"], f["message"], f["line"], f["count"])
            for f in report["findings"]
        ],
    )


def test_the_check_report_is_the_hosts(host, tmp_path, capture_file):
    for number, (_, text) in enumerate(CHECKED):
        path = tmp_path / f"c{number}.htr"
        path.write_bytes(text.encode())
        assert pellmora.read_capture(path).check == host_check(host, path)
    assert pellmora.read_capture(capture_file).check == host_check(host, capture_file)


@pytest.mark.parametrize(
    "read, reason",
    [(pellmora.read_capture, "not an HTR capture"), (pellmora.read_motion, "not a motion file")],
)
def test_a_file_name_that_is_not_utf8_keeps_the_message(tmp_path, read, reason):
    path = os.path.join(os.fsencode(tmp_path), b"bad\xff.htr")
    with open(path, "wb") as f:
        f.write(b"hello\n")
    with pytest.raises(ValueError) as raised:
        read(os.fsdecode(path))
    assert str(raised.value).startswith(os.fsdecode(path) + ": ")
    assert reason in str(raised.value)


@pytest.mark.parametrize(
    "record, own, consumed",
    [
        (pellmora.Finding, set(), set()),
        (pellmora.SegmentReport, set(), set()),
        (pellmora.VerifyFault, set(), set()),
        # options are verify's keywords; hint is said from other_options_likely
        (pellmora.VerifyResult, {"options", "hint"}, {"other_options_likely"}),
    ],
    ids=lambda r: getattr(r, "__name__", ""),
)
def test_each_result_record_declares_what_the_extension_gives(record, own, consumed):
    import dataclasses

    given = set(pellmora._pellmora._record_attributes(record.__name__)) - consumed
    assert given == {f.name for f in dataclasses.fields(record)} - own
