"""Rotations over arrays against the C++ functions, one record at a time."""

import math

import numpy as np
import pytest

import pellmora
from conftest import SOURCE_DIR, same_bits

ORDERS = range(24)


def special_angles():
    """Rows the conversions treat specially: zeros, signs, gimbal lock, huge, NaN, infinity."""
    half_pi = math.pi / 2
    return np.array(
        [
            [0.0, 0.0, 0.0],
            [-0.0, -0.0, -0.0],
            [0.3, half_pi, -0.2],
            [0.3, -half_pi, -0.2],
            [0.3, 2.0, -0.2],
            [math.pi, math.pi, math.pi],
            [1e6, -1e6, 3e7],
            [1e-42, -1e-42, 0.0],
            [np.nan, 0.5, 0.1],
            [np.inf, 0.0, -np.inf],
        ],
        dtype=np.float32,
    )


@pytest.fixture(scope="module")
def angles():
    rng = np.random.default_rng(18)
    spread = rng.uniform(-2 * math.pi, 2 * math.pi, size=(1500, 3)).astype(np.float32)
    return np.concatenate([special_angles(), spread])


@pytest.fixture(scope="module")
def quats(angles):
    rng = np.random.default_rng(19)
    unit = pellmora.euler_to_quat(angles, pellmora.EULER_XYZ_STATIC)
    loose = rng.normal(size=(500, 4)).astype(np.float32) * 3
    special = np.array(
        [[0, 0, 0, 0], [0, 0, 0, 1], [0, 0, 0, -1], [0, 0, 0, 2], [1, 0, 0, 0], [np.nan, 0, 0, 1]],
        dtype=np.float32,
    )
    return np.concatenate([special, unit, loose])


@pytest.fixture(scope="module")
def matrices(angles):
    rng = np.random.default_rng(20)
    rotations = pellmora.euler_to_matrix(angles, pellmora.EULER_ZXZ_ROTATING)
    loose = rng.uniform(-1.5, 1.5, size=(300, 4, 4)).astype(np.float32)
    return np.concatenate([np.zeros((1, 4, 4), np.float32), rotations, loose])


@pytest.mark.parametrize("order", ORDERS)
def test_euler_conversions_match_the_library_in_every_order(
    order, angles, quats, matrices, reference
):
    same_bits(pellmora.euler_to_quat(angles, order), reference("euler-to-quat", angles, 4, order))
    same_bits(
        pellmora.euler_to_matrix(angles, order),
        reference("euler-to-matrix", angles, 16, order).reshape(-1, 4, 4),
    )
    same_bits(
        pellmora.euler_from_quat(quats, order), reference("euler-from-quat", quats, 3, order)
    )
    expected = reference("euler-from-matrix", matrices.reshape(-1, 16), 3, order)
    same_bits(pellmora.euler_from_matrix(matrices, order), expected)
    # A 3x3 block is read as the upper-left of the 4x4.
    same_bits(pellmora.euler_from_matrix(matrices[:, :3, :3], order), expected)


def test_quaternion_operations_match_the_library(quats, matrices, reference):
    rng = np.random.default_rng(21)
    other = quats[rng.permutation(len(quats))]
    start_axes = rng.normal(size=(len(quats), 3)).astype(np.float32)
    mat3 = np.ascontiguousarray(matrices[:, :3, :3])

    same_bits(pellmora.quat_normalize(quats), reference("quat-normalize", quats, 4))
    same_bits(pellmora.quat_inverse(quats), reference("quat-inverse", quats, 4))
    same_bits(
        pellmora.quat_multiply(quats, other),
        reference("quat-multiply", np.hstack([quats, other]), 4),
    )
    same_bits(
        pellmora.quat_to_mat3(quats), reference("quat-to-mat3", quats, 9).reshape(-1, 3, 3)
    )
    same_bits(pellmora.mat3_to_quat(mat3), reference("mat3-to-quat", mat3.reshape(-1, 9), 4))

    angle = rng.uniform(-7, 7, size=len(quats)).astype(np.float32)
    same_bits(
        pellmora.axis_angle_to_quat(angle, start_axes),
        reference("axis-angle-to-quat", np.hstack([angle[:, None], start_axes]), 4),
    )

    expected = reference("quat-to-axis-angle", np.hstack([quats, start_axes]), 4)
    got_angle, got_axis = pellmora.quat_to_axis_angle(quats, start_axes)
    same_bits(got_angle, expected[:, 0])
    same_bits(got_axis, expected[:, 1:])

    expected = reference("quat-angle-between", np.hstack([quats, other, start_axes]), 4)
    got_angle, got_axis = pellmora.quat_angle_between(quats, other, start_axes)
    same_bits(got_angle, expected[:, 0])
    same_bits(got_axis, expected[:, 1:])


