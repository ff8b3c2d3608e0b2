#pragma once

namespace pellmora {

// Square matrices stored row by row: element (r, c) at index n*r + c.
// Row-vector convention: v' = v * M; in a Mat4 row 3 holds the translation.
struct Mat3 {
  float m[9];
};
struct Mat4 {
  float m[16];
};
struct Mat3d {
  double m[9];
};
struct Mat4d {
  double m[16];
};

}  // namespace pellmora
