"""Pellmora's captures, motion files and rotations as NumPy arrays."""

import os
from dataclasses import dataclass
from typing import (
    Any, Dict, Final, List, Mapping, Optional, Sequence, Tuple, Union, overload,
)

import numpy as np
import numpy.typing as npt

_Floats = npt.ArrayLike
_F32 = npt.NDArray[np.float32]
_I32 = npt.NDArray[np.int32]
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Order = Union[int, str]  # a RotationOrder is a str

__version__: Final[str]

# Euler order codes: the axis sequence and whether the axes are static or rotating.
EULER_XYZ_STATIC: Final[int]
EULER_ZYX_ROTATING: Final[int]
EULER_XYX_STATIC: Final[int]
EULER_XYX_ROTATING: Final[int]
EULER_XZY_STATIC: Final[int]
EULER_YZX_ROTATING: Final[int]
EULER_XZX_STATIC: Final[int]
EULER_XZX_ROTATING: Final[int]
EULER_YZX_STATIC: Final[int]
EULER_XZY_ROTATING: Final[int]
EULER_YZY_STATIC: Final[int]
EULER_YZY_ROTATING: Final[int]
EULER_YXZ_STATIC: Final[int]
EULER_ZXY_ROTATING: Final[int]
EULER_YXY_STATIC: Final[int]
EULER_YXY_ROTATING: Final[int]
EULER_ZXY_STATIC: Final[int]
EULER_YXZ_ROTATING: Final[int]
EULER_ZXZ_STATIC: Final[int]
EULER_ZXZ_ROTATING: Final[int]
EULER_ZYX_STATIC: Final[int]
EULER_XYZ_ROTATING: Final[int]
EULER_ZYZ_STATIC: Final[int]
EULER_ZYZ_ROTATING: Final[int]
DEG_TO_RAD: Final[float]
KEY_RATE: Final[float]
DEFAULT_MAX_BYTES: Final[int]
DEFAULT_MAX_CAPTURE: Final[int]
RAD_TO_DEG: Final[float]

# The nine channels of a motion file, in file order.
CHANNEL_NAMES: Final[Tuple[str, ...]]

SHAPE_TCB: Final[int]
SHAPE_HERM: Final[int]
SHAPE_BEZI: Final[int]
SHAPE_LINE: Final[int]
SHAPE_STEP: Final[int]
SHAPE_BEZ2: Final[int]
BEHAVIOR_ZERO: Final[int]
BEHAVIOR_CONSTANT: Final[int]
BEHAVIOR_REPEAT: Final[int]
BEHAVIOR_OSCILLATE: Final[int]
BEHAVIOR_OFFSET_REPEAT: Final[int]
BEHAVIOR_LINEAR: Final[int]

class RotationOrder(str):
    """A capture's EulerRotationOrder "ABC": R_A(a) R_B(b) R_C(c); the package's Euler
    functions take it with angles in the capture's columns X, Y, Z."""

    @property
    def scipy(self) -> str:
        """scipy's from_euler spelling: the same letters, intrinsic (upper case)."""
    @property
    def axes(self) -> Tuple[int, ...]:
        """The column of each letter's angle: from_euler(order.scipy, angles[..., order.axes])."""

def euler_order(order: _Order) -> int:
    """The code 0..23 of an order: a code, or scipy-style 'XYZ' (intrinsic) / 'xyz' (extrinsic)."""

def euler_to_quat(angles: _Floats, order: _Order) -> _F32:
    """Quaternions (..., 4) (x, y, z, w) of Euler angles (..., 3) in radians; eulerToQuat.

    order: a code 0..23 or scipy-style 'XYZ' (rotating/intrinsic), 'xyz' (static/extrinsic).
    """

def euler_to_matrix(angles: _Floats, order: _Order) -> _F32:
    """Rotation matrices (..., 4, 4), column vectors, of Euler angles (..., 3); eulerToMatrix."""

def euler_from_matrix(matrices: _Floats, order: _Order) -> _F32:
    """Euler angles (..., 3) in `order` of matrices (..., 4, 4) or (..., 3, 3); eulerFromMatrix."""

def euler_from_quat(quats: _Floats, order: _Order) -> _F32:
    """Euler angles (..., 3) in `order` of quaternions (..., 4); eulerFromQuat per row."""

def capture_hpb(rotation: _Floats, order: str = "ZYX", units: str = "degrees") -> _F32:
    """Heading, pitch, bank (..., 3) in radians of rotations (..., 3), by the converter's chain.

    order is the capture's EulerRotationOrder (XYZ ... ZYX), units 'degrees' or 'radians'.
    """

def motion_hpb_to_matrix(hpb: _Floats) -> _F32:
    """Rotation matrices (..., 4, 4), column vectors, of a motion file's heading, pitch, bank."""

