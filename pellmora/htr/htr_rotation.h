#pragma once

// The capture's rotation entries as the format defines them: the order
// strings of "EulerRotationOrder" and the units of "RotationUnits". An order
// string ABC names the axes of the rotation R_A(a) * R_B(b) * R_C(c) for
// column vectors: C is applied first, then B, then A, each about the parent's
// fixed axes. How such a rotation becomes an Euler record is the converter's
// (convert/motion_rotation.h); this header knows only the names.

#include <string_view>

namespace pellmora {

// Angle unit of the capture's rotations.
inline constexpr int ROTATION_DEGREES = 0;
inline constexpr int ROTATION_RADIANS = 1;

// One order string and the axes it names, A, B, C in the string's order
// (0 for X, 1 for Y, 2 for Z).
struct HtrRotationOrder {
  const char* name;
  int axes[3];
};

inline constexpr int HTR_ROTATION_ORDER_COUNT = 6;
inline constexpr HtrRotationOrder HTR_ROTATION_ORDERS[HTR_ROTATION_ORDER_COUNT] = {
    {"XYZ", {0, 1, 2}}, {"XZY", {0, 2, 1}}, {"YXZ", {1, 0, 2}},
    {"YZX", {1, 2, 0}}, {"ZXY", {2, 0, 1}}, {"ZYX", {2, 1, 0}},
};

// "ZYX", the order a capture has when it names none.
inline constexpr int HTR_DEFAULT_ROTATION_ORDER = 5;

// Returns the index in HTR_ROTATION_ORDERS of `text` compared without regard
// to case, or -1 when it names none of them.
int htrRotationOrderIndex(std::string_view text);

// Returns ROTATION_DEGREES for "Degrees", ROTATION_RADIANS for "Radians"
// (without regard to case), -1 for anything else.
int htrRotationUnitsValue(std::string_view text);

}  // namespace pellmora
