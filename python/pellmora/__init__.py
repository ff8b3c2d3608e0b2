"""Pellmora's captures, motion files and rotations as NumPy arrays.

Every function applies the C++ library's own operation to each element or row of
its arrays, so results agree with the library bit for bit. Arrays are float32
(other dtypes are converted); rotations take any leading shape, (N, 3) for
angles, (N, 4) for quaternions (x, y, z, w), (N, 4, 4) or (N, 3, 3) for
matrices in the column-vector convention (p' = M @ p).
"""

import os
from dataclasses import dataclass
from typing import Dict, List, Optional, Union

import numpy as np

from . import _pellmora
from ._pellmora import *  # noqa: F401,F403  (the API is the extension's)
from ._pellmora import __version__


@dataclass(frozen=True)
class Finding:
    """One thing the capture check found.

    code: stable, one of the warnings "not-htr", "no-frame-count", "too-many-frames",
    "undeclared-section", "missing-section", "repeated-section", "duplicate-name",
    "short-row", "long-row", "frame-gap", "rows-beyond-frame-count", "skipped-rows",
    "file-name-clash", "truncated", "unknown-entry" or the notes "key-rate", "units",
    "base-position", "angle-flips".
    level: "warning" (the capture will not convert as its author meant) or "note".
    line: 1-based line of the first occurrence, 0 when none applies.
    count: how many occurrences, 0 when none applies.
    """

    code: str
    level: str
    message: str
    line: int
    count: int


@dataclass(frozen=True)
class SegmentReport:
    """One segment as the check sees it, in the order its motion file is written."""

    name: str
    file_name: str
    rows: int
    first_frame: int
    last_frame: int


@dataclass(frozen=True)
class CaptureCheck:
    """The capture check's report: header entries as written, segments, findings.

    header: "NumFrames", "DataFrameRate", "EulerRotationOrder", "RotationUnits",
    "CalibrationUnits", "ScaleFactor", each None when the capture does not give it.
    """

    header: Dict[str, Union[int, float, str, None]]
    frame_base: int
    segments: List[SegmentReport]
    findings: List[Finding]

    @property
    def warnings(self) -> List[Finding]:
        return [f for f in self.findings if f.level == "warning"]

    @property
    def notes(self) -> List[Finding]:
        return [f for f in self.findings if f.level == "note"]


def _check_from(fields) -> CaptureCheck:
    return CaptureCheck(
        header=fields["header"],
        frame_base=fields["frame_base"],
        segments=[SegmentReport(*s) for s in fields["segments"]],
        findings=[Finding(*f) for f in fields["findings"]],
    )


@dataclass(frozen=True)
class Capture:
    """An HTR capture as the converter reads it.

    translation, rotation: float32 (frame_count, segments, 3), frame i being key i
    (frame number frame_base + i); a frame that no row gives is zero, and a later
    row for a frame overwrites the earlier one, as in the converter.
    segments: the names of the matched segment sections, in the arrays' order.
    base_position_names: every name of [BasePosition], in file order.
    rotation_order, rotation_units: the header's EulerRotationOrder ("ZYX" ...)
    and RotationUnits ("degrees" or "radians") as the converter takes them,
    defaults where it names none.
    check: the capture check's report (warnings and notes with their codes).
    """

    path: str
    translation: np.ndarray
    rotation: np.ndarray
    segments: List[str]
    base_position_names: List[str]
    frame_count: int
    frame_base: int
    rotation_order: str
    rotation_units: str
    check: CaptureCheck

    def hpb(self) -> np.ndarray:
        """Heading, pitch and bank (frame_count, segments, 3) of the motion files, in radians."""
        return capture_hpb(self.rotation, self.rotation_order, self.rotation_units)


@dataclass(frozen=True)
class ConvertResult:
    """The motion files a conversion wrote: full paths, in the order of their sections."""

    created: List[str]
    replaced: List[str]


class ConvertError(OSError):
    """Some motion files of a conversion could not be written.

    The others were written (as the module does); `created` and `replaced` list
    them, `failed` the paths that were not written and `errors` the error number
    (errno) of each, in the same order. An earlier file at a failed path is kept
    as it was.
    """

    def __init__(self, message, created, replaced, failed, errors=None):
        super().__init__(message)
        self.created = created
        self.replaced = replaced
        self.failed = failed
        self.errors = list(errors) if errors is not None else []


def convert(path, out_dir, threads: Optional[int] = None) -> ConvertResult:
    """Converts an HTR capture into one motion file per segment in `out_dir`.

    The module's own pipeline, so the files are byte for byte those that
    pellmora-host writes for the same capture and folder. `threads` is the
    number of threads the segments are spread over (None: as the module
    decides). Raises OSError when the capture cannot be read or `out_dir` is not
    a folder, ValueError (nothing written) when the file is not a capture the
    converter converts, ConvertError when some files could not be written.
    """
    done = _pellmora._convert(path, out_dir, threads)
    if done["failed"]:
        failed = done["failed"]
        errors = done["errors"]
        raise ConvertError(
            f"{path}: {len(failed)} motion file(s) could not be written: "
            + ", ".join(f"{name} ({os.strerror(error)})" for name, error in zip(failed, errors)),
            done["created"],
            done["replaced"],
            failed,
            errors,
        )
    return ConvertResult(created=done["created"], replaced=done["replaced"])


def read_capture(path) -> Capture:
    """Reads an HTR capture the way the converter does.

    Raises OSError (FileNotFoundError, IsADirectoryError, PermissionError...) when
    the file cannot be read, ValueError with the check's reason and code when it
    is not a capture the converter would convert ("not-htr", "too-many-frames").
    Every other finding is in the result's `check`.
    """
    fields = _pellmora._read_capture(path)
    fields["check"] = _check_from(fields["check"])
    return Capture(path=str(path), **fields)


__all__ = sorted(
    [name for name in dir(_pellmora) if not name.startswith("_")] + [
        "Capture", "CaptureCheck", "ConvertError", "ConvertResult", "Finding", "SegmentReport",
        "convert", "read_capture",
    ]
)
