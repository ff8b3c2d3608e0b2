"""The capture as a skeleton: hierarchy, base pose, frame times and world joint
positions, against an independent reading of the text and forward kinematics."""

import math

import numpy as np
import pytest

import pellmora
from conftest import generated_capture, shared_capture

SHARED = ["egnaro_skel_anim.htr", "xbot_anim1.HTR", "maya_export.htr"]


def parse_skeleton(path):
    """Hierarchy rows, base-position rows and header entries, read line by line."""
    header, parents, base, section = {}, {}, {}, None
    for line in path.read_bytes().decode("utf-8", "surrogateescape").splitlines():
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0].startswith("["):
            section = words[0]
        elif section == "[Header]":
            header[words[0]] = words[1]
        elif section == "[SegmentNames&Hierarchy]":
            parents[words[0]] = words[1]
        elif section == "[BasePosition]":
            base[words[0]] = [float(w) for w in words[1:8]]
    return header, parents, base


def axis_matrix(axis, angle):
    c, s = math.cos(angle), math.sin(angle)
    return {
        "X": np.array([[1, 0, 0], [0, c, -s], [0, s, c]]),
        "Y": np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]]),
        "Z": np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]]),
    }[axis]


def htr_matrix(order, angles, degrees):
    """An HTR order ABC: R_A R_B R_C of the angles of those axes (X, Y, Z columns)."""
    scale = math.pi / 180 if degrees else 1.0
    m = np.eye(3)
    for axis in order:
        m = m @ axis_matrix(axis, float(angles["XYZ".index(axis)]) * scale)
    return m


def forward_kinematics(capture, path):
    """Joint positions in double precision: T(bt + ft) R(br) R(fr) down the tree."""
    _, parents, base = parse_skeleton(path)
    order, degrees = capture.rotation_order, capture.rotation_units == "degrees"
    names = list(dict.fromkeys(list(parents) + list(base)))
    section = {n: u for u, n in enumerate(capture.segments)}
    out = np.zeros(capture.translation.shape)
    for f in range(capture.frame_count):
        world = {}

        def pose(name):
            if name not in world:
                row = base[name]
                t = np.array(row[:3])
                r = htr_matrix(order, row[3:6], degrees)
                if name in section:
                    t = t + capture.translation[f, section[name]]
                    r = r @ htr_matrix(order, capture.rotation[f, section[name]], degrees)
                parent = parents.get(name, "GLOBAL")
                if parent == "GLOBAL":
                    world[name] = (r, t)
                else:
                    pr, pt = pose(parent)
                    world[name] = (pr @ r, pr @ t + pt)
            return world[name]

        for name in names:
            pose(name)
        for name, u in section.items():
            out[f, u] = world[name][1]
    return out


@pytest.fixture(scope="module", params=["walk", "generated", *SHARED])
def skeleton_capture(request, tmp_path_factory, sample_capture):
    if request.param == "walk":
        return sample_capture
    if request.param == "generated":
        path = generated_capture(
            tmp_path_factory.mktemp("skeleton"), "--frames", 40, "--segments", 30, "--seed", 7
        )
        if path is None:
            pytest.skip("pellmora-make-capture is not built")
        return path
    return shared_capture(request.param)


def test_parents_and_base_pose_are_the_files(skeleton_capture):
    header, parents, base = parse_skeleton(skeleton_capture)
    capture = pellmora.read_capture(skeleton_capture)
    index = {n: u for u, n in enumerate(capture.segments)}
    expected = [index.get(parents.get(n, "GLOBAL"), -1) for n in capture.segments]
    assert capture.parents.dtype == np.int32
    assert capture.parents.tolist() == expected
    rows = np.array([base[n] for n in capture.segments], dtype=np.float32)
    np.testing.assert_array_equal(capture.base_translation, rows[:, :3])
    np.testing.assert_array_equal(capture.base_rotation, rows[:, 3:6])
    np.testing.assert_array_equal(capture.bone_length, rows[:, 6])
    assert capture.skeleton_error is None


def test_frame_rate_and_times_follow_the_header(skeleton_capture):
    header, _, _ = parse_skeleton(skeleton_capture)
    capture = pellmora.read_capture(skeleton_capture)
    rate = float(header["DataFrameRate"]) if "DataFrameRate" in header else None
    assert capture.frame_rate == rate
    assert capture.times.dtype == np.float64
    np.testing.assert_array_equal(
        capture.times, np.arange(capture.frame_count) / (rate or pellmora.KEY_RATE)
    )