@pytest.mark.parametrize("order", ["XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"])
@pytest.mark.parametrize("units", ["degrees", "radians"])
def test_capture_hpb_is_the_converter_chain(order, units, angles, reference):
    rotation = angles * np.float32(57.29578) if units == "degrees" else angles
    # More rows than the binding hands to the chain at once, and not a multiple of it.
    rotation = np.tile(rotation, (2, 1))
    same_bits(
        pellmora.capture_hpb(rotation, order, units),
        reference("capture-hpb", rotation, 3, order, units),
    )


def test_capture_hpb_takes_order_and_units_in_any_case(angles):
    same_bits(pellmora.capture_hpb(angles, "zyx", "Degrees"), pellmora.capture_hpb(angles))


def test_capture_hpb_of_zero_rotations_gives_heading_and_bank_of_negative_zero():
    same_bits(pellmora.capture_hpb(np.zeros((1, 3))), [[-0.0, -0.0, -0.0]])


def test_motion_hpb_to_matrix_undoes_the_sign_rule_of_capture_hpb():
    rng = np.random.default_rng(7)
    rotation = rng.uniform(-180, 180, (200, 3)).astype(np.float32)
    hpb = pellmora.capture_hpb(rotation, "ZYX", "degrees")
    matrices = pellmora.motion_hpb_to_matrix(hpb)
    # Bit for bit the order-17 record with heading and bank negated back.
    same_bits(matrices, pellmora.euler_to_matrix(hpb * np.float32([-1, 1, -1]), 17))
    # The capture's own rotation (ZYX is the static XYZ record of its angles), within the
    # rounding of the float32 chain through a quaternion and back.
    expected = pellmora.euler_to_matrix(np.radians(rotation.astype(np.float64)), 0)
    np.testing.assert_allclose(matrices, expected, atol=1e-5)
    assert matrices.shape == (200, 4, 4)


def test_known_rotations():
    # The identity in order 17: the arc tangent of the negated +0 entry gives pitch -0.
    same_bits(pellmora.euler_from_quat([0, 0, 0, 1], 17), [0.0, -0.0, 0.0])
    same_bits(pellmora.euler_from_quat([0, 0, 0, 0], 17), [0.0, -0.0, 0.0])
    # Order 17 means R_Y(x) R_X(y) R_Z(z) for column vectors.
    x, y, z = 0.3, 0.5, -0.2
    c, s = math.cos, math.sin
    ry = np.array([[c(x), 0, s(x)], [0, 1, 0], [-s(x), 0, c(x)]])
    rx = np.array([[1, 0, 0], [0, c(y), -s(y)], [0, s(y), c(y)]])
    rz = np.array([[c(z), -s(z), 0], [s(z), c(z), 0], [0, 0, 1]])
    m = pellmora.euler_to_matrix([x, y, z], pellmora.EULER_YXZ_ROTATING)
    np.testing.assert_allclose(m[:3, :3], ry @ rx @ rz, atol=1e-6)
    np.testing.assert_array_equal(m[3], [0, 0, 0, 1])
    np.testing.assert_array_equal(m[:, 3], [0, 0, 0, 1])
    angle, axis = pellmora.quat_to_axis_angle(pellmora.axis_angle_to_quat(math.pi / 2, [0, 1, 0]))
    np.testing.assert_allclose(angle, math.pi / 2, atol=1e-6)
    np.testing.assert_allclose(axis, [0, 1, 0], atol=1e-6)


