"""The Python half of the package: captures, conversion and motion files.

Names here without a leading underscore are re-exported by pellmora; the
rest are the package's own.
"""

import operator as _operator
import os as _os
import pathlib as _pathlib
import warnings as _warnings
from collections.abc import Mapping as _Mapping
from collections.abc import Sequence as _Sequence
from dataclasses import dataclass as _dataclass
from dataclasses import field as _field
from typing import Any as _Any
from typing import Dict as _Dict
from typing import List as _List
from typing import Optional as _Optional
from typing import Union as _Union

import numpy as _np

from . import _pellmora

__all__ = [
    "Capture", "CaptureCheck", "CaptureError", "CaptureWarning", "ConvertError", "ConvertResult",
    "DEFAULT_MAX_BYTES", "DEFAULT_MAX_CAPTURE", "Finding", "Motion", "RotationOrder",
    "SegmentReport", "VerifyFault", "VerifyResult", "convert", "euler_from_matrix",
    "euler_from_quat", "euler_to_matrix", "euler_to_quat", "read_capture", "read_motion",
    "verify", "write_motion",
]

# read_capture refuses a capture whose arrays would take more than this by
# default: 1 GiB (for example 250,000 frames of 179 segments); a 3000-frame
# capture of 200 segments takes 14.4 MB.
DEFAULT_MAX_BYTES = 1 << 30

# read_capture reads a capture that is no regular file (a FIFO, a pipe, a
# device) up to its first NUL and no further than this many bytes by default,
# as pellmora-host's --max-capture: 4 GiB.
DEFAULT_MAX_CAPTURE = _pellmora._MAX_STREAM_CAPTURE


def _fs_path(path, what):
    """`path` (str, bytes or os.PathLike) as bytes in the file-system encoding."""
    try:
        encoded = _os.fsencode(path)
    except TypeError:
        raise TypeError(
            f"{what}: expected str, bytes or os.PathLike, got {type(path).__name__}"
        ) from None
    if b"\0" in encoded:
        raise ValueError(f"{what}: embedded null byte")  # as os.open says it
    return encoded


def _as_given(given, path):
    """`path` (str, as the extension gives it) in the type `given` was: a
    pathlib path for a pathlib path, bytes for bytes, else str."""
    if isinstance(given, _pathlib.PurePath):
        return type(given)(path)
    if isinstance(given, bytes):
        return _os.fsencode(path)
    return path


def _capture_source(capture, what):
    """The file of `capture`: a Capture's path, or the path given."""
    if isinstance(capture, Capture):
        capture = capture.path
    return _fs_path(capture, what)


class CaptureError(ValueError):
    """A capture the converter does not convert, or an option that does not fit it.

    code: the capture check's code of the reason ("not-htr", "too-many-frames"),
    or None when no finding of the check names it.
    """

    def __init__(self, message, code=None):
        super().__init__(message)
        self.code = code


def _coded(error):
    """A ValueError of the extension as a CaptureError with the check's code it carries."""
    return CaptureError(str(error), getattr(error, "code", None))


class CaptureWarning(UserWarning):
    """A finding of level warning of a capture read (warnings.warn, so a notebook
    shows it): a truncated capture, missing data, a segment without its section...

    code: the finding's code ("truncated", "missing-data", ...); finding: the Finding.
    Silence them with warnings.simplefilter("ignore", pellmora.CaptureWarning), or
    turn them into errors with "error".
    """

    def __init__(self, finding):
        super().__init__(f"{finding.message} [{finding.code}]")
        self.code = finding.code
        self.finding = finding


class RotationOrder(str):
    """A capture's EulerRotationOrder ("XYZ", "XZY", "YXZ", "YZX", "ZXY" or "ZYX").

    Equal to the header's text. An order "ABC" is the rotation R_A(a) R_B(b)
    R_C(c) for column vectors (C turns first, about the parent's fixed axes) of
    the angles a, b, c of those axes, which the capture gives in the columns
    Rx, Ry, Rz. The package's euler_to_quat, euler_to_matrix, euler_from_quat
    and euler_from_matrix take it as it is, with angles (radians) in those
    columns: euler_to_matrix(np.radians(capture.rotation), capture.rotation_order).
    In scipy's spelling it is the intrinsic order of the same letters, the angles
    in the letters' order: Rotation.from_euler(order.scipy, angles[..., order.axes]).
    """

    @property
    def scipy(self) -> str:
        """The order as scipy.spatial.transform.Rotation.from_euler spells it: the same
        letters, upper case (rotating axes)."""
        return str.upper(self)

    @property
    def axes(self):
        """The column of each letter's angle (0 for X, 1 for Y, 2 for Z), in the letters' order."""
        return tuple("XYZ".index(letter) for letter in str.upper(self))