def quat_normalize(quats: _Floats) -> _F32:
    """Unit quaternions (..., 4); the zero quaternion gives (0, 0, 0, 1)."""

def quat_inverse(quats: _Floats) -> _F32:
    """Inverses (-x, -y, -z, w) / |q|^2 of quaternions (..., 4)."""

def quat_multiply(a: _Floats, b: _Floats) -> _F32:
    """Hamilton products a * b (..., 4): b applied first; either may be a single quaternion."""

def quat_to_mat3(quats: _Floats) -> _F32:
    """Rotation matrices (..., 3, 3), column vectors, of quaternions (..., 4)."""

def mat3_to_quat(matrices: _Floats) -> _F32:
    """Quaternions (..., 4) of rotation matrices (..., 3, 3), column vectors."""

def axis_angle_to_quat(angle: _Floats, axis: _Floats) -> _F32:
    """Quaternions (..., 4) of turns by angle (...) radians about axis (..., 3)."""

def quat_to_axis_angle(quats: _Floats, axis: Optional[_Floats] = None) -> Tuple[_F32, _F32]:
    """Angles (...) in [0, 2 pi] and axes (..., 3); too small a turn keeps the given `axis`."""

def quat_angle_between(
    a: _Floats, b: _Floats, axis: Optional[_Floats] = None
) -> Tuple[_F32, _F32]:
    """Angles (...) in [0, 2 pi] and axes (..., 3) of the rotations taking a to b."""

class Channel:
    """One keyed channel (an envelope): key arrays and behaviours."""

    def __init__(
        self,
        times: _Floats,
        values: _Floats,
        shapes: Optional[npt.ArrayLike] = None,
        parameters: Optional[_Floats] = None,
        pre_behavior: int = ...,
        post_behavior: int = ...,
        *,
        any_codes: bool = False,
    ) -> None:
        """A channel from key arrays; times must be non-decreasing.

        parameters: (keys, 7): tension, continuity, bias, param[0..3]. Shape and
        behaviour codes outside SHAPE_* / BEHAVIOR_* raise ValueError unless any_codes.
        """
    @property
    def times(self) -> _F32:
        """Key times, float32 (keys,)."""
    @property
    def values(self) -> _F32:
        """Key values, float32 (keys,)."""
    @property
    def shapes(self) -> _I32:
        """Key shape codes (SHAPE_*), int32 (keys,)."""
    @property
    def parameters(self) -> _F32:
        """Key parameters, float32 (keys, 7): tension, continuity, bias, param[0..3]."""
    @property
    def pre_behavior(self) -> int:
        """Behaviour before the first key (BEHAVIOR_*)."""
    @property
    def post_behavior(self) -> int:
        """Behaviour after the last key (BEHAVIOR_*)."""
    def __len__(self) -> int: ...

class Motion(Sequence[Channel]):
    """The nine channels of a motion file, by index (0 to 8) or by name (CHANNEL_NAMES)."""

    def __init__(self, channels: Sequence[Channel]) -> None: ...
    @overload
    def __getitem__(self, key: Union[int, str]) -> Channel: ...
    @overload
    def __getitem__(self, key: slice) -> Tuple[Channel, ...]: ...
    def __len__(self) -> int: ...
    @property
    def names(self) -> Tuple[str, ...]: ...
    def items(self) -> List[Tuple[str, Channel]]: ...

def read_motion(path: _Path) -> Motion:
    """The nine channels of a motion file; OSError if unreadable, ValueError if malformed."""

def write_motion(
    path: _Path, channels: Union[Motion, Sequence[Channel], Mapping[str, Channel]]
) -> None:
    """Writes nine channels in a motion file's form with the library's writer."""

def evaluate(channel: Channel, times: _Floats) -> _F32:
    """Values of `channel` at `times` (any shape), float32; evaluateEnvelope per element."""

@dataclass(frozen=True)
class Finding:
    """One thing the capture check found: a stable code, "warning" or "note", a one-line message."""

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
    """The capture check's report: header entries as written, segments, findings."""

    header: Dict[str, Union[int, float, str, None]]
    frame_base: int
    segments: List[SegmentReport]
    findings: List[Finding]
    @property
    def warnings(self) -> List[Finding]: ...
    @property
    def notes(self) -> List[Finding]: ...

class CaptureError(ValueError):
    """A capture the converter does not convert; code is the check's code, or None."""

    code: Optional[str]
    def __init__(self, message: str, code: Optional[str] = None) -> None: ...

class CaptureWarning(UserWarning):
    """A finding of level warning of a capture read, with its code."""

    code: str
    finding: Finding
    def __init__(self, finding: Finding) -> None: ...

