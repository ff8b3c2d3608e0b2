#include "pellmora/pose/pose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pellmora/htr/htr_rotation.h"
#include "pellmora/testing/skeleton_text.h"

namespace pellmora {
namespace {

// Single-precision rotation matrices over lever arms of a few units.
constexpr double TOLERANCE = 4e-6;

struct Joint {
  double p[3];
};

// A small hierarchy (its [SegmentNames&Hierarchy] and [BasePosition] rows,
// degrees, order ZYX: Rz * Ry * Rx), one frame row per segment, and the joints
// worked out by hand in each composition.
struct PoseCase {
  const char* name;
  const char* skeleton;
  std::vector<HtrFrame> frame;
  double lengthScale;
  std::vector<Joint> summed;         // T(bt + ft) R(br) R(fr)
  std::vector<Joint> baseThenFrame;  // T(bt) R(br) T(ft) R(fr)
};

// Rz(90) takes (x, y, z) to (-y, x, z), Rx(90) to (x, -z, y), Ry(90) to (z, y, -x).
const PoseCase POSE_CASES[] = {
    {"root turned by its base, moved by its frame",
     "[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n"
     "[BasePosition]\nA 0 0 0 0 0 90 1\nB 0 1 0 0 0 0 1\n",
     {{{1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
     1.0,
     {{{1, 0, 0}}, {{0, 0, 0}}},
     {{{0, 1, 0}}, {{-1, 1, 0}}}},
    {"the same in other units",
     "[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n"
     "[BasePosition]\nA 0 0 0 0 0 90 1\nB 0 1 0 0 0 0 1\n",
     {{{1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
     2.0,
     {{{2, 0, 0}}, {{0, 0, 0}}},
     {{{0, 2, 0}}, {{-2, 2, 0}}}},
    {"a child's frame translation under its base rotation",
     "[SegmentNames&Hierarchy]\nA GLOBAL\nB A\nC B\n"
     "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 0 2 90 0 0 1\nC 0 1 0 0 0 0 1\n",
     {{{0, 0, 0}, {0, 0, 0}}, {{0, 1, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
     1.0,
     {{{0, 0, 0}}, {{0, 1, 2}}, {{0, 1, 3}}},
     {{{0, 0, 0}}, {{0, 0, 3}}, {{0, 0, 4}}}},
    {"the frame rotation applied before the base rotation",
     "[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n"
     "[BasePosition]\nA 0 0 0 0 90 0 1\nB 1 0 0 0 0 0 1\n",
     {{{0, 0, 5}, {0, 0, 90}}, {{0, 0, 0}, {0, 0, 0}}},
     1.0,
     {{{0, 0, 5}}, {{0, 1, 5}}},
     {{{5, 0, 0}}, {{5, 1, 0}}}},
    {"base translation and frame translation on a turned root",
     "[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n"
     "[BasePosition]\nA 10 0 0 90 0 0 1\nB 0 0 3 0 0 0 1\n",
     {{{0, 2, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
     1.0,
     // A: (10, 2, 0); B = A + Rx(90) (0, 0, 3) = A + (0, -3, 0).
     {{{10, 2, 0}}, {{10, -1, 0}}},
     // A: (10, 0, 0) + Rx(90) (0, 2, 0) = (10, 0, 2); B = A + (0, -3, 0).
     {{{10, 0, 2}}, {{10, -3, 2}}}},
};

class PoseCompositions : public ::testing::TestWithParam<PoseCase> {};

std::vector<Joint> jointsOf(const PoseCase& c, int convention) {
  HtrSkeleton skeleton;
  std::string error;
  EXPECT_EQ(testing::readSkeletonText(c.skeleton, &skeleton, &error), HTR_SKELETON_OK) << error;
  SkeletonRig rig;
  skeletonRigFromHtr(&skeleton, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, c.lengthScale, &rig);
  rig.convention = convention;
  std::vector<SegmentFrame> frames(skeleton.segments.size());
  for (std::size_t s = 0; s < frames.size(); ++s) {
    poseSegmentFrame(&c.frame[s], HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, &frames[s]);
  }
  std::vector<RigidTransform> world(frames.size());
  std::vector<Joint> joints(frames.size());
  poseJointPositions(&rig, frames.data(), world.data(), joints.data()->p);
  return joints;
}

void expectJoints(const std::vector<Joint>& actual, const std::vector<Joint>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t s = 0; s < actual.size(); ++s) {
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(actual[s].p[a], expected[s].p[a], TOLERANCE) << "segment " << s << " axis " << a;
    }
  }
}

TEST_P(PoseCompositions, SummedTranslationIsTheDefault) {
  expectJoints(jointsOf(GetParam(), POSE_SUMMED_TRANSLATION), GetParam().summed);
}

TEST_P(PoseCompositions, BaseThenFrameTurnsTheFrameTranslation) {
  expectJoints(jointsOf(GetParam(), POSE_BASE_THEN_FRAME), GetParam().baseThenFrame);
}

// A rig turned by (x, y, z) -> (x, z, -y) poses every joint where the unturned one does,
// turned; and the frame poseFrameOfLocal gives for a local transform composes back to it.
TEST_P(PoseCompositions, ATurnOutsideTheRootsTurnsEveryJointAndFramesComposeBack) {
  const PoseCase& c = GetParam();
  HtrSkeleton skeleton;
  std::string error;
  ASSERT_EQ(testing::readSkeletonText(c.skeleton, &skeleton, &error), HTR_SKELETON_OK) << error;
  for (const int convention : {POSE_SUMMED_TRANSLATION, POSE_BASE_THEN_FRAME}) {
    SkeletonRig rig;
    skeletonRigFromHtr(&skeleton, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, c.lengthScale,
                       &rig);
    rig.convention = convention;
    SkeletonRig turned = rig;
    turned.turned = true;
    turned.turn = RigidTransform{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {0, 0, 0}};
    std::vector<SegmentFrame> frames(skeleton.segments.size());
    for (std::size_t s = 0; s < frames.size(); ++s)
      poseSegmentFrame(&c.frame[s], HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, &frames[s]);
    std::vector<RigidTransform> world(frames.size());
    std::vector<RigidTransform> turnedWorld(frames.size());
    poseWorldTransforms(&rig, frames.data(), world.data());
    poseWorldTransforms(&turned, frames.data(), turnedWorld.data());
    for (std::size_t s = 0; s < frames.size(); ++s) {
      const double* p = world[s].t;
      const double want[3] = {p[0], p[2], -p[1]};
      for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(turnedWorld[s].t[a], want[a], TOLERANCE) << convention << " " << s << a;
      const auto segment = static_cast<int>(s);
      const RigidTransform local = poseLocalTransform(&rig, segment, &frames[s]);
      const RigidTransform frame = poseFrameOfLocal(&rig, segment, &local);
      for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(frame.t[r], c.frame[s].translation[r], TOLERANCE) << convention << " " << s;
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(frame.r[r][k], frames[s].rotation.m[r][k], TOLERANCE) << convention;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hierarchies, PoseCompositions, ::testing::ValuesIn(POSE_CASES));

TEST(SkeletonRig, BuildsTheSummedCompositionByDefault) {
  HtrSkeleton skeleton;
  std::string error;
  ASSERT_EQ(testing::readSkeletonText(POSE_CASES[0].skeleton, &skeleton, &error), HTR_SKELETON_OK);
  SkeletonRig rig;
  rig.convention = POSE_BASE_THEN_FRAME;
  skeletonRigFromHtr(&skeleton, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, 0.5, &rig);
  EXPECT_EQ(rig.convention, POSE_SUMMED_TRANSLATION);
  EXPECT_EQ(rig.parent, (std::vector<int>{-1, 0}));
  EXPECT_EQ(rig.lengthScale, 0.5);
  EXPECT_EQ(rig.base[1].t[1], 0.5);  // B's base translation (0, 1, 0) in half units
}

TEST(PoseWorldTransforms, ComposesRotationsDownTheChain) {
  // A turned Rz(90) by its base, B by Rz(90) in its frame: B's world rotation
  // is Rz(180), which takes (1, 0, 0) to (-1, 0, 0).
  HtrSkeleton skeleton;
  std::string error;
  ASSERT_EQ(testing::readSkeletonText("[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n"
                                      "[BasePosition]\nA 0 0 0 0 0 90 1\nB 0 1 0 0 0 0 1\n",
                                      &skeleton, &error),
            HTR_SKELETON_OK);
  SkeletonRig rig;
  skeletonRigFromHtr(&skeleton, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, 1.0, &rig);
  const HtrFrame rows[2] = {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 90}}};
  SegmentFrame frames[2];
  for (int s = 0; s < 2; ++s) {
    poseSegmentFrame(&rows[s], HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, &frames[s]);
  }
  RigidTransform world[2];
  poseWorldTransforms(&rig, frames, world);
  EXPECT_NEAR(world[1].r[0][0], -1.0, TOLERANCE);
  EXPECT_NEAR(world[1].r[1][1], -1.0, TOLERANCE);
  EXPECT_NEAR(world[1].r[2][2], 1.0, TOLERANCE);
  EXPECT_NEAR(world[1].t[0], -1.0, TOLERANCE);
  EXPECT_NEAR(world[1].t[1], 0.0, TOLERANCE);
  // The local transform of B is its own rotation at its base offset.
  const RigidTransform local = poseLocalTransform(&rig, 1, &frames[1]);
  EXPECT_NEAR(local.r[0][1], -1.0, TOLERANCE);
  EXPECT_EQ(local.t[1], 1.0);
}

// Rows read as the whole local transform: the base pose gives only the parts the
// rows do not. Rows equal to the base stand where the base does under `whole` and twice
// as far under `relative`; a rotation-only segment keeps its base translation, and a
// segment without rows its whole base pose.
TEST(PoseRows, WholeRowsAreTheLocalTransform) {
  HtrSkeleton skeleton;
  std::string error;
  ASSERT_EQ(testing::readSkeletonText("[SegmentNames&Hierarchy]\nA GLOBAL\nB A\n"
                                      "[BasePosition]\nA 0 950 0 0 0 90 1\nB 0 389 0 0 0 0 1\n",
                                      &skeleton, &error),
            HTR_SKELETON_OK);
  const struct {
    const char* what;
    int rows;
    std::vector<unsigned char> parts;
    HtrFrame frame[2];
    Joint joints[2];
  } cases[] = {
      // Rz(180) takes (0, 778, 0) to (0, -778, 0).
      {"rows repeating the base, composed",
       POSE_ROWS_RELATIVE,
       {},
       {{{0, 950, 0}, {0, 0, 90}}, {{0, 389, 0}, {0, 0, 0}}},
       {{{0, 1900, 0}}, {{0, 1122, 0}}}},
      {"rows repeating the base, whole",
       POSE_ROWS_WHOLE,
       {},
       {{{0, 950, 0}, {0, 0, 90}}, {{0, 389, 0}, {0, 0, 0}}},
       {{{0, 950, 0}}, {{-389, 950, 0}}}},
      {"true changes from the base, whole: where the rows say",
       POSE_ROWS_WHOLE,
       {POSE_ROW_ALL, POSE_ROW_ALL},
       {{{0, 15, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
       {{{0, 15, 0}}, {{0, 15, 0}}}},
      {"a rotation-only segment keeps its base translation",
       POSE_ROWS_WHOLE,
       {POSE_ROW_ALL, POSE_ROW_ROTATION},
       {{{0, 950, 0}, {0, 0, 0}}, {{7, 7, 7}, {0, 0, 90}}},
       {{{0, 950, 0}}, {{0, 1339, 0}}}},
      {"a segment without rows keeps its base pose",
       POSE_ROWS_WHOLE,
       {POSE_ROW_NONE, POSE_ROW_ALL},
       {{{5, 5, 5}, {0, 0, 0}}, {{0, 389, 0}, {0, 0, 0}}},
       {{{0, 950, 0}}, {{-389, 950, 0}}}},
      {"one translation axis given",
       POSE_ROWS_WHOLE,
       {POSE_ROW_NONE, static_cast<unsigned char>(POSE_ROW_ROTATION | POSE_ROW_TRANSLATION_X)},
       {{{0, 0, 0}, {0, 0, 0}}, {{10, 0, 3}, {0, 0, 0}}},
       {{{0, 950, 0}}, {{-389, 960, 0}}}},
  };
  for (const auto& c : cases) {
    SkeletonRig rig;
    skeletonRigFromHtr(&skeleton, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, 1.0, &rig);
    rig.rows = c.rows;
    rig.rowParts = c.parts;
    SegmentFrame frames[2];
    for (int s = 0; s < 2; ++s)
      poseSegmentFrame(&c.frame[s], HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, &frames[s]);
    RigidTransform world[2];
    Joint joints[2];
    poseJointPositions(&rig, frames, world, joints[0].p);
    for (int s = 0; s < 2; ++s)
      for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(joints[s].p[a], c.joints[s].p[a], 1e-3) << c.what << ": segment " << s;
  }
}

// The parts each segment's rows give come from the capture's tracks: every part of a
// segment with a section (its track's translation axes), none of one without.
TEST(PoseRows, PartsFollowTheCapturesTracks) {
  HtrSkeleton skeleton;
  std::string error;
  ASSERT_EQ(testing::readSkeletonText("[SegmentNames&Hierarchy]\nA GLOBAL\nB A\nC B\n"
                                      "[BasePosition]\nA 0 0 0 0 0 0 1\nB 0 1 0 0 0 0 1\n"
                                      "C 0 1 0 0 0 0 1\n",
                                      &skeleton, &error),
            HTR_SKELETON_OK);
  WorkArea area;
  const std::string names = "C\nA\nB\n";
  area.text.assign(names.begin(), names.end());
  for (std::size_t u = 0; u < 3; ++u) {
    SegmentTrack track;
    track.name = std::string_view(area.text.data() + 2 * u, 1);
    area.segments.push_back(std::move(track));
  }
  area.segments[0].translationAxes = 0;  // C: rotations only
  SkeletonRig rig;
  skeletonRigFromHtr(&skeleton, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, 1.0, &rig);
  EXPECT_EQ(poseRowParts(&rig, 2), POSE_ROW_ALL);                   // relative: every part composed
  skeletonRigReadRows(&area, 2, &skeleton, POSE_ROWS_WHOLE, &rig);  // B has no section
  EXPECT_EQ(rig.rows, POSE_ROWS_WHOLE);
  EXPECT_EQ(rig.rowParts,
            (std::vector<unsigned char>{POSE_ROW_ALL, POSE_ROW_NONE, POSE_ROW_ROTATION}));
  skeletonRigFromHtr(&skeleton, HTR_DEFAULT_ROTATION_ORDER, ROTATION_DEGREES, 1.0, &rig);
  EXPECT_EQ(rig.rows, POSE_ROWS_RELATIVE);
  EXPECT_TRUE(rig.rowParts.empty());
}

TEST(RigidTransformCompose, AppliesTheRightOperandFirst) {
  RigidTransform move = rigidTransformIdentity();
  move.t[0] = 1.0;
  RigidTransform turn{};  // Rz(90)
  turn.r[0][1] = -1.0;
  turn.r[1][0] = 1.0;
  turn.r[2][2] = 1.0;
  const RigidTransform turnThenMove = rigidTransformCompose(&move, &turn);
  const RigidTransform moveThenTurn = rigidTransformCompose(&turn, &move);
  EXPECT_EQ(turnThenMove.t[0], 1.0);
  EXPECT_EQ(turnThenMove.t[1], 0.0);
  EXPECT_EQ(moveThenTurn.t[0], 0.0);
  EXPECT_EQ(moveThenTurn.t[1], 1.0);
}

}  // namespace
}  // namespace pellmora