def _order_and_axes(order):
    if isinstance(order, RotationOrder):
        return order.scipy, list(order.axes)
    return order, None


def euler_to_quat(angles, order):
    """Quaternions (x, y, z, w) of Euler angles; see pellmora._pellmora.euler_to_quat.

    order: a code 0..23, a scipy-style string ('XYZ' intrinsic, 'xyz' extrinsic,
    the angles in the letters' order), or a Capture's rotation_order (the angles
    then in the capture's columns X, Y, Z).
    """
    code, axes = _order_and_axes(order)
    if axes is not None:
        angles = _np.asarray(angles, dtype=_np.float32)[..., axes]
    return _pellmora.euler_to_quat(angles, code)


def euler_to_matrix(angles, order):
    """4x4 rotation matrices (p' = M @ p) of Euler angles; order as for euler_to_quat."""
    code, axes = _order_and_axes(order)
    if axes is not None:
        angles = _np.asarray(angles, dtype=_np.float32)[..., axes]
    return _pellmora.euler_to_matrix(angles, code)


def _angles_back(angles, axes):
    if axes is None:
        return angles
    out = _np.empty_like(angles)
    out[..., axes] = angles
    return out


def euler_from_matrix(matrices, order):
    """Euler angles (radians) of rotation matrices; order as for euler_to_quat (a
    Capture's rotation_order gives them in the capture's columns X, Y, Z)."""
    code, axes = _order_and_axes(order)
    return _angles_back(_pellmora.euler_from_matrix(matrices, code), axes)


def euler_from_quat(quats, order):
    """Euler angles (radians) of quaternions (x, y, z, w); order as for euler_from_matrix."""
    code, axes = _order_and_axes(order)
    return _angles_back(_pellmora.euler_from_quat(quats, code), axes)


def _whole_number(value, what):
    """`value` as an int, or TypeError naming the argument."""
    if isinstance(value, bool):
        raise TypeError(f"{what}: expected an int, got bool")
    try:
        return _operator.index(value)
    except TypeError:
        raise TypeError(f"{what}: expected an int, got {type(value).__name__}") from None


@_dataclass(frozen=True)
class Finding:
    """One thing the capture check found.

    code: stable, one of the warnings "not-htr", "no-frame-count", "too-many-frames",
    "undeclared-section", "missing-section", "repeated-section", "duplicate-name",
    "short-row", "frame-gap", "rows-beyond-frame-count", "skipped-rows",
    "missing-data", "file-name-clash", "truncated", "unknown-entry" or the notes
    "takes", "long-row", "header-disagrees", "key-rate", "units", "base-position",
    "angle-flips"; a BVH capture's own start "bvh-" ("bvh-frame-values" ...).
    level: "warning" (the capture will not convert as its author meant) or "note".
    line: 1-based line of the first occurrence, 0 when none applies.
    count: how many occurrences, 0 when none applies.
    """

    code: str
    level: str
    message: str
    line: int
    count: int


@_dataclass(frozen=True)
class SegmentReport:
    """One segment as the check sees it, in the order its motion file is written."""

    name: str
    file_name: str
    rows: int
    first_frame: int
    last_frame: int


@_dataclass(frozen=True)
class CaptureCheck:
    """The capture check's report: header entries as written, segments, findings.

    header: "NumFrames", "DataFrameRate", "EulerRotationOrder", "RotationUnits",
    "CalibrationUnits", "ScaleFactor", each None when the capture does not give it.
    """

    header: _Dict[str, _Union[int, float, str, None]]
    frame_base: int
    segments: _List[SegmentReport]
    findings: _List[Finding]

    @property
    def warnings(self) -> _List[Finding]:
        return [f for f in self.findings if f.level == "warning"]

    @property
    def notes(self) -> _List[Finding]:
        return [f for f in self.findings if f.level == "note"]


def _check_from(fields) -> CaptureCheck:
    return CaptureCheck(
        header=fields["header"],
        frame_base=fields["frame_base"],
        segments=[SegmentReport(**s) for s in fields["segments"]],
        findings=[Finding(**f) for f in fields["findings"]],
    )


_COMPOSITIONS = {"summed": 0, "base-then-frame": 1}
_ROWS = {"relative": 0, "whole": 1}
_DATAFRAME_AXES = ["Tx", "Ty", "Tz", "Rx", "Ry", "Rz"]


