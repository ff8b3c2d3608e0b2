"""up=: a capture declaring Z up turned to Y up, converted and proved, as pellmora-host --up does."""

import numpy as np
import pytest

import pellmora

# The hips 950 up Z, their base turning the bone axis Y to Z, the chest 100 along it;
# the frames move the hips and turn them about their own Y, the world's up.
def capture_text(up):
    return (
        "[Header]\nNumFrames 3\nEulerRotationOrder ZYX\nRotationUnits Degrees\n"
        f"GlobalAxisofGravity {up}\n[SegmentNames&Hierarchy]\nHips GLOBAL\nChest Hips\n"
        "[BasePosition]\nHips 0 0 950 90 0 0 10\nChest 0 100 0 0 0 0 20\n"
        "[Hips]\n1 10 20 5 0 30 0 1\n2 20 25 6 3 40 1 1\n3 30 30 4 5 50 2 1\n"
        "[Chest]\n1 0 0 0 0 0 0 1\n2 0 0 0 10 0 5 1\n3 0 0 0 20 0 10 1\n"
    )


def test_a_z_up_capture_turned_and_proved(tmp_path):
    path = tmp_path / "z.htr"
    path.write_text(capture_text("Z"))
    capture = pellmora.read_capture(path)
    # Independently of the library's turn: the hips' world positions of the Z-up
    # capture, (x, y, z) to (x, z, -y), are what the turned file with the base pose holds.
    world = capture.world_positions()[:, capture.segments.index("Hips"), :]
    turned = np.stack([world[:, 0], world[:, 2], -world[:, 1]], axis=1) * 0.0001
    for with_base in (False, True):
        out = tmp_path / f"base{with_base}"
        out.mkdir()
        pellmora.convert(capture, out, up="y", with_base=with_base)
        proof = pellmora.verify(capture, out, up="y", with_base=with_base)
        assert proof.passed, proof
        assert proof.options["up"] == "y"
        assert not pellmora.verify(capture, out, with_base=with_base).passed
        if with_base:
            hips = pellmora.read_motion(out / "Hips.mot")
            got = np.stack([hips[a].values for a in range(3)], axis=1)
            np.testing.assert_allclose(got, turned, atol=1e-6)


def test_up_is_the_hosts_and_a_y_up_capture_is_unchanged(tmp_path, host):
    for up in ("Z", "Y"):
        path = tmp_path / f"{up}.htr"
        path.write_text(capture_text(up))
        by_host, by_python, plain = (tmp_path / f"{up}{n}" for n in ("host", "python", "plain"))
        for folder in (by_host, by_python, plain):
            folder.mkdir()
        done = host("--out", by_host, "--up=y", "--with-base", path)
        assert done.returncode == 0, done.stderr
        pellmora.convert(path, by_python, up="y", with_base=True)
        pellmora.convert(path, plain, with_base=True)
        files = {p.name: p.read_bytes() for p in by_python.iterdir()}
        assert {p.name: p.read_bytes() for p in by_host.iterdir()} == files
        unturned = {p.name: p.read_bytes() for p in plain.iterdir()}
        assert (files == unturned) == (up == "Y")


@pytest.mark.parametrize(
    "up,option,error,message",
    [
        ("Z", "z", ValueError, "up: expected 'capture' or 'y', got 'z'"),
        ("Z", 1, TypeError, "up: expected 'capture' or 'y', got int"),
        ("Z", None, TypeError, "up: expected 'capture' or 'y'"),
        ("X", "y", pellmora.CaptureError, "the capture declares X up"),
        ("-Z", "y", pellmora.CaptureError, 'GlobalAxisofGravity "-Z" is not X, Y or Z'),
    ],
)
def test_up_values_and_captures_it_cannot_turn(tmp_path, up, option, error, message):
    path = tmp_path / "c.htr"
    path.write_text(capture_text(up))
    with pytest.raises(error, match=message):
        pellmora.convert(path, tmp_path, up=option)
    assert not (tmp_path / "Hips.mot").exists()
    if error is not pellmora.CaptureError:
        with pytest.raises(error, match=message):
            pellmora.verify(path, tmp_path, up=option)
