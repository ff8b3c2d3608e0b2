"""rows=: captures whose rows repeat their base pose and captures whose rows change from it,
posed, converted and proved under both readings, as pellmora-host --rows does."""

import numpy as np
import pytest

import pellmora

# C, without a section, is warned about as missing-section: on purpose here.
pytestmark = pytest.mark.filterwarnings("ignore::pellmora.CaptureWarning")

HEADER = (
    "[Header]\nNumFrames 2\nDataFrameRate 30\n[SegmentNames&Hierarchy]\nA GLOBAL\nB A\nC B\n"
    "[BasePosition]\nA 0 950 0 0 0 0 1\nB 0 389 0 0 0 0 1\nC 0 100 0 0 0 0 1\n"
)
REPEATING = "[A]\n1 0 950 0 0 0 0 1\n2 5 950 0 0 0 0 1\n[B]\n1 0 389 0 0 0 0 1\n2 0 389 0 0 0 0 1\n"
CHANGING = "[A]\n1 0 0 0 0 0 0 1\n2 5 0 0 0 0 0 1\n[B]\n1 0 0 0 0 0 0 1\n2 0 0 0 0 0 0 1\n"

# (rows of the capture, the rows reading, the heights of A, B and C (no section) at frame 0)
CASES = [
    (REPEATING, "relative", [1900, 2678, 2778], True),
    (REPEATING, "whole", [950, 1339, 1439], True),
    (CHANGING, "relative", [950, 1339, 1439], False),
    (CHANGING, "whole", [0, 0, 100], False),
]


@pytest.mark.parametrize(
    "rows,reading,heights,held", CASES,
    ids=["repeating-relative", "repeating-whole", "changing-relative", "changing-whole"],
)
def test_world_positions_convert_and_verify_by_the_rows_reading(tmp_path, rows, reading, heights, held):
    path = tmp_path / "rows.htr"
    path.write_text(HEADER + rows)
    capture = pellmora.read_capture(path)
    assert ("rows-hold-pose" in [n.code for n in capture.check.notes]) == held
    assert capture.segments == ["A", "B", "C"]
    np.testing.assert_allclose(capture.world_positions(rows=reading)[0, :, 1], heights, atol=1e-3)
    plain, based = tmp_path / "plain", tmp_path / "based"
    plain.mkdir()
    based.mkdir()
    pellmora.convert(capture, plain, rows=reading)
    pellmora.convert(capture, based, rows=reading, with_base=True)
    same = all((plain / n).read_bytes() == (based / n).read_bytes() for n in ("A.mot", "B.mot"))
    assert same == (reading == "whole")
    for folder, with_base in ((plain, False), (based, True)):
        proof = pellmora.verify(capture, folder, rows=reading, with_base=with_base)
        assert proof.passed, proof
        assert proof.options.get("rows", "relative") == reading
    # Last, so that the checks above run without pandas too.
    pandas = pytest.importorskip("pandas", reason="pandas is not installed")
    table = capture.to_dataframe(world=True, rows=reading)
    assert isinstance(table, pandas.DataFrame)
    np.testing.assert_allclose([table[(s, "Y")][0] for s in "ABC"], heights, atol=1e-3)


def test_rows_are_the_hosts(tmp_path, host):
    path = tmp_path / "rows.htr"
    path.write_text(HEADER + REPEATING)
    by_host, by_python = tmp_path / "host", tmp_path / "python"
    by_host.mkdir()
    by_python.mkdir()
    done = host("--out", by_host, "--rows=whole", "--with-base", path)
    assert done.returncode == 0, done.stderr
    pellmora.convert(path, by_python, rows="whole", with_base=True)
    assert {p.name: p.read_bytes() for p in by_host.iterdir()} == {
        p.name: p.read_bytes() for p in by_python.iterdir()
    }
    # The check's advice names the keyword.
    notes = {n.code: n.message for n in pellmora.read_capture(path).check.notes}
    assert 'rows="whole"' in notes["rows-hold-pose"]


@pytest.mark.parametrize(
    "call,error,message",
    [
        (lambda c, d: c.world_positions(rows="entire"), ValueError, "rows: expected 'relative' or 'whole'"),
        (lambda c, d: c.world_positions(rows=1), TypeError, "rows: expected 'relative' or 'whole'"),
        (lambda c, d: pellmora.convert(c, d, rows="Whole"), ValueError, "got 'Whole'"),
        (lambda c, d: pellmora.verify(c, d, rows=None), TypeError, "rows"),
    ],
)
def test_rows_values_it_cannot_use(tmp_path, call, error, message):
    path = tmp_path / "rows.htr"
    path.write_text(HEADER + REPEATING)
    with pytest.raises(error, match=message.replace("(", r"\(")):
        call(pellmora.read_capture(path), tmp_path)
    assert not (tmp_path / "A.mot").exists()