@_dataclass(frozen=True, eq=False)
class Capture:
    """An HTR or BVH capture as the converter reads it, with its skeleton.

    Compared by identity and hashable (two reads of one file are two captures).

    translation, rotation: float32 (frame_count, segments, 3), frame i being key i
    (frame number frame_base + i); a frame that no row gives is zero, and a later
    row for a frame overwrites the earlier one, as in the converter.
    segments: the names of the segments, in the arrays' order: the matched
    segment sections, then the hierarchy's segments without a section of their
    own, in [SegmentNames&Hierarchy] order (their rows all zeros: their base
    pose only, as the converter composes them).
    has_section: bool (segments,), which segments have a section of their own.
    Names that are not UTF-8 keep their bytes as surrogate escapes
    (os.fsencode-style: name.encode('utf-8', 'surrogateescape') gives them back).
    path: the capture's path, in the type it was given as (a pathlib path, str
    or bytes).
    base_position_names: every name of [BasePosition], in file order.
    rotation_order, rotation_units: the header's EulerRotationOrder ("ZYX" ...)
    and RotationUnits ("degrees" or "radians") as the converter takes them,
    defaults where it names none. rotation_order is a RotationOrder, which the
    package's Euler functions take as it is and which says its scipy spelling.
    rotation_orders: each segment's rotation order ("ZYX" ...), in the arrays'
    order: a BVH joint's own (its rotation channels as listed: "Zrotation
    Xrotation Yrotation" is "ZXY"), rotation_order's for every segment of an HTR
    capture.
    check: the capture check's report (warnings and notes with their codes).
    parents: int32 (segments,), the index in `segments` of each segment's
    parent in [SegmentNames&Hierarchy], -1 for a root. `segments`, `parents`,
    the arrays and world_positions() are one list.
    base_translation, base_rotation: float32 (segments, 3), the [BasePosition]
    rows as written (file units; the capture's rotation order and units).
    bone_length: float32 (segments,), the last column of [BasePosition].
    parents, base_translation, base_rotation and bone_length are None when the
    hierarchy or base position cannot be read; skeleton_error then says why.
    frame_rate: the header's DataFrameRate when it is a positive number, else None.
    times: float64 (frame_count,), seconds of each frame: i / frame_rate, or
    i / KEY_RATE (the motion files' 25 keys per second) without a frame rate.
    take, takes: the take the arrays hold (1-based) and how many the capture
    holds (a section of a segment restarting its frames starts a new take).
    """

    path: _Any
    translation: _np.ndarray
    rotation: _np.ndarray
    segments: _List[str]
    base_position_names: _List[str]
    frame_count: int
    frame_base: int
    rotation_order: "RotationOrder"
    rotation_units: str
    check: CaptureCheck
    parents: _Optional[_np.ndarray]
    base_translation: _Optional[_np.ndarray]
    base_rotation: _Optional[_np.ndarray]
    bone_length: _Optional[_np.ndarray]
    frame_rate: _Optional[float]
    times: _np.ndarray
    skeleton_error: _Optional[str] = None
    take: int = 1
    takes: int = 1
    rotation_orders: _List[str] = _field(default_factory=list)
    has_section: _np.ndarray = _field(default_factory=lambda: _np.zeros(0, dtype=bool))
    _skeleton: _Any = _field(default=None, repr=False)

    def __repr__(self) -> str:
        takes = f", take {self.take} of {self.takes}" if self.takes > 1 else ""
        return (
            f"<pellmora.Capture {_os.fsdecode(self.path)!r}: {self.frame_count} frames x "
            f"{len(self.segments)} segments{takes}, {len(self.check.warnings)} warnings>"
        )

    def hpb(self) -> _np.ndarray:
        """Heading, pitch and bank (frame_count, segments, 3) of the motion files, in radians."""
        orders = self.rotation_orders or [self.rotation_order] * len(self.segments)
        if all(order == self.rotation_order for order in orders):
            return _pellmora.capture_hpb(self.rotation, self.rotation_order, self.rotation_units)
        out = _np.empty(self.rotation.shape, dtype=_np.float32)
        for u, order in enumerate(orders):
            out[:, u] = _pellmora.capture_hpb(self.rotation[:, u], order, self.rotation_units)
        return out

    def world_positions(self, composition: str = "summed", rows: str = "relative") -> _np.ndarray:
        """Joint positions, float64 (frame_count, segments, 3), in the file's units.

        Composed by the library (pellmora/pose): a segment's transform relative to
        its parent is T(base translation + frame translation) R(base rotation)
        R(frame rotation), with the rotations in the capture's order and units;
        `composition="base-then-frame"` gives T(base t) R(base r) T(frame t)
        R(frame r) instead, for comparison. A segment without a section of its
        own is posed by its rows like any other (zeros: its base pose). `rows="whole"` reads
        each row as the segment's whole local transform, T(frame translation) R(frame
        rotation), as pellmora-host --rows=whole does: for captures whose rows repeat their
        base pose (the check's rows-hold-pose); a segment without a section keeps its base
        pose, a BVH joint without position channels its OFFSET. Positions are the file's
        translation units; times the header's ScaleFactor they are CalibrationUnits.
        Raises ValueError when the capture's skeleton cannot be read.
        """
        if composition not in _COMPOSITIONS:
            raise ValueError(
                f"composition: expected 'summed' or 'base-then-frame', got {composition!r}"
            )
        reading = _ROWS[_rows_text(rows)]
        if self._skeleton is None:
            raise ValueError(f"{self.path}: no skeleton to pose: {self.skeleton_error}")
        return self._skeleton.world_positions(
            self.translation, self.rotation, _COMPOSITIONS[composition], reading
        )

    def to_dataframe(self, world: bool = False, rows: str = "relative"):
        """The frames as a pandas DataFrame, one row per frame.

        The index "frame" counts the arrays' frames from 0 (frame i is frame
        number frame_base + i, at times[i]); the column ("time", "") holds times.
        The other columns are a MultiIndex (segment, axis): the axes "Tx", "Ty",
        "Tz", "Rx", "Ry", "Rz" as the file gives them, or with world=True the
        joint positions of world_positions(rows=rows) as "X", "Y", "Z". Needs pandas
        (ImportError without it; pandas is not a dependency of the package).
        """
        try:
            import pandas
        except ImportError as error:
            raise ImportError(
                "Capture.to_dataframe needs pandas (pip install pandas, or apt install "
                "python3-pandas)"
            ) from error
        frames, segments = self.frame_count, len(self.segments)
        if world:
            values, axes = self.world_positions(rows=rows), ["X", "Y", "Z"]
        else:
            values = _np.concatenate([self.translation, self.rotation], axis=2)
            axes = _DATAFRAME_AXES
        columns = pandas.MultiIndex.from_product([self.segments, axes], names=["segment", "axis"])
        index = pandas.RangeIndex(frames, name="frame")
        table = pandas.DataFrame(
            values.reshape(frames, segments * len(axes)), index=index, columns=columns
        )
        table.insert(0, ("time", ""), self.times)
        return table


