"""Shared fixtures: the C++ reference helper, the stand-in host and bit comparisons."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

SOURCE_DIR = Path(os.environ.get("PELLMORA_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BUILD_DIR = SOURCE_DIR / "build" / "default"


def build_tool(variable, default):
    """The path of a built program: from the environment (CTest sets it) or the default build."""
    path = Path(os.environ.get(variable) or BUILD_DIR / default)
    return path if path.is_file() else None


def same_bits(actual, expected):
    """Asserts float32 arrays of one shape whose every element has the same bits."""
    assert actual.dtype == np.float32
    expected = np.asarray(expected, dtype=np.float32)
    assert actual.shape == expected.shape
    np.testing.assert_array_equal(actual.view(np.uint32), expected.view(np.uint32))


@pytest.fixture(scope="session")
def reference():
    """Runs a command of pellmora_py_reference: one output record per input record."""
    exe = build_tool("PELLMORA_PY_REFERENCE", "python/pellmora_py_reference")
    if exe is None:
        pytest.skip("pellmora_py_reference is not built")

    def run(command, records, out_size, *args):
        data = np.ascontiguousarray(records, dtype=np.float32)
        done = subprocess.run(
            [str(exe), command, *map(str, args)],
            input=data.tobytes(),
            capture_output=True,
            check=True,
        )
        return np.frombuffer(done.stdout, dtype=np.float32).reshape(-1, out_size)

    return run


@pytest.fixture(scope="session")
def host():
    """Runs pellmora-host with the built module; returns the completed process."""
    exe = build_tool("PELLMORA_HOST", "pellmora-host")
    module = build_tool("PELLMORA_MODULE", "pellmora.so")
    if exe is None or module is None:
        pytest.skip("pellmora-host or the module is not built")

    def run(*args):
        return subprocess.run(
            [str(exe), "--module", str(module), *map(str, args)],
            capture_output=True,
            text=True,
            check=False,
        )

    return run


@pytest.fixture(scope="session")
def sample_capture():
    return SOURCE_DIR / "examples" / "walk.htr"


@pytest.fixture(scope="session")
def sample_motion(tmp_path_factory, host, sample_capture):
    """The sample capture converted by the stand-in host: the output folder."""
    out = tmp_path_factory.mktemp("sample-out")
    done = host("--out", out, sample_capture)
    assert done.returncode == 0, done.stderr
    return out
