#include "pellmora/pose/pose.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "pellmora/pose/motion_rotation.h"

namespace pellmora {

RigidTransform rigidTransformIdentity() {
  RigidTransform p{};
  for (int i = 0; i < 3; ++i) {
    p.r[i][i] = 1.0;
  }
  return p;
}

RigidTransform rigidTransformFromMatrix(const HMatrix* m, const double t[3]) {
  RigidTransform p{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      p.r[r][c] = m->m[r][c];
    }
    p.t[r] = t[r];
  }
  return p;
}

RigidTransform rigidTransformCompose(const RigidTransform* a, const RigidTransform* b) {
  RigidTransform p{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      p.r[r][c] = a->r[r][0] * b->r[0][c] + a->r[r][1] * b->r[1][c] + a->r[r][2] * b->r[2][c];
    }
    p.t[r] = a->r[r][0] * b->t[0] + a->r[r][1] * b->t[1] + a->r[r][2] * b->t[2] + a->t[r];
  }
  return p;
}

double distanceBetween(const double a[3], const double b[3]) {
  double sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double d = a[k] - b[k];
    sum += d * d;
  }
  return std::sqrt(sum);
}

double angleBetween(const RigidTransform& a, const RigidTransform& b) {
  double sum = 0.0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const double d = a.r[r][c] - b.r[r][c];
      sum += d * d;
    }
  }
  const double half = std::clamp(std::sqrt(sum) / (2.0 * std::sqrt(2.0)), 0.0, 1.0);
  return 2.0 * std::asin(half);
}

HMatrix poseCaptureRotation(const float rotation[3], int rotationOrder, int rotationUnits) {
  const EulerAngles angles = captureEulerAngles(rotation, rotationOrder, rotationUnits);
  HMatrix m;
  eulerToMatrix(&angles, &m);
  return m;
}

void poseSegmentFrame(const HtrFrame* frame, int rotationOrder, int rotationUnits,
                      SegmentFrame* out) {
  for (int a = 0; a < 3; ++a) {
    out->translation[a] = frame->translation[a];
  }
  out->rotation = poseCaptureRotation(frame->rotation, rotationOrder, rotationUnits);
}

HMatrix poseMotionRotation(const float hpb[3]) {
  const EulerAngles angles = motionHpbToEuler(hpb);
  HMatrix m;
  eulerToMatrix(&angles, &m);
  return m;
}

void skeletonRigFromHtr(const HtrSkeleton* skeleton, int rotationOrder, int rotationUnits,
                        double lengthScale, SkeletonRig* rig) {
  const std::size_t count = skeleton->segments.size();
  rig->base.resize(count);
  rig->parent.resize(count);
  rig->parentsFirst = skeleton->parentsFirst;
  rig->lengthScale = lengthScale;
  rig->convention = POSE_SUMMED_TRANSLATION;
  rig->rows = POSE_ROWS_RELATIVE;
  rig->rowParts.clear();
  for (std::size_t s = 0; s < count; ++s) {
    const HtrSegment& segment = skeleton->segments[s];
    const HMatrix m = poseCaptureRotation(segment.baseRotation, rotationOrder, rotationUnits);
    double t[3];
    for (int a = 0; a < 3; ++a) {
      t[a] = segment.baseTranslation[a] * lengthScale;
    }
    rig->base[s] = rigidTransformFromMatrix(&m, t);
    rig->parent[s] = segment.parent;
  }
}

void skeletonRigReadRows(const WorkArea* area, int sections, const HtrSkeleton* skeleton, int rows,
                         SkeletonRig* rig) {
  rig->rows = rows;
  rig->rowParts.assign(rig->base.size(), POSE_ROW_NONE);
  const int tracks = std::min(sections, static_cast<int>(area->segments.size()));
  for (int u = 0; u < tracks; ++u) {
    const SegmentTrack& track = area->segments[static_cast<std::size_t>(u)];
    const int s = htrSkeletonFind(skeleton, track.name);
    if (s < 0 || static_cast<std::size_t>(s) >= rig->rowParts.size()) continue;
    rig->rowParts[static_cast<std::size_t>(s)] = static_cast<unsigned char>(
        POSE_ROW_ROTATION | (track.translationAxes & POSE_ROW_TRANSLATION));
  }
}