@_dataclass(frozen=True)
class ConvertResult:
    """The motion files a conversion wrote: full paths, in the order of their
    sections, in the type out_dir was given as (a pathlib path, str or bytes)."""

    created: _List[_Any]
    replaced: _List[_Any]


class ConvertError(OSError):
    """Some motion files of a conversion could not be written.

    The others were written (as the module does); `created` and `replaced` list
    them, `failed` the paths that were not written and `errors` the error number
    (errno) of each, in the same order; `errno` is theirs when all share one, else
    None. An earlier file at a failed path is kept as it was.
    """

    def __init__(self, message, created, replaced, failed, errors=None):
        super().__init__(message)
        self.created = created
        self.replaced = replaced
        self.failed = failed
        self.errors = list(errors) if errors is not None else []
        # One cause for every file (EIO for a capture changed during the run, ENOSPC for a
        # full disk) is the error's own errno, as an OSError carries it.
        if self.errors and all(e == self.errors[0] for e in self.errors):
            self.errno = self.errors[0]
            self.strerror = _os.strerror(self.errors[0])


def _option_text(value, what, words):
    """A key_rate or units value as the library reads it: one of `words`, or a number."""
    if isinstance(value, str):
        if value in words:
            return value
        raise ValueError(f"{what}: expected {' or '.join(map(repr, words))} or a number, got {value!r}")
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{what}: expected a str or a number, got {type(value).__name__}")
    return repr(float(value))


def _switch(value, what):
    if not isinstance(value, bool):
        raise TypeError(f"{what}: expected a bool, got {type(value).__name__}")
    return value


def _options(key_rate, unwrap, units, with_base):
    return (
        _option_text(key_rate, "key_rate", ("capture",)),
        _switch(unwrap, "unwrap"),
        _option_text(units, "units", ("capture", "metres", "meters")),
        _switch(with_base, "with_base"),
    )


def _rows_text(rows):
    """convert's, verify's and world_positions' rows, checked: "relative" or "whole"."""
    if not isinstance(rows, str):
        raise TypeError(f"rows: expected 'relative' or 'whole', got {type(rows).__name__}")
    if rows not in _ROWS:
        raise ValueError(f"rows: expected 'relative' or 'whole', got {rows!r}")
    return rows


def _up_text(up):
    """convert's and verify's up, checked: "capture" or "y"."""
    if not isinstance(up, str):
        raise TypeError(f"up: expected 'capture' or 'y', got {type(up).__name__}")
    if up not in ("capture", "y", "Y"):
        raise ValueError(f"up: expected 'capture' or 'y', got {up!r}")
    return up


