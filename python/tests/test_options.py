"""convert()'s options and verify(): the host's bytes, the proof with every option."""

import pytest

import pellmora
from conftest import samples_dir

# (convert's keywords, pellmora-host's options)
OPTIONS = [
    ({}, []),
    ({"key_rate": "capture"}, ["--key-rate=capture"]),
    ({"key_rate": 30}, ["--key-rate=30"]),
    ({"key_rate": 29.97}, ["--key-rate=29.97"]),
    ({"unwrap": True}, ["--unwrap"]),
    ({"units": "metres"}, ["--units=metres"]),
    ({"units": 0.001}, ["--units=0.001"]),
    ({"with_base": True}, ["--with-base"]),
    (
        {"key_rate": "capture", "unwrap": True, "units": "metres", "with_base": True},
        ["--key-rate=capture", "--unwrap", "--units=metres", "--with-base"],
    ),
    # A multiple of every capture's rate here (24 or 30): each capture frame is a key.
    ({"resample": 120}, ["--resample=120"]),
    ({"resample": 120, "unwrap": True, "with_base": True},
     ["--resample=120", "--unwrap", "--with-base"]),
    ({"reduce": True}, ["--reduce"]),
    ({"reduce": "1mm,0.1deg", "unwrap": True, "with_base": True},
     ["--reduce=1mm,0.1deg", "--unwrap", "--with-base"]),
    ({"reduce": 0.2, "resample": 120}, ["--reduce=0.2mm", "--resample=120"]),
]


