/*
 * Computes joint positions in double precision. poseRigFromSkeleton turns a skeleton into base
 * transforms in metres; poseJoints then takes one frame's values, makes a Pose of each segment and
 * chains it onto its parent's with poseCompose. Rotations from capture angles and from heading,
 * pitch and bank both pass through an Euler record before becoming matrices.
 */
#include "tools/view/view_pose.h"

#include <cstddef>

#include "pellmora/pose/motion_rotation.h"
#include "pellmora/text/char_class.h"

namespace pellmora {

Pose poseIdentity() {
  Pose p{};
  for (int i = 0; i < 3; ++i) p.r[i][i] = 1.0;
  return p;
}

Pose poseFromMatrix(const HMatrix* m, const double t[3]) {
  Pose p{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) p.r[r][c] = m->m[r][c];
    p.t[r] = t[r];
  }
  return p;
}

Pose poseCompose(const Pose* a, const Pose* b) {
  Pose p{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      p.r[r][c] = a->r[r][0] * b->r[0][c] + a->r[r][1] * b->r[1][c] + a->r[r][2] * b->r[2][c];
    }
    // b's move is turned by a before a's own is added: with a quarter turn about Z as a and a move
    // of (1, 0, 0) as b, the sum is (0, 1, 0) plus a's t.
    p.t[r] = a->r[r][0] * b->t[0] + a->r[r][1] * b->t[1] + a->r[r][2] * b->t[2] + a->t[r];
  }
  return p;
}

double metresPerCalibrationUnit(std::string_view units) {
  static constexpr struct {
    const char* name;
    double metres;
  } kUnits[] = {{"mm", 0.001},  {"cm", 0.01},   {"dm", 0.1},    {"m", 1.0},
                {"km", 1000.0}, {"in", 0.0254}, {"ft", 0.3048}, {"yd", 0.9144}};
  for (const auto& unit : kUnits) {
    if (text::equalsIgnoringCase(units, unit.name)) return unit.metres;
  }
  // 0.0 marks an unknown name; used as a scale it would put every joint at the origin.
  return 0.0;
}

HMatrix captureRotationMatrix(const float rotation[3], int rotationOrder, int rotationUnits) {
  const EulerAngles angles = captureEulerAngles(rotation, rotationOrder, rotationUnits);
  HMatrix m;
  eulerToMatrix(&angles, &m);
  return m;
}

HMatrix motionRotationMatrix(float heading, float pitch, float bank) {
  const float hpb[3] = {heading, pitch, bank};
  const EulerAngles angles = motionHpbToEuler(hpb);
  HMatrix m;
  eulerToMatrix(&angles, &m);
  return m;
}

void poseRigFromSkeleton(const HtrSkeleton* skeleton, int rotationOrder, int rotationUnits,
                         double metresPerUnit, PoseRig* rig) {
  const std::size_t count = skeleton->segments.size();
  rig->base.resize(count);
  rig->parent.resize(count);
  rig->parentsFirst = skeleton->parentsFirst;
  rig->metresPerUnit = metresPerUnit;
  for (std::size_t s = 0; s < count; ++s) {
    const HtrSegment& segment = skeleton->segments[s];
    const HMatrix m = captureRotationMatrix(segment.baseRotation, rotationOrder, rotationUnits);
    double t[3];
    for (int a = 0; a < 3; ++a) t[a] = segment.baseTranslation[a] * metresPerUnit;
    rig->base[s] = poseFromMatrix(&m, t);
    rig->parent[s] = segment.parent;
  }
}

void poseJoints(const PoseRig* rig, const SegmentLocal* locals, double* positions) {
  std::vector<Pose> world(rig->base.size());
  for (const int s : rig->parentsFirst) {
    double t[3];
    for (int a = 0; a < 3; ++a) t[a] = locals[s].translation[a] * rig->metresPerUnit;
    const Pose frame = poseFromMatrix(&locals[s].rotation, t);
    // The base rotation turns the frame's move: a base at (1, 2, 3) with a quarter turn about Z
    // and a frame move of (1, 0, 0) give (1, 3, 3).
    const Pose local = poseCompose(&rig->base[s], &frame);
    const int parent = rig->parent[s];
    // The parent's world pose must be ready, hence the parentsFirst order; a parent not yet
    // visited would still be all zeros and pull the child to the origin.
    world[s] = parent < 0 ? local : poseCompose(&world[parent], &local);
    for (int a = 0; a < 3; ++a) positions[3 * s + a] = world[s].t[a];
  }
}

}  // namespace pellmora