def _resample_text(resample):
    """convert's and verify's resample as the library reads it: "" for None."""
    if isinstance(resample, str):
        raise ValueError(f"resample: expected a number of keys per second, got {resample!r}")
    return "" if resample is None else _option_text(resample, "resample", ())


def _reduce_text(reduce):
    """convert's and verify's reduce as the library reads it: "" for None or False."""
    if reduce is None or reduce is False:
        return ""
    if reduce is True:
        return "default"
    if isinstance(reduce, str):
        return reduce
    if not isinstance(reduce, (int, float)):
        raise TypeError(f"reduce: expected None, a bool, a str or a number, got {type(reduce).__name__}")
    return repr(float(reduce)) + "mm"


def _take_options(take, fill_gaps):
    """convert's and verify's take and fill_gaps, checked."""
    if take is not None:
        take = _whole_number(take, "take")
        if not 1 <= take <= _pellmora._MAX_TAKE:
            raise ValueError(
                f"take: expected None or a take number from 1 to {_pellmora._MAX_TAKE}, "
                f"got {take}"
            )
    if not isinstance(fill_gaps, bool):
        raise TypeError(f"fill_gaps: expected a bool, got {type(fill_gaps).__name__}")
    return take, fill_gaps


def convert(
    path,
    out_dir,
    threads: _Optional[int] = None,
    *,
    key_rate: _Union[str, float] = 25,
    unwrap: bool = False,
    units: _Union[str, float] = "capture",
    with_base: bool = False,
    take: _Optional[int] = None,
    fill_gaps: bool = False,
    resample: _Optional[float] = None,
    rows: str = "relative",
    up: str = "capture",
    reduce: _Union[None, bool, str, float] = None,
) -> ConvertResult:
    """Converts an HTR capture into one motion file per segment in `out_dir`.

    The module's own pipeline, so the files are byte for byte those that
    pellmora-host writes for the same capture, folder and options. `threads` is
    the number of threads the segments are spread over (None: as the module
    decides, else 1 to 64). Paths are str, bytes or os.PathLike.
    The options, as pellmora-host's --key-rate, --unwrap, --units, --with-base:
    key_rate: 25 (default), "capture" (its DataFrameRate, 25 when it has none)
    or keys per second from 0.001 to 100000; key i at i / key_rate.
    unwrap: each key's heading, pitch and bank chosen nearest the previous key's.
    units: "capture" (positions x 0.0001, default), "metres" (by CalibrationUnits
    and ScaleFactor) or a factor up to 1000.
    with_base: each segment's base pose included in its motion.
    A capture of several takes writes every take (take 1 as <segment>.mot,
    take N as <segment>.takeN.mot); `take` (1 up) writes only that one, as
    pellmora-host --take does, and a take the capture lacks raises ValueError.
    `fill_gaps` fills the frames the capture marks missing (values of 9999999)
    from the nearest good frames, as --fill-gaps does.
    `resample` (keys per second, 0.001 to 100000) writes keys at i / resample
    over the take's duration (the capture's frames at its DataFrameRate, 25 when
    it has none), each value taken from the capture at that time, as
    --resample does; not with a key_rate number.
    `rows` ("relative", default, or "whole"), as --rows: "whole" reads each row
    as the segment's whole local transform, so with_base then adds only what the
    rows do not give (nothing for an HTR capture; alone it changes no file).
    `up` ("capture", default, or "y"), as --up: "y" turns a capture that declares
    Z up (GlobalAxisofGravity Z) to Y up, each root's motion rotated -90 degrees
    about X, (x, y, z) to (x, z, -y), outside its whole transform (its base pose
    included, with with_base or without); a Y-up or undeclared capture is
    written as without it, and one declaring X up is refused (CaptureError).
    `reduce` writes the fewest keys that keep every joint within a tolerance of
    the capture at every frame, as --reduce does: True for 0.5 mm and 0.05
    degrees, a tolerance as --reduce=TOL takes it ("1mm,0.1deg", "0.2mm") or a
    number of millimetres; None or False: one key per frame.
    path: a capture's path, or a Capture (read_capture's), whose file is converted.
    Raises TypeError for arguments of the wrong type, ValueError for a thread
    count or option value out of range, OSError when the capture cannot be read
    or `out_dir` is not a folder, CaptureError (a ValueError, nothing written,
    its code the check's) when the file is not a capture the converter converts
    or an option does not fit it (units "metres" with CalibrationUnits it does
    not know), ConvertError when some files could not be written.
    """
    source = _capture_source(path, "path")
    target = _fs_path(out_dir, "out_dir")
    options = _options(key_rate, unwrap, units, with_base)
    if threads is not None:
        threads = _whole_number(threads, "threads")
        if not 1 <= threads <= _pellmora._MAX_THREADS:
            raise ValueError(
                f"threads: expected None or a count from 1 to {_pellmora._MAX_THREADS}, "
                f"got {threads}"
            )
    take, fill_gaps = _take_options(take, fill_gaps)
    rows = _rows_text(rows)
    up = _up_text(up)
    try:
        done = _pellmora._convert(
            source, target, threads, *options, take, fill_gaps, _resample_text(resample), rows, up,
            _reduce_text(reduce),
        )
    except ValueError as error:
        if type(error) is not ValueError:
            raise
        raise _coded(error) from None
    for key in ("created", "replaced", "failed"):
        done[key] = [_as_given(out_dir, p) for p in done[key]]
    if done["failed"]:
        failed = done["failed"]
        errors = done["errors"]
        raise ConvertError(
            f"{_os.fsdecode(source)}: {len(failed)} motion file(s) could not be written: "
            + ", ".join(f"{name} ({_os.strerror(error)})" for name, error in zip(failed, errors)),
            done["created"],
            done["replaced"],
            failed,
            errors,
        )
    return ConvertResult(created=done["created"], replaced=done["replaced"])