@dataclass(frozen=True, eq=False)
class Capture:
    """An HTR or BVH capture as the converter reads it."""

    path: Any
    """The capture's path as it was given (a pathlib path, str or bytes)."""
    translation: _F32
    """float32 (frame_count, segments, 3): translation X, Y, Z of key i (frame frame_base + i)."""
    rotation: _F32
    """float32 (frame_count, segments, 3): rotation X, Y, Z as the capture gives them."""
    segments: List[str]
    """Names in the arrays' order: the matched sections, then the hierarchy's segments without one."""
    base_position_names: List[str]
    frame_count: int
    frame_base: int
    rotation_order: RotationOrder
    """The header's EulerRotationOrder: "XYZ", "XZY", "YXZ", "YZX", "ZXY" or "ZYX"."""
    rotation_units: str
    """"degrees" or "radians"."""
    check: CaptureCheck
    """The capture check's report."""
    parents: Optional[_I32]
    """int32 (segments,): each segment's parent in `segments`, -1 for a root."""
    base_translation: Optional[_F32]
    """float32 (segments, 3): [BasePosition] translation as written."""
    base_rotation: Optional[_F32]
    """float32 (segments, 3): [BasePosition] rotation as written."""
    bone_length: Optional[_F32]
    """float32 (segments,): [BasePosition] bone length."""
    frame_rate: Optional[float]
    """DataFrameRate when positive, else None."""
    times: npt.NDArray[np.float64]
    """Seconds of each frame: i / frame_rate, or i / KEY_RATE."""
    skeleton_error: Optional[str] = None
    """Why the skeleton could not be read, or None."""
    take: int = 1
    """The take the arrays hold, 1-based."""
    takes: int = 1
    """How many takes the capture holds."""
    rotation_orders: List[RotationOrder] = ...
    """Each segment's rotation order (a BVH joint's own; rotation_order's for HTR)."""
    has_section: npt.NDArray[np.bool_] = ...
    """bool (segments,): whether each segment has a section of its own (else its rows are zeros)."""
    _skeleton: Any = None
    def hpb(self) -> _F32:
        """Heading, pitch and bank (frame_count, segments, 3) of the motion files, in radians."""
    def world_positions(
        self, composition: str = "summed", rows: str = "relative"
    ) -> npt.NDArray[np.float64]:
        """Joint positions (frame_count, segments, 3) in file units, by the library's composition."""
    def to_dataframe(self, world: bool = False, rows: str = "relative") -> Any:
        """A pandas DataFrame, rows frames from 0, a time column, columns (segment, axis); needs pandas."""

def read_capture(
    path: _Path,
    *,
    max_bytes: Optional[int] = ...,
    take: Optional[int] = None,
    max_capture: int = ...,
) -> Capture:
    """Reads a capture as the converter does; OSError if unreadable, CaptureError if not a capture."""

@dataclass(frozen=True)
class ConvertResult:
    """The motion files a conversion wrote: full paths, in the order of their sections."""

    created: List[Any]
    replaced: List[Any]

class ConvertError(OSError):
    """Some motion files could not be written; the others were."""

    created: List[Any]
    replaced: List[Any]
    failed: List[Any]
    errors: List[int]
    def __init__(
        self,
        message: str,
        created: List[Any],
        replaced: List[Any],
        failed: List[Any],
        errors: Optional[Sequence[int]] = None,
    ) -> None: ...

def convert(
    path: Union[_Path, Capture],
    out_dir: _Path,
    threads: Optional[int] = None,
    *,
    key_rate: Union[str, float] = 25,
    unwrap: bool = False,
    units: Union[str, float] = "capture",
    with_base: bool = False,
    take: Optional[int] = None,
    fill_gaps: bool = False,
    resample: Optional[float] = None,
    rows: str = "relative",
    up: str = "capture",
    reduce: Union[None, bool, str, float] = None,
) -> ConvertResult:
    """Converts a capture into one motion file per segment in out_dir, as the module does."""

@dataclass(frozen=True)
class VerifyFault:
    """Where a failing proof's error starts: one key of one motion file."""

    segment: str
    take: int
    file: str
    channel: int
    key: int
    frame: int

@dataclass(frozen=True)
class VerifyResult:
    """The proof of a conversion: each joint's distance against the bound its files' text allows."""

    error: Optional[str]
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
    fault: Optional[VerifyFault]
    hint: Optional[str]

def verify(
    capture: Union[_Path, Capture],
    motion_dir: _Path,
    *,
    key_rate: Union[str, float] = 25,
    unwrap: bool = False,
    units: Union[str, float] = "capture",
    with_base: bool = False,
    take: Optional[int] = None,
    fill_gaps: bool = False,
    resample: Optional[float] = None,
    rows: str = "relative",
    up: str = "capture",
    reduce: Union[None, bool, str, float] = None,
    tolerance_mm: float = 0.0,
) -> VerifyResult:
    """Proves a conversion: the motion files read back against the capture's composition."""