def folder_bytes(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


def shared_captures():
    names = ["egnaro_skel_anim.htr", "maya_export.htr", "xbot_anim1.HTR"]
    return [samples_dir() / n for n in names if (samples_dir() / n).is_file()]


@pytest.mark.parametrize("keywords,flags", OPTIONS)
def test_options_write_the_hosts_bytes(sample_capture, host, tmp_path, keywords, flags):
    by_host, by_python = tmp_path / "host", tmp_path / "python"
    by_host.mkdir()
    by_python.mkdir()
    done = host("--out", by_host, *flags, sample_capture)
    assert done.returncode == 0, done.stderr
    pellmora.convert(sample_capture, by_python, **keywords)
    assert folder_bytes(by_python) == folder_bytes(by_host)


def test_default_options_are_todays_bytes(sample_capture, tmp_path):
    plain, named = tmp_path / "plain", tmp_path / "named"
    plain.mkdir()
    named.mkdir()
    pellmora.convert(sample_capture, plain)
    pellmora.convert(
        sample_capture, named, key_rate=25, unwrap=False, units="capture", with_base=False
    )
    assert folder_bytes(named) == folder_bytes(plain)


@pytest.mark.parametrize("keywords,flags", OPTIONS)
def test_verify_passes_with_every_option(sample_capture, tmp_path, keywords, flags):
    captures = [sample_capture] + shared_captures()
    for number, capture in enumerate(captures):
        out = tmp_path / str(number)
        out.mkdir()
        pellmora.convert(capture, out, **keywords)
        proof = pellmora.verify(capture, out, **keywords)
        assert proof.error is None
        assert proof.passed, (capture, proof)
        # A reduced conversion's joints may be off by its tolerance too.
        assert proof.max_distance_mm <= 0.05 + proof.reduce_tolerance_mm
        assert proof.segments > 0 and proof.frames > 0
    if len(captures) < 4:
        pytest.skip(f"the shared captures are not in {samples_dir()}; the sample passed")


def test_key_rate_capture_keys_a_30_fps_capture_1_30_s_apart(sample_capture, tmp_path):
    pellmora.convert(sample_capture, tmp_path, key_rate="capture")
    text = (tmp_path / "Hips.mot").read_text().splitlines()
    key_times = [float(line.split()[2]) for line in text[4:400] if line.startswith("  Key ")]
    assert key_times[:3] == pytest.approx([0, 1 / 30, 2 / 30], abs=1e-7)
    assert key_times[299] == pytest.approx(299 / 30, abs=1e-5)


def test_verify_fails_naming_the_joint_of_one_altered_key(sample_capture, tmp_path):
    pellmora.convert(sample_capture, tmp_path)
    path = tmp_path / "LeftHand.mot"
    lines = path.read_text().splitlines(keepends=True)
    first = next(i for i, line in enumerate(lines) if line.startswith("  Key "))
    words = lines[first].split(" ")
    words[3] = "%f" % (float(words[3]) + 0.001)  # 10 capture units (mm) along X
    lines[first] = " ".join(words)
    path.write_text("".join(lines))
    proof = pellmora.verify(sample_capture, tmp_path)
    assert proof.error is None
    assert not proof.passed
    assert proof.distance_joint == "LeftHand"
    assert proof.distance_frame == 1
    assert proof.max_distance_mm == pytest.approx(10.0, abs=0.01)
    assert proof.worst_joint == "LeftHand" and proof.worst_ratio > 100
    assert proof.fault == pellmora.VerifyFault(
        segment="LeftHand", take=1, file=str(path), channel=0, key=0, frame=1
    )
    assert proof.hint is None  # one joint off, not most
    assert pellmora.verify(sample_capture, tmp_path, tolerance_mm=11).passed


def test_verify_against_other_options_says_the_files_may_be_made_otherwise(sample_capture, tmp_path):
    pellmora.convert(sample_capture, tmp_path, units="metres")
    proof = pellmora.verify(sample_capture, tmp_path)
    assert not proof.passed and proof.error is None
    assert proof.options["units"] == "capture"
    assert proof.far_off_joints > proof.bounded_joints / 2
    assert "made with other options" in proof.hint
    assert pellmora.verify(sample_capture, tmp_path, units="metres").passed


def test_verify_of_a_missing_folder_says_why(sample_capture, tmp_path):
    proof = pellmora.verify(sample_capture, tmp_path / "none")
    assert not proof.passed
    assert "cannot open" in proof.error


@pytest.mark.parametrize(
    "keywords,error,words",
    [
        ({"key_rate": "fast"}, ValueError, "key_rate"),
        ({"key_rate": 0}, ValueError, "key_rate"),
        ({"key_rate": -30}, ValueError, "key_rate"),
        ({"key_rate": float("nan")}, ValueError, "key_rate"),
        ({"key_rate": True}, TypeError, "key_rate"),
        ({"key_rate": None}, TypeError, "key_rate"),
        ({"units": "mm"}, ValueError, "units"),
        ({"units": 0}, ValueError, "units"),
        ({"units": 1e9}, ValueError, "units"),
        ({"unwrap": 1}, TypeError, "unwrap"),
        ({"with_base": "yes"}, TypeError, "with_base"),
        ({"resample": "fast"}, ValueError, "resample"),
        ({"resample": 0}, ValueError, "resample"),
        ({"resample": 1e6}, ValueError, "resample"),
        ({"resample": True}, TypeError, "resample"),
        ({"reduce": "loose"}, ValueError, "reduce"),
        ({"reduce": 0}, ValueError, "reduce"),
        ({"reduce": "1mm,1mm"}, ValueError, "reduce"),
        ({"reduce": [1]}, TypeError, "reduce"),
    ],
)
def test_option_values_it_cannot_use_write_nothing(sample_capture, tmp_path, keywords, error, words):
    with pytest.raises(error, match=words):
        pellmora.convert(sample_capture, tmp_path, **keywords)
    with pytest.raises(error, match=words):
        pellmora.verify(sample_capture, tmp_path, **keywords)
    assert list(tmp_path.iterdir()) == []


def test_metres_of_unknown_units_write_nothing(tmp_path):
    capture = tmp_path / "c.htr"
    capture.write_text(
        "[Header]\nNumFrames 1\nCalibrationUnits parsec\n[BasePosition]\nA 0 0 0 0 0 0 1\n"
        "[A]\n1 1 2 3 0 0 0 1\n"
    )
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError, match="parsec"):
        pellmora.convert(capture, out, units="metres")
    assert list(out.iterdir()) == []
    pellmora.convert(capture, out, units=0.001)
    assert [p.name for p in out.iterdir()] == ["A.mot"]


