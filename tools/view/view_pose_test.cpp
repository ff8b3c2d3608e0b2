// The composition the viewer draws by: the library's (pellmora/pose/pose.h),
// on the chains the viewer's own composition was tested with.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pellmora/convert/conversion_options.h"
#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/pose/pose.h"
#include "pellmora/testing/skeleton_text.h"

namespace pellmora {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Single-precision rotation matrices over lever arms of a few units.
constexpr double kTolerance = 2e-6;

// A two-bone chain A -> B -> C: B sits at (1, 2, 3) from A, C at (0, 0, 4)
// from B, in metres; `baseRotationB` is B's rest rotation in degrees.
struct Chain {
  HtrSkeleton skeleton;
  SkeletonRig rig;
  std::vector<SegmentFrame> locals;

  explicit Chain(const char* baseRotationB = "0 0 0", int order = HTR_DEFAULT_ROTATION_ORDER,
                 int units = ROTATION_DEGREES) {
    const std::string text = std::string("[SegmentNames&Hierarchy]\nA GLOBAL\nB A\nC B\n") +
                             "[BasePosition]\nA 0 0 0 0 0 0 1\nB 1 2 3 " + baseRotationB +
                             " 1\nC 0 0 4 0 0 0 1\n";
    std::string error;
    EXPECT_EQ(testing::readSkeletonText(text, &skeleton, &error), HTR_SKELETON_OK) << error;
    skeletonRigFromHtr(&skeleton, order, units, 1.0, &rig);
    locals.resize(3);
    for (SegmentFrame& local : locals) set(&local, 0, 0, 0, order, units);
  }

  static void set(SegmentFrame* local, float rx, float ry, float rz, int order, int units) {
    const float rotation[3] = {rx, ry, rz};
    local->rotation = poseCaptureRotation(rotation, order, units);
  }

  void expectJoints(const double (&b)[3], const double (&c)[3], const std::string& label,
                    const double (&root)[3] = {0, 0, 0}) {
    double positions[9];
    RigidTransform world[3];
    poseJointPositions(&rig, locals.data(), world, positions);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(positions[a], root[a], kTolerance) << label << " A[" << a << "]";
      EXPECT_NEAR(positions[3 + a], b[a], kTolerance) << label << " B[" << a << "]";
      EXPECT_NEAR(positions[6 + a], c[a], kTolerance) << label << " C[" << a << "]";
    }
  }
};

TEST(PoseJoints, RestPoseIsTheBaseOffsetsAddedUp) {
  Chain chain;
  chain.expectJoints({1, 2, 3}, {1, 2, 7}, "rest");
}

// A quarter turn of the root about each axis, in every order and in both
// units: one axis at a time the order must not matter, but each order must
// put each angle on its own axis.
TEST(PoseJoints, QuarterTurnOfTheRootAboutEachAxis) {
  const struct {
    int axis;
    double b[3], c[3];
  } turns[] = {
      {X, {1, -3, 2}, {1, -7, 2}},
      {Y, {3, 2, -1}, {7, 2, -1}},
      {Z, {-2, 1, 3}, {-2, 1, 7}},
  };
  for (int order = 0; order < HTR_ROTATION_ORDER_COUNT; ++order) {
    for (const int units : {ROTATION_DEGREES, ROTATION_RADIANS}) {
      for (const auto& turn : turns) {
        Chain chain("0 0 0", order, units);
        float angles[3] = {0, 0, 0};
        angles[turn.axis] = units == ROTATION_DEGREES ? 90.0f : static_cast<float>(kPi / 2);
        Chain::set(&chain.locals[0], angles[0], angles[1], angles[2], order, units);
        chain.expectJoints(turn.b, turn.c,
                           std::string(HTR_ROTATION_ORDERS[order].name) + " axis " +
                               std::to_string(turn.axis) + (units ? " radians" : " degrees"));
      }
    }
  }
}

// Quarter turns about all three axes at once: "ABC" turns about C first,
// then B, then A, so each order lands the chain somewhere else.
TEST(PoseJoints, QuarterTurnsAboutAllAxesFollowTheOrder) {
  const struct {
    const char* order;
    double b[3], c[3];
  } cases[] = {
      {"XYZ", {3, -2, 1}, {7, -2, 1}}, {"XZY", {-2, 1, 3}, {-2, 1, 7}},
      {"YXZ", {1, -3, 2}, {1, -7, 2}}, {"YZX", {2, 1, -3}, {2, 1, -7}},
      {"ZXY", {-1, 3, 2}, {-1, 7, 2}}, {"ZYX", {3, 2, -1}, {7, 2, -1}},
  };
  for (const auto& c : cases) {
    const int order = htrRotationOrderIndex(c.order);
    ASSERT_GE(order, 0);
    for (const int units : {ROTATION_DEGREES, ROTATION_RADIANS}) {
      Chain chain("0 0 0", order, units);
      const float q = units == ROTATION_DEGREES ? 90.0f : static_cast<float>(kPi / 2);
      Chain::set(&chain.locals[0], q, q, q, order, units);
      chain.expectJoints(c.b, c.c, std::string(c.order) + (units ? " radians" : " degrees"));
    }
  }
}

