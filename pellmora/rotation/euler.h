#pragma once

// Rotation records shared by the whole rotation subsystem and the converter,
// and the conversions between Euler angles in any of the 24 axis orders,
// quaternions and 4x4 homogeneous rotation matrices.
//
// How the three angle slots map to axes. An order code packs four fields:
// bit 0 frame (0 static, 1 rotating axes), bit 1 repetition (the last axis is
// the first again), bit 2 parity (0 even, 1 odd), bits 3-4 the inner axis.
// From them come the axes i = EULER_INNER_AXIS[inner],
// j = EULER_NEXT_AXIS[i + parity], k = EULER_NEXT_AXIS[i + 1 - parity], and the
// last axis h = (repetition ? i : k). With static axes the record (x, y, z)
// means R_h(z) * R_j(y) * R_i(x); with rotating axes R_h(x) * R_j(y) * R_i(z)
// (column vectors, p' = M * p). Angles are always radians.
//
// Every conversion computes in single precision; sin, cos, sqrt and atan2 are
// the double functions on the widened argument, narrowed at once, so results
// are the same bits on every machine.

#include <cstdint>

namespace pellmora {

// Component indexes of the four-float records and rows/columns of HMatrix.
inline constexpr int X = 0;
inline constexpr int Y = 1;
inline constexpr int Z = 2;
inline constexpr int W = 3;

inline constexpr double DEG_TO_RAD = 0.017453292519943295;  // pi / 180
inline constexpr double RAD_TO_DEG = 57.29577951308232;     // 180 / pi

// Three angles in radians; w holds the order code as a float (17 as 17.0).
struct EulerAngles {
  float x, y, z, w;
};

// Vector part x, y, z and scalar part w; need not be of unit length.
struct Quat {
  float x, y, z, w;
};

// Row-major 4x4, column-vector convention: out[r] = sum over c of m[r][c] * p[c].
struct HMatrix {
  float m[4][4];
};

// Packed order code, valid codes 0..23.
using EulerOrder = int;

// Axis of the 2-bit inner-axis field (field value 3 selects X).
inline constexpr std::uint8_t EULER_INNER_AXIS[4] = {X, Y, Z, X};
// The axis after a given one (index axis + 0 or axis + 1).
inline constexpr std::uint8_t EULER_NEXT_AXIS[4] = {Y, Z, X, Y};

// The 24 orders, named by their axis sequence and frame.
inline constexpr EulerOrder EULER_XYZ_STATIC = 0;
inline constexpr EulerOrder EULER_ZYX_ROTATING = 1;
inline constexpr EulerOrder EULER_XYX_STATIC = 2;
inline constexpr EulerOrder EULER_XYX_ROTATING = 3;
inline constexpr EulerOrder EULER_XZY_STATIC = 4;
inline constexpr EulerOrder EULER_YZX_ROTATING = 5;
inline constexpr EulerOrder EULER_XZX_STATIC = 6;
inline constexpr EulerOrder EULER_XZX_ROTATING = 7;
inline constexpr EulerOrder EULER_YZX_STATIC = 8;
inline constexpr EulerOrder EULER_XZY_ROTATING = 9;
inline constexpr EulerOrder EULER_YZY_STATIC = 10;
inline constexpr EulerOrder EULER_YZY_ROTATING = 11;
inline constexpr EulerOrder EULER_YXZ_STATIC = 12;
inline constexpr EulerOrder EULER_ZXY_ROTATING = 13;
inline constexpr EulerOrder EULER_YXY_STATIC = 14;
inline constexpr EulerOrder EULER_YXY_ROTATING = 15;
inline constexpr EulerOrder EULER_ZXY_STATIC = 16;
inline constexpr EulerOrder EULER_YXZ_ROTATING = 17;
inline constexpr EulerOrder EULER_ZXZ_STATIC = 18;
inline constexpr EulerOrder EULER_ZXZ_ROTATING = 19;
inline constexpr EulerOrder EULER_ZYX_STATIC = 20;
inline constexpr EulerOrder EULER_XYZ_ROTATING = 21;
inline constexpr EulerOrder EULER_ZYZ_STATIC = 22;
inline constexpr EulerOrder EULER_ZYZ_ROTATING = 23;

// Indexed access to the components of EulerAngles and Quat (0 = x .. 3 = w),
// through member pointers so no record is ever reinterpreted as an array.
// The index is taken modulo 4, so no index reaches outside the record.
namespace rotation_internal {
template <class Record>
constexpr float Record::*fourFloatMember(int index) {
  constexpr float Record::*members[4] = {&Record::x, &Record::y, &Record::z, &Record::w};
  return members[index & 3];
}
}  // namespace rotation_internal

inline float& component(Quat* q, int index) {
  float Quat::*const member = rotation_internal::fourFloatMember<Quat>(index);
  return q->*member;
}
inline float component(const Quat* q, int index) {
  float Quat::*const member = rotation_internal::fourFloatMember<Quat>(index);
  return q->*member;
}
inline float& component(EulerAngles* e, int index) {
  float EulerAngles::*const member = rotation_internal::fourFloatMember<EulerAngles>(index);
  return e->*member;
}
inline float component(const EulerAngles* e, int index) {
  float EulerAngles::*const member = rotation_internal::fourFloatMember<EulerAngles>(index);
  return e->*member;
}

// Packs an order code: ((inner * 2 + parity) * 2 + repetition) * 2 + frame.
// Expects inner in 0..2 and the flags 0 or 1; other values are packed as given.
int eulerOrder(int inner, int parity, int repetition, int frame);

// Returns the record {x, y, z, order as float}; angles in radians.
EulerAngles makeEuler(float x, float y, float z, int order);

// Writes the quaternion of `angles` (order taken from angles->w truncated
// toward zero; NaN or |w| >= 2^63 acts as order 0) into `q`, not renormalised.
// `q` may share storage with `angles`: all inputs are read before writing.
void eulerToQuat(const EulerAngles* angles, Quat* q);

// Writes the rotation matrix of `angles` (order from w as for eulerToQuat)
// into all 16 elements of `m`; row and column W are (0, 0, 0, 1).
void eulerToMatrix(const EulerAngles* angles, HMatrix* m);

// Writes the angles (radians) of the rotation in the upper-left 3x3 of `m` in
// `order`, and w = order as float. Row and column W are ignored. At gimbal lock
// (tested root <= 2^-19, or NaN) the third angle is 0 before parity and frame
// are applied, and the first angle carries the whole turn.
void eulerFromMatrix(const HMatrix* m, int order, EulerAngles* angles);

// As eulerFromMatrix for the rotation of `q`; any non-zero quaternion acts as
// its normalised form, the zero quaternion as the identity.
void eulerFromQuat(const Quat* q, int order, EulerAngles* angles);

}  // namespace pellmora