@_dataclass(frozen=True)
class VerifyFault:
    """Where a failing proof's error starts: one key of one motion file.

    segment and take: the segment whose own transform is off, in that take;
    file: its motion file; channel: 0-2 position X, Y, Z, 3-5 heading, pitch,
    bank; key: the 0-based key of that channel; frame: the capture's frame
    number it stands for.
    """

    segment: str
    take: int
    file: str
    channel: int
    key: int
    frame: int


@_dataclass(frozen=True)
class VerifyResult:
    """The proof of a conversion (see verify).

    error: why the comparison could not run (None when it ran).
    passed: it ran and every joint is within its bound plus tolerance_mm (plus
    reduce_tolerance_mm, the joint tolerance of a reduced conversion; else 0).
    options: the conversion options it proved against, as verify's keywords.
    Each joint's bound is the largest distance the motion files' text can
    cause there: half a unit of the last written place (and of the float read)
    on each position channel of the joint and its ancestors, and on each angle
    times the lever arm from that ancestor to the joint.
    max_distance: the largest joint distance in the capture's file units, and
    max_distance_mm the same in millimetres (by CalibrationUnits x ScaleFactor;
    mm assumed when units_known is False), at distance_joint and the capture's
    frame number distance_frame, where the bound is max_distance_bound_mm.
    max_bound_mm: the largest bound of any joint. worst_ratio: the largest
    distance over what it may be (its bound plus the tolerance), at worst_joint
    and worst_frame, with worst_distance_mm and worst_bound_mm there; at most 1
    passes. max_rotation_degrees: the largest angle between a segment's world
    rotations, at rotation_joint and rotation_frame. bounded_joints: joints that
    move with a motion file; far_off_joints: those more than 100 times their
    bound. fault: where a failure starts (None when it passed or none was
    found). hint: a sentence when the files may have been made with other
    options (most joints far off), else None.
    A resampled conversion (at_keys True) is proved at its keys: the figures
    above are then at the keys, frames counts the keys compared and the
    *_frame figures are 0-based key numbers. deviation and deviation_mm: the
    largest joint distance at the capture frames up to the last key
    (deviation_frames of them), at deviation_joint and the capture's frame
    number deviation_frame; frames_after_last_key: the frames after it, where
    the files hold its value, with their largest distance after_last_key_mm at
    after_last_key_joint and after_last_key_frame. These are measured, not
    judged; without resampling the deviation is the proof's own figure.
    keys_written and bytes_written: the keys of the six keyed channels and the
    bytes of the motion files; keys_one_key_per_frame and
    bytes_one_key_per_frame: those of the conversion with one key per frame.
    """

    error: _Optional[str]
    passed: bool
    options: dict
    tolerance_mm: float
    reduce_tolerance_mm: float
    segments: int
    frames: int
    max_distance: float
    max_distance_mm: float
    max_distance_bound_mm: float
    units_known: bool
    distance_joint: str
    distance_frame: int
    max_bound_mm: float
    worst_ratio: float
    worst_distance_mm: float
    worst_bound_mm: float
    worst_joint: str
    worst_frame: int
    max_rotation_degrees: float
    rotation_joint: str
    rotation_frame: int
    bounded_joints: int
    far_off_joints: int
    at_keys: bool
    deviation: float
    deviation_mm: float
    deviation_joint: str
    deviation_frame: int
    deviation_frames: int
    frames_after_last_key: int
    after_last_key_mm: float
    after_last_key_joint: str
    after_last_key_frame: int
    keys_written: int
    keys_one_key_per_frame: int
    bytes_written: int
    bytes_one_key_per_frame: int
    fault: _Optional[VerifyFault]
    hint: _Optional[str]