SHAPE_CASES = [
    # function, argument shape, result shape(s)
    (lambda a: pellmora.euler_to_quat(a, 0), (3,), (4,)),
    (lambda a: pellmora.euler_to_quat(a, 0), (0, 3), (0, 4)),
    (lambda a: pellmora.euler_to_quat(a, 0), (2, 5, 3), (2, 5, 4)),
    (lambda a: pellmora.euler_to_matrix(a, 0), (7, 3), (7, 4, 4)),
    (lambda a: pellmora.euler_from_quat(a, 0), (2, 3, 4), (2, 3, 3)),
    (lambda a: pellmora.euler_from_matrix(a, 0), (6, 4, 4), (6, 3)),
    (lambda a: pellmora.euler_from_matrix(a, 0), (3, 3), (3,)),
    (lambda a: pellmora.capture_hpb(a), (4, 21, 3), (4, 21, 3)),
    (pellmora.quat_normalize, (5, 4), (5, 4)),
    (pellmora.quat_to_mat3, (5, 4), (5, 3, 3)),
    (pellmora.mat3_to_quat, (2, 5, 3, 3), (2, 5, 4)),
    (lambda a: pellmora.quat_to_axis_angle(a)[0], (5, 4), (5,)),
    (lambda a: pellmora.quat_to_axis_angle(a)[1], (5, 4), (5, 3)),
]


@pytest.mark.parametrize("function, shape, result", SHAPE_CASES)
def test_results_are_float32_shaped_like_the_input(function, shape, result):
    out = function(np.ones(shape, dtype=np.float32))
    assert out.dtype == np.float32
    assert out.shape == result


def test_any_dtype_and_layout_gives_the_float32_rows_result(angles):
    expected = pellmora.euler_to_quat(angles, 5)
    same_bits(pellmora.euler_to_quat(angles.astype(np.float64), 5), expected)
    strided = np.zeros((len(angles), 6), dtype=np.float32)
    strided[:, ::2] = angles
    same_bits(pellmora.euler_to_quat(strided[:, ::2], 5), expected)
    same_bits(pellmora.euler_to_quat(np.asfortranarray(angles), 5), expected)
    same_bits(pellmora.euler_to_quat(angles.tolist(), 5), expected)


def test_a_single_quaternion_pairs_with_every_row(quats):
    one = np.array([0.1, 0.2, 0.3, 0.9], dtype=np.float32)
    ones = np.tile(one, (len(quats), 1))
    same_bits(pellmora.quat_multiply(one, quats), pellmora.quat_multiply(ones, quats))
    same_bits(pellmora.quat_multiply(quats, one), pellmora.quat_multiply(quats, ones))


def test_the_axis_of_a_turn_too_small_keeps_the_given_axis():
    identity = np.array([[0, 0, 0, 1], [0, 0, 0, -1]], dtype=np.float32)
    angle, axis = pellmora.quat_to_axis_angle(identity, [0.0, 0.0, 5.0])
    np.testing.assert_array_equal(angle, np.float32([0, 2 * math.pi]))
    np.testing.assert_array_equal(axis, [[0, 0, 5], [0, 0, 5]])
    _, axis = pellmora.quat_to_axis_angle(identity)
    np.testing.assert_array_equal(axis, np.zeros((2, 3)))


ERROR_CASES = [
    (lambda: pellmora.euler_to_quat(np.zeros((2, 4)), 0),
     "angles: expected an array of shape (..., 3)"),
    (lambda: pellmora.euler_to_quat(np.zeros(()), 0), "got ()"),
    (lambda: pellmora.euler_to_quat(np.zeros(3), 24), "order"),
    (lambda: pellmora.euler_to_quat(np.zeros(3), -1), "order"),
    (lambda: pellmora.euler_from_quat(np.zeros((2, 3)), 0), "quats"),
    (lambda: pellmora.euler_from_matrix(np.zeros((2, 4, 3)), 0), "matrices"),
    (lambda: pellmora.quat_to_mat3(np.zeros(5)), "quats"),
    (lambda: pellmora.mat3_to_quat(np.zeros((4, 4))), "matrices"),
    (lambda: pellmora.quat_multiply(np.zeros((2, 4)), np.zeros((3, 4))), "leading shapes differ"),
    (lambda: pellmora.axis_angle_to_quat(np.zeros(2), np.zeros((3, 3))), "leading shapes differ"),
    (lambda: pellmora.quat_to_axis_angle(np.zeros((2, 4)), np.zeros((3, 3))), "axis"),
    (lambda: pellmora.capture_hpb(np.zeros(3), "XYX"), "order: expected one of"),
    (lambda: pellmora.capture_hpb(np.zeros(3), "ZYX", "grads"), "units"),
    (lambda: pellmora.capture_hpb(np.zeros((3, 2))), "rotation"),
]


