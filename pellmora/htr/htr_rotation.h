#pragma once

// How a capture's rotation angles become an Euler record.
//
// An HTR order string ABC means the rotation R_A(a) * R_B(b) * R_C(c) for
// column vectors: C is applied first, then B, then A, each about the parent's
// fixed axes. So the usual "ZYX" is Rz * Ry * Rx with X applied first. As an
// Euler record that is the static-axes order whose sequence is C, B, A, with
// the angles in that sequence: {angle C, angle B, angle A, EULER_CBA_STATIC}.
// For "ZYX" this is {Rx, Ry, Rz, EULER_XYZ_STATIC}.

#include <string_view>

#include "pellmora/rotation/euler.h"

namespace pellmora {

// Angle unit of the capture's rotations.
inline constexpr int ROTATION_DEGREES = 0;
inline constexpr int ROTATION_RADIANS = 1;

// One order string: the axes that fill the record's x, y, z slots (the
// sequence C, B, A) and the static order code of that sequence.
struct HtrRotationOrder {
  const char* name;
  int slotAxis[3];
  EulerOrder order;
};

inline constexpr int HTR_ROTATION_ORDER_COUNT = 6;
inline constexpr HtrRotationOrder HTR_ROTATION_ORDERS[HTR_ROTATION_ORDER_COUNT] = {
    {"XYZ", {Z, Y, X}, EULER_ZYX_STATIC}, {"XZY", {Y, Z, X}, EULER_YZX_STATIC},
    {"YXZ", {Z, X, Y}, EULER_ZXY_STATIC}, {"YZX", {X, Z, Y}, EULER_XZY_STATIC},
    {"ZXY", {Y, X, Z}, EULER_YXZ_STATIC}, {"ZYX", {X, Y, Z}, EULER_XYZ_STATIC},
};

// "ZYX", the order a capture has when it names none.
inline constexpr int HTR_DEFAULT_ROTATION_ORDER = 5;

// Returns the index in HTR_ROTATION_ORDERS of `text` compared without regard
// to case, or -1 when it names none of them.
int htrRotationOrderIndex(std::string_view text);

// Returns ROTATION_DEGREES for "Degrees", ROTATION_RADIANS for "Radians"
// (without regard to case), -1 for anything else.
int htrRotationUnitsValue(std::string_view text);

// Builds the Euler record of one frame's rotation X, Y, Z as the capture gives
// them, in order `orderIndex` (an index of HTR_ROTATION_ORDERS; others act as
// the default) and `units`. Degrees are multiplied by DEG_TO_RAD in double and
// rounded to single precision; radians are taken as they are.
EulerAngles htrEulerAngles(const float rotation[3], int orderIndex, int units);

}  // namespace pellmora