def verify(
    capture,
    motion_dir,
    *,
    key_rate: _Union[str, float] = 25,
    unwrap: bool = False,
    units: _Union[str, float] = "capture",
    with_base: bool = False,
    take: _Optional[int] = None,
    fill_gaps: bool = False,
    resample: _Optional[float] = None,
    rows: str = "relative",
    up: str = "capture",
    reduce: _Union[None, bool, str, float] = None,
    tolerance_mm: float = 0.0,
) -> VerifyResult:
    """Proves the conversion of `capture` into `motion_dir` made with the options given.

    The motion files are read back and evaluated at the time each capture frame
    stands for, each segment's own transform and world position rebuilt per
    frame through the library's pose composition and compared with the
    capture's own, as pellmora-host --verify does. capture: a capture's path or
    a Capture. The options are convert's (take, fill_gaps, resample, rows, up and
    reduce included); tolerance_mm is allowed beyond each joint's bound, and for a
    reduced conversion its tolerance too (reduce_tolerance_mm). It proves the files
    against the library's own conventions (its inverse sign rule and
    composition), not the conventions themselves. Never raises for a proof that
    fails or cannot run: see the result's passed and error. Raises TypeError and
    ValueError for arguments of the wrong type or value.
    """
    source = _capture_source(capture, "capture")
    target = _fs_path(motion_dir, "motion_dir")
    options = _options(key_rate, unwrap, units, with_base)
    take, fill_gaps = _take_options(take, fill_gaps)
    if isinstance(tolerance_mm, bool) or not isinstance(tolerance_mm, (int, float)):
        raise TypeError(f"tolerance_mm: expected a number, got {type(tolerance_mm).__name__}")
    if not tolerance_mm >= 0:
        raise ValueError(f"tolerance_mm: expected a number of at least 0, got {tolerance_mm!r}")
    figures = _pellmora._verify(
        source,
        target,
        *options,
        take,
        fill_gaps,
        _resample_text(resample),
        _rows_text(rows),
        _up_text(up),
        _reduce_text(reduce),
        float(tolerance_mm),
    )
    likely = figures.pop("other_options_likely")
    fault = figures.pop("fault")
    return VerifyResult(
        options={
            "key_rate": key_rate,
            "unwrap": unwrap,
            "units": units,
            "with_base": with_base,
            "take": take,
            "fill_gaps": fill_gaps,
            # resample, rows and up named only when given
            **({"resample": resample} if resample is not None else {}),
            **({"rows": rows} if rows != "relative" else {}),
            **({"up": up} if up != "capture" else {}),
            **({"reduce": reduce} if reduce is not None else {}),
        },
        fault=VerifyFault(**fault) if fault is not None else None,
        hint=(
            f"{figures['far_off_joints']} of {figures['bounded_joints']} joints are more than "
            "100 times their bound: the files may have been made with other options"
            if likely and not figures["passed"]
            else None
        ),
        **figures,
    )


