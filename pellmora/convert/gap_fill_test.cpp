// Filling frames marked missing: checked against an interpolation written
// here on its own, in double precision and from the rotation's definition.

#include "pellmora/convert/gap_fill.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "pellmora/convert/pipeline.h"
#include "pellmora/htr/htr_rotation.h"
#include "pellmora/htr/htr_scanner.h"
#include "pellmora/testing/scratch_dir.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

using Q = std::array<double, 4>;  // x, y, z, w

Q multiply(const Q& a, const Q& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
          a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
          a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// The turn by `degrees` about axis 0, 1 or 2.
Q axisTurn(int axis, double degrees) {
  const double half = degrees * 3.14159265358979323846 / 360.0;
  Q q{0, 0, 0, std::cos(half)};
  q[static_cast<std::size_t>(axis)] = std::sin(half);
  return q;
}

// The capture's rotation in order "ZYX": Rz * Ry * Rx, X applied first.
Q zyx(const float r[3]) {
  return multiply(multiply(axisTurn(2, r[2]), axisTurn(1, r[1])), axisTurn(0, r[0]));
}

// Normalised interpolation on the shorter arc.
Q nlerp(Q a, Q b, double t) {
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  if (dot < 0)
    for (double& c : b) c = -c;
  Q q;
  double length = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    q[k] = (1 - t) * a[k] + t * b[k];
    length += q[k] * q[k];
  }
  for (double& c : q) c /= std::sqrt(length);
  return q;
}

// 1 - |cos| of half the angle between two rotations: 0 when they are the same.
double apart(const Q& a, const Q& b) {
  return 1.0 - std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
}

HtrFrame frame(float tx, float ty, float tz, float rx, float ry, float rz) {
  return HtrFrame{{tx, ty, tz}, {rx, ry, rz}};
}

constexpr float M = 9999999.0f;
const HtrFrame MARKED = frame(M, M, M, M, M, M);

struct FillCase {
  const char* what;
  std::string states;  // one letter a frame: G good, M missing, N no row
  std::vector<HtrFrame> frames;
  bool result;
};

const FillCase CASES[] = {
    {"a run inside",
     "GMMG",
     {frame(0, 10, -4, 10, 20, 30), MARKED, MARKED, frame(30, -20, 8, 80, -40, 170)},
     true},
    {"the shorter arc across 180 degrees",
     "GMG",
     {frame(0, 0, 0, 0, 0, 170), MARKED, frame(2, 2, 2, 0, 0, -170)},
     true},
    {"a run at the start holds the first good frame",
     "MMGG",
     {MARKED, MARKED, frame(1, 2, 3, 4, 5, 6), frame(7, 8, 9, 10, 11, 12)},
     true},
    {"a run at the end holds the last good frame",
     "GGM",
     {frame(1, 2, 3, 4, 5, 6), frame(7, 8, 9, 10, 11, 12), MARKED},
     true},
    {"frames without rows are not anchors and stay",
     "GNMG",
     {frame(1, 1, 1, 0, 0, 0), HtrFrame{}, MARKED, frame(4, 4, 4, 0, 90, 0)},
     true},
    {"no good frame: the zero pose", "MM", {MARKED, MARKED}, false},
};

HtrFrameState stateOf(char c) {
  return c == 'G' ? HtrFrameState::GOOD : c == 'M' ? HtrFrameState::MISSING : HtrFrameState::NO_ROW;
}

TEST(GapFill, FilledFramesFollowAnIndependentInterpolation) {
  for (const FillCase& c : CASES) {
    SCOPED_TRACE(c.what);
    std::vector<HtrFrameState> states;
    for (const char s : c.states) states.push_back(stateOf(s));
    std::vector<HtrFrame> frames = c.frames;
    const int count = static_cast<int>(frames.size());
    EXPECT_EQ(fillMissingFrames(frames.data(), states.data(), count, HTR_DEFAULT_ROTATION_ORDER,
                                ROTATION_DEGREES),
              c.result);
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      if (states[static_cast<std::size_t>(i)] != HtrFrameState::MISSING) {
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(frames[i].translation[k], c.frames[i].translation[k]);
          EXPECT_EQ(frames[i].rotation[k], c.frames[i].rotation[k]);
        }
        continue;
      }
      int a = i - 1;
      while (a >= 0 && states[static_cast<std::size_t>(a)] != HtrFrameState::GOOD) --a;
      int b = i + 1;
      while (b < count && states[static_cast<std::size_t>(b)] != HtrFrameState::GOOD) ++b;
      HtrFrame expected{};
      Q rotation{0, 0, 0, 1};
      if (a >= 0 && b < count) {
        const double t = static_cast<double>(i - a) / (b - a);
        for (int k = 0; k < 3; ++k)
          expected.translation[k] = static_cast<float>((1 - t) * c.frames[a].translation[k] +
                                                       t * c.frames[b].translation[k]);
        rotation = nlerp(zyx(c.frames[a].rotation), zyx(c.frames[b].rotation), t);
      } else if (a >= 0 || b < count) {
        expected = c.frames[a >= 0 ? a : b];
        rotation = zyx(expected.rotation);
      }
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(frames[i].translation[k], expected.translation[k], 1e-5) << k;
      EXPECT_LT(apart(zyx(frames[i].rotation), rotation), 1e-6);
      for (int k = 0; k < 3; ++k) EXPECT_LT(std::fabs(frames[i].rotation[k]), 1000.0f);
    }
  }
}

// Through the conversion: the default writes the marked rows as they are,
// the fill leaves no marker value, and a marker in the scale column alone
// makes its frame missing.
TEST(GapFill, ConversionFillsOnlyWhenAsked) {
  const std::string head = "[Header]\nNumFrames 3\n[BasePosition]\nA 0 0 0 0 0 0 1\n[A]\n";
  const std::string marked = head +
                             "1 0 0 0 0 0 0 1\n2 9999999 9999999 9999999 9999999 "
                             "9999999 9999999 1\n3 20 20 20 0 0 0 1\n";
  const std::string scaleOnly =
      head + "1 0 0 0 0 0 0 1\n2 5 5 5 0 0 0 9999999\n3 20 20 20 0 0 0 1\n";
  const std::string between = head + "1 0 0 0 0 0 0 1\n2 10 10 10 0 0 0 1\n3 20 20 20 0 0 0 1\n";
  const auto convert = [](const std::string& text, bool fill) {
    testing::ScratchDir dir;
    WorkArea area;
    area.text.assign(text.begin(), text.end());
    const int sections = htrScan(&area);
    ConversionOptions options;
    options.fillGaps = fill;
    EXPECT_EQ(writeMotionFiles(&area, sections, testing::prefixOf(dir).c_str(), options, 1), 1);
    return testing::readFile(dir.path("A.mot"));
  };
  const std::string plain = convert(marked, false);
  EXPECT_NE(plain.find("Key 999.999"), std::string::npos);
  const std::string filled = convert(marked, true);
  EXPECT_EQ(filled.find("999"), std::string::npos);
  EXPECT_EQ(filled, convert(between, false));
  EXPECT_EQ(convert(scaleOnly, false), convert(head + "1 0 0 0 0 0 0 1\n2 5 5 5 0 0 0 1\n3 20 20 "
                                                      "20 0 0 0 1\n",
                                               false));
  EXPECT_EQ(convert(scaleOnly, true), convert(between, false));
}

}  // namespace
}  // namespace pellmora