def test_resample_at_the_captures_rate_is_key_rate_capture_and_below_it_fewer(
    sample_capture, tmp_path
):
    keyed, same, fewer = tmp_path / "keyed", tmp_path / "same", tmp_path / "fewer"
    for folder in (keyed, same, fewer):
        folder.mkdir()
    pellmora.convert(sample_capture, keyed, key_rate="capture")
    pellmora.convert(sample_capture, same, resample=30)
    pellmora.convert(sample_capture, fewer, resample=10)
    assert folder_bytes(same) == folder_bytes(keyed)
    def key_times(folder):
        lines = (folder / "Hips.mot").read_text().splitlines()
        return [float(line.split()[2]) for line in lines if line.startswith("  Key ")]

    assert key_times(fewer)[:3] == pytest.approx([0, 0.1, 0.2], abs=1e-7)
    # A third of the keys on every channel: 30 frames per second to 10 keys.
    assert len(key_times(fewer)) * 3 <= len(key_times(keyed)) + 9
    with pytest.raises(ValueError, match="key-rate 60"):
        pellmora.convert(sample_capture, tmp_path, key_rate=60, resample=30)
    assert pellmora.verify(sample_capture, same, resample=30).options["resample"] == 30


def test_reduce_writes_fewer_keys_that_prove_within_it(sample_capture, tmp_path):
    plain, reduced = tmp_path / "plain", tmp_path / "reduced"
    plain.mkdir()
    reduced.mkdir()
    pellmora.convert(sample_capture, plain)
    pellmora.convert(sample_capture, reduced, reduce="0.5mm,0.05deg")

    def keys(folder):
        return sum(p.read_text().count("  Key ") for p in folder.iterdir())

    # 21 files: 6 keyed channels and 3 single scale keys each.
    assert keys(plain) - 63 >= 5 * (keys(reduced) - 63)
    proof = pellmora.verify(sample_capture, reduced, reduce=True)
    assert proof.passed, proof
    assert proof.reduce_tolerance_mm == 0.5
    assert proof.options["reduce"] is True
    assert "reduce" not in pellmora.verify(sample_capture, plain).options
    # Read back, a reduced file gives its values at any time through the envelopes: at the
    # frames, the root's position within the tolerance (0.5 mm at 0.0001 per mm) and the text.
    motion = pellmora.read_motion(reduced / "Hips.mot")
    frames = pellmora.read_motion(plain / "Hips.mot")
    assert len(motion[0]) < len(frames[0])
    assert pellmora.SHAPE_HERM in set(motion[0].shapes.tolist())
    for channel in range(3):
        at_frames = pellmora.evaluate(motion[channel], frames[channel].times)
        assert abs(at_frames - frames[channel].values).max() <= 0.5e-4 + 2e-6


def test_verify_of_a_resampled_conversion_is_at_its_keys_and_measures_the_frames(
    sample_capture, tmp_path
):
    keyed, fewer = tmp_path / "keyed", tmp_path / "fewer"
    keyed.mkdir()
    fewer.mkdir()
    pellmora.convert(sample_capture, keyed, key_rate="capture")
    pellmora.convert(sample_capture, fewer, resample=10)
    proof = pellmora.verify(sample_capture, fewer, resample=10)
    assert proof.passed and proof.at_keys and proof.frames == 100
    assert proof.keys_written * 3 == proof.keys_one_key_per_frame == 21 * 6 * 300
    assert proof.bytes_written == sum(len(b) for b in folder_bytes(fewer).values())
    assert proof.bytes_one_key_per_frame == sum(len(b) for b in folder_bytes(keyed).values())
    # 300 frames at 30 per second: the last key at 9.9 s, frames 299 and 300 after it.
    assert (proof.deviation_frames, proof.frames_after_last_key) == (298, 2)
    assert proof.after_last_key_frame == 300
    assert proof.deviation_mm > proof.max_bound_mm and proof.deviation_joint
    plain = pellmora.verify(sample_capture, keyed, key_rate="capture")
    assert not plain.at_keys and plain.deviation_mm == plain.max_distance_mm
    assert plain.keys_written == plain.keys_one_key_per_frame