def test_world_positions_are_forward_kinematics(skeleton_capture):
    capture = pellmora.read_capture(skeleton_capture)
    expected = forward_kinematics(capture, skeleton_capture)
    actual = capture.world_positions()
    assert actual.dtype == np.float64 and actual.shape == expected.shape
    # Single-precision rotations (1e-7 relative) over chains of a few metres.
    tolerance = 1e-6 * max(1.0, float(np.abs(expected).max()))
    np.testing.assert_allclose(actual, expected, rtol=0, atol=tolerance)


def test_the_composition_keeps_a_walk_on_one_floor():
    # The measurement that decides the composition: egnaro's root is turned
    # -90 degrees about two axes by its base pose; with the frame translation
    # added unturned its lowest joint stays at one height in every frame.
    capture = pellmora.read_capture(shared_capture("egnaro_skel_anim.htr"))
    up = "XYZ".index("Y")  # GlobalAxisofGravity Y
    lowest = capture.world_positions()[:, :, up].min(axis=1)
    turned = capture.world_positions("base-then-frame")[:, :, up].min(axis=1)
    assert np.ptp(lowest) < 1e-3
    assert np.ptp(turned) > 5.0


def test_the_composition_keeps_an_idle_clip_on_one_floor(tmp_path):
    # The idle clip of the vendor library's xbot file is its take 2 (246 frames, the root
    # within 31 mm). As written its hips base (Rx 180, Rz 90) lays the figure flat 2.6 m up,
    # which no composition mends; with the hips base the standing figure needs (Rx 90,
    # Rz 180), the lowest joint keeps to 1.7 mm with the frame translation added unturned,
    # and spreads over 31 mm, rising 28 mm off that floor, turned by the base.
    text = shared_capture("xbot_anim1.HTR").read_bytes()
    written = b"mixamorig:Hips\t-0.000000\t2641.383347\t52.732343\t180.000000\t0.000000\t90.000000"
    assert text.count(written) == 1
    path = tmp_path / "xbot_standing.htr"
    path.write_bytes(
        text.replace(written, written.replace(b"180.000000\t0.000000\t90.000000", b"90\t0\t180"))
    )
    capture = pellmora.read_capture(path, take=2)
    lowest = capture.world_positions()[:, :, 1].min(axis=1)
    turned = capture.world_positions("base-then-frame")[:, :, 1].min(axis=1)
    assert np.ptp(lowest) < 2.0 and abs(lowest.mean()) < 10.0
    assert np.ptp(turned) > 30.0
    assert turned.max() - lowest.max() > 28.0


TEXTS = [
    # what follows [Header], the segments, the parents, the joints of frame 1
    # (summed composition); a segment without a section follows the sections
    (
        "NumFrames 1\n[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n"
        "[BasePosition]\nA 0 0 0 0 0 90 1\nB 0 1 0 0 0 0 2\n[A]\n1 1 0 0 0 0 0\n[B]\n1 0 0 0 0 0 0\n",
        ["A", "B"],
        [-1, 0],
        [[1, 0, 0], [0, 0, 0]],
    ),
    # B has no section: it is listed after C, C hangs from it, and both are
    # posed through B's base pose.
    (
        "NumFrames 1\n[SegmentNames&Hierarchy]\nA GLOBAL\nB A\nC B\n"
        "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 2 90 0 0 1\nC 0 1 0 0 0 0 1\n"
        "[A]\n1 0 0 0 0 0 0\n[C]\n1 0 0 0 0 0 0\n",
        ["A", "C", "B"],
        [-1, 2, 0],
        [[0, 0, 0], [0, 0, 3], [0, 0, 2]],
    ),
    # The root and a middle segment without sections: A is the one root, E
    # hangs from C, which hangs from D.
    (
        "NumFrames 1\n[SegmentNames&Hierarchy]\nA GLOBAL\nB A\nD A\nC D\nE C\n"
        "[BasePosition]\nA 5 0 0 0 0 0 1\nB 0 1 0 0 0 0 1\nD 0 0 1 0 0 0 1\n"
        "C 0 2 0 0 0 0 1\nE 0 0 3 0 0 0 1\n"
        "[B]\n1 0 0 0 0 0 0\n[D]\n1 0 0 0 0 0 0\n[E]\n1 0 0 0 0 0 0\n",
        ["B", "D", "E", "A", "C"],
        [3, 3, 4, -1, 1],
        [[5, 1, 0], [5, 0, 1], [5, 2, 4], [5, 0, 0], [5, 2, 1]],
    ),
]


