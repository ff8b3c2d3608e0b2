#pragma once

namespace pellmora {

// Three-component vectors; components in the order x, y, z with nothing else
// in the record. Use vec3At/vec3dAt for indexed access (0 = x, 1 = y, 2 = z).
struct Vec3 {
  float x, y, z;
};

struct Vec3d {
  double x, y, z;
};

}  // namespace pellmora