TEST(PoseJoints, ChildTurnsInItsParentsTurnedFrame) {
  Chain chain;
  Chain::set(&chain.locals[0], 0, 0, 90, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES);
  Chain::set(&chain.locals[1], 90, 0, 0, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES);
  // B = Rz (1, 2, 3); C = Rz ((1, 2, 3) + Rx (0, 0, 4)) = Rz (1, -2, 3).
  chain.expectJoints({-2, 1, 3}, {2, 1, 3}, "Rz then Rx");
}

// The frame's translation is added to the base translation in the parent's
// axes, not turned by the base rotation (the viewer's own composition used to
// turn it, putting B at (1, 3, 3)); the base rotation carries on to the
// children. B's base (1, 2, 3) plus the frame's (1, 0, 0) is (2, 2, 3); C's
// (0, 0, 4) turned by B's Rz(90) stays (0, 0, 4): C at (2, 2, 7).
TEST(PoseJoints, FrameTranslationAddsToTheBaseUnturned) {
  Chain chain("0 0 90");
  chain.locals[1].translation[0] = 1.0f;
  chain.expectJoints({2, 2, 3}, {2, 2, 7}, "base Rz, frame +X");

  chain.locals[0].translation[0] = 10.0f;  // the root's frame translation moves everything
  chain.expectJoints({12, 2, 3}, {12, 2, 7}, "root moved", {10, 0, 0});

  // A frame translation along the base's own Y: with Rz(90) the old composition
  // turned it onto -X; summed, it stays on +Y.
  chain.locals[0].translation[0] = 0.0f;
  chain.locals[1].translation[0] = 0.0f;
  chain.locals[1].translation[1] = 5.0f;
  chain.expectJoints({1, 7, 3}, {1, 7, 7}, "base Rz, frame +Y");
}

TEST(PoseJoints, TranslationsScaleToMetres) {
  Chain chain;
  skeletonRigFromHtr(&chain.skeleton, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, 0.02,
                     &chain.rig);
  chain.locals[2].translation[2] = 50.0f;
  chain.expectJoints({0.02, 0.04, 0.06}, {0.02, 0.04, 0.06 + 0.08 + 1.0}, "cm, scale 2");
}

TEST(MetresPerCalibrationUnit, KnowsTheUsualUnits) {
  const auto metres = [](const char* units) {
    double m = 0.0;
    return lengthUnitMetres(units, &m) ? m : 0.0;
  };
  EXPECT_EQ(metres("mm"), 0.001);
  EXPECT_EQ(metres("CM"), 0.01);
  EXPECT_EQ(metres("m"), 1.0);
  EXPECT_EQ(metres("in"), 0.0254);
  EXPECT_EQ(metres("ft"), 0.3048);
  EXPECT_EQ(metres("furlong"), 0.0);
  EXPECT_EQ(metres(""), 0.0);
}

// The motion file's heading, pitch and bank stand for the capture's rotation:
// the converter's chain, undone, gives back the same matrix.
TEST(MotionRotationMatrix, UndoesTheConvertersChainInEveryOrder) {
  const float samples[][3] = {
      {10, -35, 70}, {0, 0, 0}, {-170, 80, 5}, {90, 90, 90}, {33, -89.5f, -120}, {0, 180, 0},
  };
  for (int order = 0; order < HTR_ROTATION_ORDER_COUNT; ++order) {
    for (const auto& rotation : samples) {
      HtrFrame captured{{0, 0, 0}, {rotation[0], rotation[1], rotation[2]}};
      MotionFrame converted;
      motionFramesFromCapture(&captured, 1, order, ROTATION_DEGREES, &converted);
      const HMatrix back = poseMotionRotation(converted.rotation);
      const HMatrix expected = poseCaptureRotation(rotation, order, ROTATION_DEGREES);
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(back.m[r][c], expected.m[r][c], 2e-6)
              << HTR_ROTATION_ORDERS[order].name << " (" << rotation[0] << ", " << rotation[1]
              << ", " << rotation[2] << ") [" << r << "][" << c << "]";
        }
      }
    }
  }
}

TEST(PoseCompose, AppliesTheRightOperandFirst) {
  RigidTransform a = rigidTransformIdentity(), b = rigidTransformIdentity();
  // a: a quarter turn about Z; b: a move along X.
  a.r[0][0] = 0, a.r[0][1] = -1, a.r[1][0] = 1, a.r[1][1] = 0;
  b.t[0] = 1;
  const RigidTransform ab = rigidTransformCompose(&a, &b);
  EXPECT_NEAR(ab.t[0], 0.0, 1e-15);
  EXPECT_NEAR(ab.t[1], 1.0, 1e-15);
  const RigidTransform ba = rigidTransformCompose(&b, &a);
  EXPECT_NEAR(ba.t[0], 1.0, 1e-15);
  EXPECT_NEAR(ba.t[1], 0.0, 1e-15);
}

}  // namespace
}  // namespace pellmora
