// Rotations over arrays: every function applies the library's single-record
// operation to each row of its input, in order, so each output row has the
// bits the C++ call gives for that row.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/pose/motion_rotation.h"
#include "pellmora/rotation/euler.h"
#include "pellmora/rotation/quat.h"

namespace pellmora::python {

namespace {

// Rows of two arrays taken together: equal leading shapes, or one side a
// single row used for every row of the other.
struct RowPairs {
  // Shape of the result in front of its own last dimensions; empty for a single row.
  std::vector<py::ssize_t> lead;
  // Number of result rows, taken from the side that is not repeated.
  std::size_t count;
  // Strides count floats, not bytes.
  std::size_t strideA;  // 0 when a is the single row
  std::size_t strideB;
};

// Finds the shared leading shape and a step for each side, so callers can read row r at r * stride
// without asking which side repeats. For a of shape (5, 4) and b of shape (4,), lead is {5}, count
// 5, strideA 4 and strideB 0. This is narrower than NumPy's broadcasting: shapes (5, 4) and (1, 4)
// are refused, because a leading shape of {1} is not a single value.
RowPairs pairRows(const py::array& a, std::initializer_list<py::ssize_t> tailA, const char* whatA,
                  const py::array& b, std::initializer_list<py::ssize_t> tailB, const char* whatB) {
  const std::vector<py::ssize_t> leadA = leadingShape(a, tailA, whatA);
  const std::vector<py::ssize_t> leadB = leadingShape(b, tailB, whatB);
  const std::size_t countA = elementCount(leadA);
  const std::size_t countB = elementCount(leadB);
  const std::size_t sizeA = elementCount({tailA});
  const std::size_t sizeB = elementCount({tailB});
  // Comes first, so two single values take this path and give a single result.
  if (leadA == leadB) {
    return {leadA, countA, sizeA, sizeB};
  }
  // A step of 0 reads the one row of a again for each row of b.
  if (leadA.empty()) {
    return {leadB, countB, 0, sizeB};
  }
  if (leadB.empty()) {
    return {leadA, countA, sizeA, 0};
  }
  throw py::value_error(std::string(whatA) + " and " + whatB +
                        ": leading shapes differ and neither is a single value, got " +
                        shapeText(a) + " and " + shapeText(b));
}

// The braces fill Quat's members in the order they are declared, while storeQuat writes by name as
// x, y, z, w. The two agree only while Quat declares its members in that order.
Quat quatAt(const float* p) {
  return {p[0], p[1], p[2], p[3]};
}

void storeQuat(const Quat& q, float* p) {
  p[0] = q.x;
  p[1] = q.y;
  p[2] = q.z;
  p[3] = q.w;
}

// Copies the nine floats in storage order, as quatToMat3Array does on the way out, so both
// directions share one layout.
Mat3 mat3At(const float* p) {
  Mat3 m{};
  std::copy(p, p + 9, m.m);
  return m;
}

// Applies `f(in, out)` to every row; the GIL is released meanwhile.
template <class Function>
void eachRow(const float* in, std::size_t inSize, float* out, std::size_t outSize,
             std::size_t count, Function f) {
  // f must not touch Python objects. The callers pass raw pointers, so the calls to data and
  // mutable_data, which can raise, are finished before the GIL is let go.
  const py::gil_scoped_release release;
  for (std::size_t r = 0; r < count; ++r) {
    // Rows are independent of one another, with inSize and outSize counted in floats: for Euler
    // angles to quaternions, row 2 reads from float 6 and writes from float 8.
    f(in + r * inSize, out + r * outSize);
  }
}

// Follows the pattern of the functions below: check the arguments and allocate with the GIL held,
// then run one library call per row through eachRow.
FloatArray eulerToQuatArray(const FloatArray& angles, const py::object& orderArgument) {
  // Resolved once, ahead of the shape check, so a bad order is reported first and the loop works
  // with a plain int.
  const int order = eulerOrderArgument(orderArgument);
  const std::vector<py::ssize_t> lead = leadingShape(angles, {3}, "angles");
  FloatArray out = makeFloatArray(lead, {4});
  eachRow(angles.data(), 3, out.mutable_data(), 4, elementCount(lead),
          [order](const float* a, float* q) {
            const EulerAngles e = makeEuler(a[0], a[1], a[2], order);
            // The library writes to a local record, which storeQuat then unpacks, so the array's
            // memory needs no agreement with the layout of Quat.
            Quat result{};
            eulerToQuat(&e, &result);
            storeQuat(result, q);
          });
  return out;
}

FloatArray eulerToMatrixArray(const FloatArray& angles, const py::object& orderArgument) {
  const int order = eulerOrderArgument(orderArgument);
  const std::vector<py::ssize_t> lead = leadingShape(angles, {3}, "angles");
  FloatArray out = makeFloatArray(lead, {4, 4});
  eachRow(angles.data(), 3, out.mutable_data(), 16, elementCount(lead),
          [order](const float* a, float* m) {
            const EulerAngles e = makeEuler(a[0], a[1], a[2], order);
            HMatrix result{};
            eulerToMatrix(&e, &result);
            // Copies the matrix row by row, so element (r, c) lands at float 4 * r + c and Python
            // sees it as out[..., r, c].
            for (std::size_t r = 0; r < 4; ++r) {
              std::copy(result.m[r], result.m[r] + 4, m + 4 * r);
            }
          });
  return out;
}

void storeAngles(const EulerAngles& e, float* a) {
  a[0] = e.x;
  a[1] = e.y;
  a[2] = e.z;
}

FloatArray eulerFromMatrixArray(const FloatArray& matrices, const py::object& orderArgument) {
  const int order = eulerOrderArgument(orderArgument);
  // The last two dimensions decide between the two forms. Shape (10, 4, 4) is ten homogeneous
  // matrices, (4, 4) a single one, and (4, 3) fits neither form and raises.
  const bool homogeneous = matrices.ndim() >= 2 && matrices.shape(matrices.ndim() - 1) == 4 &&
                           matrices.shape(matrices.ndim() - 2) == 4;
  const bool plain = matrices.ndim() >= 2 && matrices.shape(matrices.ndim() - 1) == 3 &&
                     matrices.shape(matrices.ndim() - 2) == 3;
  if (!homogeneous && !plain) {
    throw py::value_error("matrices: expected an array of shape (..., 4, 4) or (..., 3, 3), got " +
                          shapeText(matrices));
  }
  // Serves both as the matrix side and as the row step inside the lambda, so one loop handles the
  // two input forms.
  const py::ssize_t size = homogeneous ? 4 : 3;
  const std::vector<py::ssize_t> lead = leadingShape(matrices, {size, size}, "matrices");
  FloatArray out = makeFloatArray(lead, {3});
  eachRow(matrices.data(), static_cast<std::size_t>(size * size), out.mutable_data(), 3,
          elementCount(lead), [order, size](const float* m, float* a) {
            // Row and column W are not read; a 3x3 input leaves them as the identity's.
            HMatrix h{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
            for (py::ssize_t r = 0; r < 3; ++r) {
              for (py::ssize_t c = 0; c < 3; ++c) {
                // Element (1, 2) is float 6 of a 4x4 input and float 5 of a 3x3 one.
                h.m[r][c] = m[r * size + c];
              }
            }
            EulerAngles result{};
            eulerFromMatrix(&h, order, &result);
            storeAngles(result, a);
          });
  return out;
}

// Takes the quaternion straight to eulerFromQuat rather than through this module's matrix
// functions, so the result has that call's own rounding.
FloatArray eulerFromQuatArray(const FloatArray& quats, const py::object& orderArgument) {
  const int order = eulerOrderArgument(orderArgument);
  const std::vector<py::ssize_t> lead = leadingShape(quats, {4}, "quats");
  FloatArray out = makeFloatArray(lead, {3});
  eachRow(quats.data(), 4, out.mutable_data(), 3, elementCount(lead),
          [order](const float* q, float* a) {
            const Quat in = quatAt(q);
            EulerAngles result{};
            eulerFromQuat(&in, order, &result);
            storeAngles(result, a);
          });
  return out;
}

FloatArray captureHpbArray(const FloatArray& rotation, const std::string& order,
                           const std::string& units) {
  // A negative index marks an unknown name. Both names are looked up before any row is handled, so
  // the loop has no error path. This is a capture's rotation order, not the Euler order code that
  // eulerOrderArgument gives.
  const int orderIndex = htrRotationOrderIndex(order);
  if (orderIndex < 0) {
    throw py::value_error("order: expected one of XYZ, XZY, YXZ, YZX, ZXY, ZYX, got '" + order +
                          "'");
  }
  const int unitsValue = htrRotationUnitsValue(units);
  if (unitsValue < 0) {
    throw py::value_error("units: expected 'degrees' or 'radians', got '" + units + "'");
  }
  const std::vector<py::ssize_t> lead = leadingShape(rotation, {3}, "rotation");
  FloatArray out = makeFloatArray(lead, {3});
  const std::size_t count = elementCount(lead);
  const float* in = rotation.data();
  float* hpb = out.mutable_data();
  // Holds to the end of the function, so anything that can raise has to stay above it. Being the
  // last local declared, it is destroyed first, and the GIL is back before the others go.
  const py::gil_scoped_release release;
  // The converter's own chain, element by element.
  for (std::size_t i = 0; i < count; ++i) {
    motionHpbFromCapture(in + 3 * i, orderIndex, unitsValue, hpb + 3 * i);
  }
  return out;
}

// Takes no order argument, as motionHpbToEuler sets the order in the record it returns.
FloatArray motionHpbToMatrixArray(const FloatArray& hpb) {
  const std::vector<py::ssize_t> lead = leadingShape(hpb, {3}, "hpb");
  FloatArray out = makeFloatArray(lead, {4, 4});
  eachRow(hpb.data(), 3, out.mutable_data(), 16, elementCount(lead), [](const float* a, float* m) {
    const EulerAngles e = motionHpbToEuler(a);
    HMatrix result{};
    eulerToMatrix(&e, &result);
    for (std::size_t r = 0; r < 4; ++r) {
      std::copy(result.m[r], result.m[r] + 4, m + 4 * r);
    }
  });
  return out;
}

FloatArray quatNormalizeArray(const FloatArray& quats) {
  const std::vector<py::ssize_t> lead = leadingShape(quats, {4}, "quats");
  FloatArray out = makeFloatArray(lead, {4});
  eachRow(quats.data(), 4, out.mutable_data(), 4, elementCount(lead), [](const float* q, float* o) {
    const Quat in = quatAt(q);
    // The result has a record of its own, so the input quaternion is not overwritten while it is
    // being read.
    Quat result{};
    quatNormalize(&in, &result);
    storeQuat(result, o);
  });
  return out;
}

FloatArray quatInverseArray(const FloatArray& quats) {
  const std::vector<py::ssize_t> lead = leadingShape(quats, {4}, "quats");
  FloatArray out = makeFloatArray(lead, {4});
  eachRow(quats.data(), 4, out.mutable_data(), 4, elementCount(lead), [](const float* q, float* o) {
    const Quat in = quatAt(q);
    Quat result{};
    quatInverse(&in, &result);
    storeQuat(result, o);
  });
  return out;
}

// Reads its inputs through the strides of pairRows, since eachRow handles one input only. The
// argument order matters: the product a * b differs from b * a in general.
FloatArray quatMultiplyArray(const FloatArray& a, const FloatArray& b) {
  const RowPairs rows = pairRows(a, {4}, "a", b, {4}, "b");
  FloatArray out = makeFloatArray(rows.lead, {4});
  const float* pa = a.data();
  const float* pb = b.data();
  float* o = out.mutable_data();
  const py::gil_scoped_release release;
  for (std::size_t r = 0; r < rows.count; ++r) {
    // With strideA at 0 this loads the same quaternion for each r, while the output below still
    // moves on by four floats per row.
    const Quat qa = quatAt(pa + r * rows.strideA);
    const Quat qb = quatAt(pb + r * rows.strideB);
    Quat result{};
    quatMultiply(&qa, &qb, &result);
    storeQuat(result, o + 4 * r);
  }
  return out;
}

FloatArray quatToMat3Array(const FloatArray& quats) {
  const std::vector<py::ssize_t> lead = leadingShape(quats, {4}, "quats");
  FloatArray out = makeFloatArray(lead, {3, 3});
  eachRow(quats.data(), 4, out.mutable_data(), 9, elementCount(lead), [](const float* q, float* m) {
    const Quat in = quatAt(q);
    Mat3 result{};
    quatToMat3(&in, &result);
    // The nine floats leave in the order in which Mat3 stores them, the order mat3At reads.
    std::copy(result.m, result.m + 9, m);
  });
  return out;
}

// The shape check demands 3x3 matrices; unlike eulerFromMatrixArray, this function does not take
// the 4x4 form.
FloatArray mat3ToQuatArray(const FloatArray& matrices) {
  const std::vector<py::ssize_t> lead = leadingShape(matrices, {3, 3}, "matrices");
  FloatArray out = makeFloatArray(lead, {4});
  eachRow(matrices.data(), 9, out.mutable_data(), 4, elementCount(lead),
          [](const float* m, float* q) {
            const Mat3 in = mat3At(m);
            Quat result{};
            mat3ToQuat(&in, &result);
            storeQuat(result, q);
          });
  return out;
}

FloatArray axisAngleToQuatArray(const FloatArray& angle, const FloatArray& axis) {
  // The empty tail makes the whole shape of angle its leading shape. Angles (5,) with an axis (3,)
  // give five quaternions about one axis, and a scalar angle with axes (5, 3) gives five turns by
  // one angle. An angle of shape (5, 1) does not pair with axes (5, 3), because {5, 1} differs
  // from {5}.
  const RowPairs rows = pairRows(angle, {}, "angle", axis, {3}, "axis");
  FloatArray out = makeFloatArray(rows.lead, {4});
  const float* pa = angle.data();
  const float* px = axis.data();
  float* o = out.mutable_data();
  const py::gil_scoped_release release;
  for (std::size_t r = 0; r < rows.count; ++r) {
    const float* v = px + r * rows.strideB;
    // Passed on without normalising, so its length has its effect on the quaternion.
    const Vec3 in{v[0], v[1], v[2]};
    Quat result{};
    axisAngleToQuat(pa[r * rows.strideA], &in, &result);
    storeQuat(result, o + 4 * r);
  }
  return out;
}

// The axis output starts as `axis` (zeros when None), which a turn too small
// for a direction leaves in place.
FloatArray startingAxes(const std::vector<py::ssize_t>& lead, const py::object& axis) {
  // A new array even when the caller gives axes, so the loops that write the results into it leave
  // the caller's array as it was.
  FloatArray out = makeFloatArray(lead, {3});
  const std::size_t count = elementCount(lead);
  float* o = out.mutable_data();
  // The fill is needed because rows whose turn is too small for a direction keep their starting
  // values, which would otherwise be whatever the new memory held.
  if (axis.is_none()) {
    std::fill(o, o + 3 * count, 0.0f);
    return out;
  }
  const auto given = axis.cast<FloatArray>();
  const std::vector<py::ssize_t> givenLead = leadingShape(given, {3}, "axis");
  // For quaternions of shape (5, 4), an axis of shape (3,) or (5, 3) is taken, while (1, 3) is
  // refused. For a single quaternion only (3,) fits.
  if (givenLead != lead && !givenLead.empty()) {
    throw py::value_error("axis: expected shape (3,) or the quaternions' leading shape, got " +
                          shapeText(given));
  }
  // A step of 0 copies the one given axis into every row.
  const std::size_t stride = givenLead.empty() ? 0 : 3;
  for (std::size_t r = 0; r < count; ++r) {
    std::copy(given.data() + r * stride, given.data() + r * stride + 3, o + 3 * r);
  }
  return out;
}

// The axis array is input and output at once: startingAxes fills it, and the loop reads each row
// and writes it back. The starting axes must therefore be in place before the loop runs.
py::tuple quatToAxisAngleArray(const FloatArray& quats, const py::object& axis) {
  const std::vector<py::ssize_t> lead = leadingShape(quats, {4}, "quats");
  FloatArray axes = startingAxes(lead, axis);
  // The empty tail gives one float per quaternion, so a single quaternion yields a 0-d angle
  // array.
  FloatArray angles = makeFloatArray(lead, {});
  const std::size_t count = elementCount(lead);
  const float* q = quats.data();
  float* pa = angles.mutable_data();
  float* px = axes.mutable_data();
  {
    // The braces end the release before make_tuple, which creates Python objects and needs the
    // GIL.
    const py::gil_scoped_release release;
    for (std::size_t r = 0; r < count; ++r) {
      const Quat in = quatAt(q + 4 * r);
      // Loaded with the starting axis, because quatToAxisAngle leaves v alone when the turn has no
      // clear direction. Storing v back then keeps the fallback, and no test is needed here. With
      // axis (0, 0, 1) and an identity quaternion, the row stays (0, 0, 1).
      Vec3 v{px[3 * r], px[3 * r + 1], px[3 * r + 2]};
      quatToAxisAngle(&in, &pa[r], &v);
      px[3 * r] = v.x;
      px[3 * r + 1] = v.y;
      px[3 * r + 2] = v.z;
    }
  }
  return py::make_tuple(angles, axes);
}

// Joins the row pairing of quatMultiplyArray with the starting axes of quatToAxisAngleArray. The
// axes follow the paired leading shape, so one orientation a against five of b gives five angles
// and five axes.
py::tuple quatAngleBetweenArray(const FloatArray& a, const FloatArray& b, const py::object& axis) {
  const RowPairs rows = pairRows(a, {4}, "a", b, {4}, "b");
  FloatArray axes = startingAxes(rows.lead, axis);
  FloatArray angles = makeFloatArray(rows.lead, {});
  const float* pa = a.data();
  const float* pb = b.data();
  float* po = angles.mutable_data();
  float* px = axes.mutable_data();
  {
    const py::gil_scoped_release release;
    for (std::size_t r = 0; r < rows.count; ++r) {
      const Quat qa = quatAt(pa + r * rows.strideA);
      const Quat qb = quatAt(pb + r * rows.strideB);
      Vec3 v{px[3 * r], px[3 * r + 1], px[3 * r + 2]};
      // Here the angle is the return value, and only the axis goes through a pointer; v starts
      // from the fallback axis as in quatToAxisAngleArray.
      po[r] = quatAngleBetween(&qa, &qb, &v);
      px[3 * r] = v.x;
      px[3 * r + 1] = v.y;
      px[3 * r + 2] = v.z;
    }
  }
  return py::make_tuple(angles, axes);
}

}  // namespace

void bindRotation(py::module_& m) {
  using py::arg;
  // An order's code is its index in EULER_ORDER_NAMES, so the position of a name in that table
  // fixes the value Python sees.
  for (int order = 0; order < 24; ++order) {
    m.attr(EULER_ORDER_NAMES[order]) = order;
  }
  m.attr("DEG_TO_RAD") = DEG_TO_RAD;
  // The same function the array functions call for their order argument, so Python code can check
  // or translate an order up front and get the same answer and the same errors.
  m.def("euler_order", &eulerOrderArgument, arg("order"),
        R"(The Euler order code 0..23 of `order`: a code, or three axis letters as scipy names them.

Upper case names rotating (intrinsic) axes, 'XYZ' = EULER_XYZ_ROTATING; lower
case static (extrinsic) axes, 'xyz' = EULER_XYZ_STATIC; repeated axes such as
'ZXZ' are allowed. TypeError for other types, ValueError for other values.)");
  m.attr("RAD_TO_DEG") = RAD_TO_DEG;

  m.def("euler_to_quat", &eulerToQuatArray, arg("angles"), arg("order"),
        R"(Quaternions (x, y, z, w) of Euler angles.

angles: array (..., 3) of radians, the x, y, z slots of the order.
order: Euler order code 0..23 (EULER_XYZ_STATIC ... EULER_ZYZ_ROTATING), or
three axis letters as scipy.spatial.transform.Rotation names them: upper case
for rotating (intrinsic) axes, 'XYZ' = EULER_XYZ_ROTATING, the matrix
Rx(angles[0]) Ry(angles[1]) Rz(angles[2]); lower case for static (extrinsic)
axes, 'xyz' = EULER_XYZ_STATIC, the matrix Rz(angles[2]) Ry(angles[1])
Rx(angles[0]). The angles fill the slots in the order of the letters.
Returns float32 (..., 4), not renormalised; bit for bit eulerToQuat per row.)");
  m.def("euler_to_matrix", &eulerToMatrixArray, arg("angles"), arg("order"),
        R"(4x4 rotation matrices (column vectors: p' = M @ p) of Euler angles.

order: a code 0..23 or a scipy-style string ('XYZ' intrinsic, 'xyz'
extrinsic), as for euler_to_quat.
Returns float32 (..., 4, 4) with row and column 3 = (0, 0, 0, 1); bit for bit
eulerToMatrix per row.)");
  m.def("euler_from_matrix", &eulerFromMatrixArray, arg("matrices"), arg("order"),
        R"(Euler angles (radians) in `order` of rotation matrices.

matrices: array (..., 4, 4) or (..., 3, 3), column vectors; only the upper-left
3x3 is read. order: a code 0..23 or a scipy-style string ('XYZ' intrinsic,
'xyz' extrinsic), as for euler_to_quat. Returns float32 (..., 3); bit for bit
eulerFromMatrix per row. At gimbal lock the third angle is 0.)");
  m.def("euler_from_quat", &eulerFromQuatArray, arg("quats"), arg("order"),
        R"(Euler angles (radians) in `order` of quaternions (x, y, z, w).

order: a code 0..23 or a scipy-style string ('XYZ' intrinsic, 'xyz'
extrinsic), as for euler_to_quat. Any non-zero quaternion acts as its
normalised form, the zero quaternion as the identity. Returns float32 (..., 3);
bit for bit eulerFromQuat per row.)");
  // The defaults only suit captures in ZYX and degrees. Nothing here reads them from a file, so
  // callers have to pass the capture's own order and units when they differ.
  m.def("capture_hpb", &captureHpbArray, arg("rotation"), arg("order") = "ZYX",
        arg("units") = "degrees",
        R"(Heading, pitch and bank (radians) of a capture's rotations, as the converter writes them.

rotation: array (..., 3) of rotation X, Y, Z as the capture gives them (for
example read_capture(path).rotation).
order: the capture's EulerRotationOrder (XYZ, XZY, YXZ, YZX, ZXY or ZYX, any
case): an HTR order ABC is the matrix R_A R_B R_C of the angles of those axes,
not a scipy-style order.
units: 'degrees' or 'radians' (any case).
Each row goes the converter's own way: to an Euler record in the capture's order,
to a quaternion, back to angles in order 17 (EULER_YXZ_ROTATING), heading and
bank negated. Returns float32 (..., 3): heading, pitch, bank, the values of the
motion file's channels 3, 4 and 5 before printing.)");

  m.def("motion_hpb_to_matrix", &motionHpbToMatrixArray, arg("hpb"),
        R"(4x4 rotation matrices (column vectors) of a motion file's heading, pitch and bank.

hpb: array (..., 3) of the motion file's channels 3, 4, 5 (radians), as capture_hpb
gives them. The inverse of capture_hpb's sign rule: the order-17 record (-heading,
pitch, -bank), then eulerToMatrix. Returns float32 (..., 4, 4).)");
  m.def("quat_normalize", &quatNormalizeArray, arg("quats"),
        "Unit quaternions (..., 4); a zero quaternion gives (0, 0, 0, 1). quatNormalize per row.");
  m.def("quat_inverse", &quatInverseArray, arg("quats"),
        "Inverses (-x, -y, -z, w) / |q|^2 of quaternions (..., 4). quatInverse per row.");
  m.def("quat_multiply", &quatMultiplyArray, arg("a"), arg("b"),
        R"(Hamilton products a * b (b applied first, then a), (..., 4).

a and b have the same leading shape, or one of them is a single quaternion (4,).
quatMultiply per row.)");
  m.def("quat_to_mat3", &quatToMat3Array, arg("quats"),
        "Rotation matrices (..., 3, 3), column vectors, of quaternions (..., 4). quatToMat3 per "
        "row.");
  m.def("mat3_to_quat", &mat3ToQuatArray, arg("matrices"),
        "Quaternions (..., 4) of rotation matrices (..., 3, 3), column vectors. mat3ToQuat per "
        "row.");
  m.def("axis_angle_to_quat", &axisAngleToQuatArray, arg("angle"), arg("axis"),
        R"(Quaternions (..., 4) of turns by `angle` radians (...) about `axis` (..., 3).

The axis is used as given; either argument may be a single value.
axisAngleToQuat per row.)");
  // None as the default is what startingAxes turns into zeros, so a caller can tell a turn without
  // direction by its zero axis.
  m.def("quat_to_axis_angle", &quatToAxisAngleArray, arg("quats"), arg("axis") = py::none(),
        R"(Angles (...) in [0, 2 pi] and unit axes (..., 3) of quaternions (..., 4).

Where the turn is too small for a direction (|sin(angle / 2)| <= 1e-6) the axis
is the given `axis` (a (3,) or (..., 3) array; zeros when None).
quatToAxisAngle per row.)");
  // Swapping a and b asks for the opposite rotation, so the arguments are not interchangeable.
  m.def("quat_angle_between", &quatAngleBetweenArray, arg("a"), arg("b"), arg("axis") = py::none(),
        R"(Angles (...) and axes (..., 3) of the rotations taking orientations a to b.

Not folded to the shorter way round: angles lie in [0, 2 pi]. `axis` as for
quat_to_axis_angle. quatAngleBetween per row.)");
}

}  // namespace pellmora::python