unsigned char poseRowParts(const SkeletonRig* rig, int segment) {
  if (rig->rows != POSE_ROWS_WHOLE) return POSE_ROW_ALL;
  const auto s = static_cast<std::size_t>(segment);
  return s < rig->rowParts.size() ? rig->rowParts[s] : POSE_ROW_ALL;
}

namespace {

// The turn goes outside a root's whole transform, base pose and all.
RigidTransform turnedRoot(const SkeletonRig* rig, int segment, const RigidTransform& local) {
  if (rig->turned && rig->parent[static_cast<std::size_t>(segment)] < 0) {
    return rigidTransformCompose(&rig->turn, &local);
  }
  return local;
}

}  // namespace

RigidTransform poseLocalTransform(const SkeletonRig* rig, int segment, const SegmentFrame* frame) {
  const RigidTransform& base = rig->base[static_cast<std::size_t>(segment)];
  double t[3];
  for (int a = 0; a < 3; ++a) {
    t[a] = frame->translation[a] * rig->lengthScale;
  }
  if (rig->rows == POSE_ROWS_WHOLE) {
    // The row is the transform; the base pose only fills what the rows do not give.
    const unsigned char parts = poseRowParts(rig, segment);
    RigidTransform local = base;
    if ((parts & POSE_ROW_ROTATION) != 0) {
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) local.r[r][c] = frame->rotation.m[r][c];
      }
    }
    for (int a = 0; a < 3; ++a) {
      if ((parts & (POSE_ROW_TRANSLATION_X << a)) != 0) local.t[a] = t[a];
    }
    return turnedRoot(rig, segment, local);
  }
  const RigidTransform moved = rigidTransformFromMatrix(&frame->rotation, t);
  RigidTransform local = rigidTransformCompose(&base, &moved);
  if (rig->convention != POSE_BASE_THEN_FRAME) {
    // T(bt + ft) * R(br) * R(fr): the rotation as in the other composition, the
    // frame's translation added unturned.
    for (int a = 0; a < 3; ++a) {
      local.t[a] = base.t[a] + t[a];
    }
  }
  return turnedRoot(rig, segment, local);
}

RigidTransform poseFrameOfLocal(const SkeletonRig* rig, int segment, const RigidTransform* local) {
  const RigidTransform& base = rig->base[static_cast<std::size_t>(segment)];
  // R(br) transposed is its inverse.
  RigidTransform inverse{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      inverse.r[r][c] = base.r[c][r];
    }
  }
  RigidTransform frame{};
  if (rig->rows == POSE_ROWS_WHOLE) {
    frame = *local;
  } else if (rig->convention == POSE_BASE_THEN_FRAME) {
    for (int r = 0; r < 3; ++r) {
      inverse.t[r] = -(inverse.r[r][0] * base.t[0] + inverse.r[r][1] * base.t[1] +
                       inverse.r[r][2] * base.t[2]);
    }
    frame = rigidTransformCompose(&inverse, local);
  } else {
    frame = rigidTransformCompose(&inverse, local);
    for (int a = 0; a < 3; ++a) {
      frame.t[a] = local->t[a] - base.t[a];
    }
  }
  for (int a = 0; a < 3; ++a) {
    frame.t[a] /= rig->lengthScale;
  }
  return frame;
}

void poseWorldTransforms(const SkeletonRig* rig, const SegmentFrame* frames,
                         RigidTransform* world) {
  for (const int s : rig->parentsFirst) {
    const RigidTransform local = poseLocalTransform(rig, s, &frames[s]);
    const int parent = rig->parent[static_cast<std::size_t>(s)];
    world[s] = parent < 0 ? local : rigidTransformCompose(&world[parent], &local);
  }
}

void poseJointPositions(const SkeletonRig* rig, const SegmentFrame* frames, RigidTransform* world,
                        double* positions) {
  poseWorldTransforms(rig, frames, world);
  const std::size_t count = rig->base.size();
  for (std::size_t s = 0; s < count; ++s) {
    for (int a = 0; a < 3; ++a) {
      positions[3 * s + a] = world[s].t[a];
    }
  }
}

}  // namespace pellmora