@pytest.mark.parametrize("call, message", ERROR_CASES)
def test_bad_arguments_raise_value_error_naming_the_cause(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert message in str(raised.value)


def test_the_version_is_the_projects():
    cmake = (SOURCE_DIR / "CMakeLists.txt").read_text()
    assert f"project(Pellmora VERSION {pellmora.__version__} " in cmake


def test_input_arrays_are_left_unchanged(angles):
    before = angles.copy()
    pellmora.euler_to_quat(angles, 17)
    pellmora.capture_hpb(angles)
    same_bits(angles, before)


# scipy's names of the 24 orders: upper case rotating (intrinsic) axes, lower
# case static (extrinsic) axes, the letters in the order the turns apply.
NAMED_ORDERS = {
    "xyz": pellmora.EULER_XYZ_STATIC, "xyx": pellmora.EULER_XYX_STATIC,
    "xzy": pellmora.EULER_XZY_STATIC, "xzx": pellmora.EULER_XZX_STATIC,
    "yzx": pellmora.EULER_YZX_STATIC, "yzy": pellmora.EULER_YZY_STATIC,
    "yxz": pellmora.EULER_YXZ_STATIC, "yxy": pellmora.EULER_YXY_STATIC,
    "zxy": pellmora.EULER_ZXY_STATIC, "zxz": pellmora.EULER_ZXZ_STATIC,
    "zyx": pellmora.EULER_ZYX_STATIC, "zyz": pellmora.EULER_ZYZ_STATIC,
    "ZYX": pellmora.EULER_ZYX_ROTATING, "XYX": pellmora.EULER_XYX_ROTATING,
    "YZX": pellmora.EULER_YZX_ROTATING, "XZX": pellmora.EULER_XZX_ROTATING,
    "XZY": pellmora.EULER_XZY_ROTATING, "YZY": pellmora.EULER_YZY_ROTATING,
    "ZXY": pellmora.EULER_ZXY_ROTATING, "YXY": pellmora.EULER_YXY_ROTATING,
    "YXZ": pellmora.EULER_YXZ_ROTATING, "ZXZ": pellmora.EULER_ZXZ_ROTATING,
    "XYZ": pellmora.EULER_XYZ_ROTATING, "ZYZ": pellmora.EULER_ZYZ_ROTATING,
}


def test_the_named_orders_are_all_24_codes():
    assert sorted(NAMED_ORDERS.values()) == list(range(24))


@pytest.mark.parametrize("name, code", NAMED_ORDERS.items())
def test_an_order_by_name_is_its_packed_code(name, code, angles, quats, matrices):
    assert pellmora.euler_order(name) == code
    same_bits(pellmora.euler_to_quat(angles, name), pellmora.euler_to_quat(angles, code))
    same_bits(pellmora.euler_to_matrix(angles, name), pellmora.euler_to_matrix(angles, code))
    same_bits(pellmora.euler_from_quat(quats, name), pellmora.euler_from_quat(quats, code))
    same_bits(pellmora.euler_from_matrix(matrices, name), pellmora.euler_from_matrix(matrices, code))


def elementary(axis, angle):
    c, s = math.cos(angle), math.sin(angle)
    return {
        "x": np.array([[1, 0, 0], [0, c, -s], [0, s, c]]),
        "y": np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]]),
        "z": np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]]),
    }[axis.lower()]


def scipy_style_matrix(name, a):
    """Intrinsic 'ABC': R_A(a0) R_B(a1) R_C(a2); extrinsic 'abc': R_c(a2) R_b(a1) R_a(a0)."""
    turns = [elementary(axis, float(angle)) for axis, angle in zip(name, a)]
    if name.isupper():
        return turns[0] @ turns[1] @ turns[2]
    return turns[2] @ turns[1] @ turns[0]


@pytest.mark.parametrize("name", NAMED_ORDERS)
def test_an_order_by_name_means_what_scipy_means(name):
    rows = np.random.default_rng(21).uniform(-3, 3, size=(50, 3)).astype(np.float32)
    expected = np.array([scipy_style_matrix(name, a) for a in rows])
    actual = pellmora.euler_to_matrix(rows, name)[:, :3, :3]
    np.testing.assert_allclose(actual, expected, rtol=0, atol=2e-6)
    try:
        from scipy.spatial.transform import Rotation
    except ImportError:
        return  # the hand-written matrices above are the check then
    np.testing.assert_allclose(
        actual, Rotation.from_euler(name, rows.astype(np.float64)).as_matrix(), rtol=0, atol=2e-6
    )