@pytest.mark.parametrize("text, segments, parents, joints", TEXTS)
def test_small_skeletons(tmp_path, text, segments, parents, joints):
    path = tmp_path / "s.htr"
    path.write_text("[Header]\n" + text)
    capture = pellmora.read_capture(path)
    assert capture.segments == segments
    assert capture.parents.tolist() == parents
    sections = text.count("[") - 2
    assert capture.has_section.dtype == bool
    assert capture.has_section.tolist() == [u < sections for u in range(len(segments))]
    for name in ("translation", "rotation"):
        array = getattr(capture, name)
        assert array.shape == (1, len(segments), 3)
        assert not array[:, sections:].any()
    assert capture.base_translation.shape == (len(segments), 3)
    assert len(capture.rotation_orders) == len(segments)
    assert capture.hpb().shape == (1, len(segments), 3)
    assert capture.frame_rate is None
    np.testing.assert_allclose(capture.world_positions()[0], joints, atol=1e-6)


def test_a_segment_without_a_section_is_reachable(tmp_path):
    # B (no section) is a column like the others: rows given to it carry C,
    # and the frame's table names it.
    path = tmp_path / "s.htr"
    path.write_text("[Header]\n" + TEXTS[1][0])
    capture = pellmora.read_capture(path)
    b, c = capture.segments.index("B"), capture.segments.index("C")
    assert capture.parents[c] == b and not capture.has_section[b]
    capture.translation[0, b] = [1, 0, 0]
    np.testing.assert_allclose(capture.world_positions()[0, [b, c]], [[1, 0, 2], [1, 0, 3]], atol=1e-6)
    pandas = pytest.importorskip("pandas", reason="pandas is not installed")
    table = capture.to_dataframe(world=True)
    assert list(pandas.unique(table.columns.get_level_values("segment")))[1:] == capture.segments
    assert table[("B", "X")].tolist() == [1.0]


def test_a_skeleton_that_cannot_be_read_leaves_the_arrays(tmp_path):
    path = tmp_path / "cycle.htr"
    path.write_text(
        "[Header]\nNumFrames 1\n[SegmentNames&Hierarchy]\nA B\nB A\n"
        "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n[A]\n1 1 2 3 0 0 0\n"
    )
    capture = pellmora.read_capture(path)
    assert capture.translation[0, 0].tolist() == [1, 2, 3]
    assert capture.parents is None and capture.base_translation is None
    assert "ancestor" in capture.skeleton_error or "cycle" in capture.skeleton_error
    with pytest.raises(ValueError, match="no skeleton to pose"):
        capture.world_positions()


def test_to_dataframe_is_segments_by_axes(sample_capture):
    pandas = pytest.importorskip("pandas", reason="pandas is not installed")
    capture = pellmora.read_capture(sample_capture)
    frame = capture.to_dataframe()
    assert frame.shape == (300, 1 + 21 * 6)
    assert list(frame.columns.names) == ["segment", "axis"]
    # Frames counted from 0, as the arrays and times are.
    assert frame.index.name == "frame" and frame.index.tolist() == list(range(300))
    np.testing.assert_array_equal(frame[("time", "")].to_numpy(), capture.times)
    hips = capture.segments.index("Hips")
    np.testing.assert_array_equal(frame["Hips"]["Ty"].to_numpy(), capture.translation[:, hips, 1])
    np.testing.assert_array_equal(frame[("Hips", "Rz")].to_numpy(), capture.rotation[:, hips, 2])
    assert isinstance(frame, pandas.DataFrame)
    world = capture.to_dataframe(world=True)
    assert world.shape == (300, 1 + 21 * 3)
    np.testing.assert_array_equal(
        world[("Hips", "Y")].to_numpy(), capture.world_positions()[:, hips, 1]
    )
