"""Captures as arrays, against an independent reading of the text and the host's motion files."""

import os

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
    ("NumFrames 2\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n0 1 2 3 4 5 6 1\n", 2, 0, ["A"], [4, 5, 6]),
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


NOT_CAPTURES = [
    ("", "not an HTR capture"),
    ("just some words\n", "not an HTR capture"),
    ("[Header]\nNumFrames 2\n[BasePosition]\nA 0 0 0 0 0 0 1\n", "not an HTR capture"),
    ("[Header]\nNumFrames 250001\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n", "more than the 250000"),
]


@pytest.mark.parametrize("text, message", NOT_CAPTURES)
def test_read_capture_of_a_file_the_converter_refuses_raises_value_error(tmp_path, text, message):
    path = tmp_path / "bad.htr"
    path.write_text(text)
    with pytest.raises(ValueError) as raised:
        pellmora.read_capture(path)
    assert message in str(raised.value)
    assert str(path) in str(raised.value)