def read_capture(
    path,
    *,
    max_bytes: _Optional[int] = DEFAULT_MAX_BYTES,
    take: _Optional[int] = None,
    max_capture: int = DEFAULT_MAX_CAPTURE,
) -> Capture:
    """Reads an HTR capture the way the converter does, with its skeleton.

    path: str, bytes or os.PathLike (Capture.path is it as os.fsdecode gives it).
    take: which take of a capture of several to read (1 up; None: the first);
    its frames are the arrays, a segment without that take all zeros.
    Capture.takes says how many the capture holds; a take it lacks raises
    ValueError.
    max_bytes: the most the capture's arrays may take (frames x segments x 24
    bytes); a capture announcing more raises ValueError naming the size before
    anything of that size is allocated. None reads any size.
    max_capture: the most bytes read from a capture that is no regular file (a
    FIFO, a pipe, /dev/stdin); one that goes on past it raises ValueError
    naming the limit. A regular file is read whatever its size.
    Raises TypeError for arguments of the wrong type, OSError
    (FileNotFoundError, IsADirectoryError, PermissionError...) when the file
    cannot be read, CaptureError (a ValueError) with the check's reason and its
    code as `code` when it is not a capture the converter would convert
    ("not-htr", "too-many-frames").
    Every other finding is in the result's `check`; each of level warning is also
    given to warnings.warn as a CaptureWarning carrying its code.
    """
    source = _fs_path(path, "path")
    if max_bytes is not None:
        max_bytes = _whole_number(max_bytes, "max_bytes")
        if max_bytes < 0:
            raise ValueError(f"max_bytes: expected None or a size of 0 or more, got {max_bytes}")
        max_bytes = min(max_bytes, (1 << 64) - 1)
    if take is not None:
        take = _whole_number(take, "take")
        if not 1 <= take <= _pellmora._MAX_TAKE:
            raise ValueError(
                f"take: expected None or a take number from 1 to {_pellmora._MAX_TAKE}, "
                f"got {take}"
            )
    max_capture = _whole_number(max_capture, "max_capture")
    if not 1 <= max_capture < (1 << 64):
        raise ValueError(f"max_capture: expected a size of 1 or more bytes, got {max_capture}")
    try:
        fields = _pellmora._read_capture(source, max_bytes, take, max_capture)
    except ValueError as error:
        if type(error) is not ValueError:
            raise
        raise _coded(error) from None
    fields["check"] = _check_from(fields["check"])
    fields["rotation_order"] = RotationOrder(fields["rotation_order"])
    fields["rotation_orders"] = [RotationOrder(order) for order in fields["rotation_orders"]]
    fields["has_section"] = _np.array(fields["has_section"], dtype=bool)
    for finding in fields["check"].warnings:
        _warnings.warn(CaptureWarning(finding), stacklevel=2)
    rate = fields["check"].header["DataFrameRate"]
    frame_rate = float(rate) if rate is not None and 0 < rate < float("inf") else None
    times = _np.arange(fields["frame_count"], dtype=_np.float64) / (
        frame_rate if frame_rate is not None else _pellmora.KEY_RATE
    )
    skeleton = fields.pop("skeleton")
    return Capture(
        path=_as_given(path, _os.fsdecode(source)),
        frame_rate=frame_rate,
        times=times,
        _skeleton=skeleton,
        **fields,
    )


class Motion(_Sequence):
    """The nine channels of a motion file, by index (0 to 8) or by name.

    motion[3] and motion["Rotation.H"] are one channel; the names are
    CHANNEL_NAMES ("Position.X" ... "Scale.Z"). Iterates over the channels in
    file order; motion.names are the names, motion.items() the (name, channel)
    pairs.
    """

    def __init__(self, channels):
        self._channels = tuple(channels)

    def __len__(self):
        return len(self._channels)

    def __getitem__(self, key):
        if isinstance(key, str):
            try:
                return self._channels[_pellmora.CHANNEL_NAMES.index(key)]
            except ValueError:
                raise KeyError(
                    f"{key!r}: a motion file's channels are " + ", ".join(_pellmora.CHANNEL_NAMES)
                ) from None
        return self._channels[key]

    @property
    def names(self):
        return _pellmora.CHANNEL_NAMES[: len(self._channels)]

    def items(self):
        return list(zip(self.names, self._channels))

    def __repr__(self):
        return f"<pellmora.Motion of {len(self)} channels>"


def read_motion(path) -> Motion:
    """The nine channels of a motion file, in file order, by index or by name.

    path: str, bytes or os.PathLike. Raises TypeError for a path of the wrong
    type, OSError when the file cannot be opened, ValueError naming the line when
    it is not a motion file of nine well-formed channels.
    """
    return Motion(_pellmora._read_motion(_fs_path(path, "path")))


def write_motion(path, channels) -> None:
    """Writes nine channels as a motion file, with the library's writer.

    channels: a Motion, a sequence of nine Channels in file order, or a mapping of
    all nine CHANNEL_NAMES to Channels, in the form a motion file holds (the form
    read_motion gives for a converted file): channels 0 to 5 with the same number
    of keys, key i at i / KEY_RATE seconds, channels 6 to 8 a single key of 1 at
    0, every key TCB with zero parameters, behaviours constant. For the keys of
    a converted file the bytes are the converter's. The file takes its name only
    once complete; an earlier file of that name is replaced whole or kept.
    Raises TypeError for arguments of the wrong type, ValueError naming the
    channel that is not in that form, OSError when the file cannot be written.
    """
    target = _fs_path(path, "path")
    if isinstance(channels, _Mapping):
        missing = [n for n in _pellmora.CHANNEL_NAMES if n not in channels]
        if missing:
            raise ValueError("channels: the mapping lacks " + ", ".join(missing))
        channels = [channels[n] for n in _pellmora.CHANNEL_NAMES]
    elif isinstance(channels, (str, bytes)) or not isinstance(channels, _Sequence):
        raise TypeError(
            "channels: expected a Motion, a sequence or a mapping of Channels, got "
            + type(channels).__name__
        )
    channels = list(channels)
    for i, channel in enumerate(channels):
        if not isinstance(channel, _pellmora.Channel):
            raise TypeError(f"channels[{i}]: expected a Channel, got {type(channel).__name__}")
    _pellmora._write_motion(target, channels)
