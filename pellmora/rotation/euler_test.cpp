/*
 * Checks the conversions between Euler angles, quaternions and matrices against references worked
 * out separately: products of elementary rotations in double precision, pinned bit patterns, and
 * round trips. A table of 24 orders drives the broad tests, which copy a sample, put the row's
 * code into its w and then convert, because eulerToQuat and eulerToMatrix take the order from w,
 * while the reverse conversions take it as an argument. Accuracy is judged on matrices, since
 * different angle triples or a negated quaternion can describe the same rotation. Tests share
 * nothing but constants, so they can run in any order.
 */
#include "pellmora/rotation/euler.h"
#include "pellmora/testing/same_bits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pellmora {
namespace {

// Comparing bit patterns tells 0.0f from -0.0f, which == treats as equal.
std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

using testing::sameBits;

// One row of the order table: name, packed fields, and the matrix as a product
// R_axis[0](angle[slot[0]]) * R_axis[1](angle[slot[1]]) * R_axis[2](angle[slot[2]])
// of the record's angles (slot 0 = x, 1 = y, 2 = z).
struct OrderRow {
  EulerOrder code;
  int inner, parity, repetition, frame;
  // Leftmost factor first. With column vectors the rightmost factor acts first, so axis[2] equals
  // the row's inner axis.
  int axis[3];
  // Static orders list the slots as z, y, x and rotating orders as x, y, z.
  int slot[3];
};

// Slot numbers into the record's angles, kept apart from the axis constants X, Y and Z although
// the values agree.
constexpr int x_ = 0, y_ = 1, z_ = 2;

// Rows must stay in code order, because the packing test compares a row's position with its code.
// The axis products are written out rather than derived from EULER_NEXT_AXIS, so a wrong entry
// there shows up as a mismatch. A static row and the rotating row after it have the same axes and
// differ in slot order. Row 17, for example, reads R_Y(x) * R_X(y) * R_Z(z).
constexpr OrderRow ORDER_TABLE[24] = {
    {EULER_XYZ_STATIC, X, 0, 0, 0, {Z, Y, X}, {z_, y_, x_}},
    {EULER_ZYX_ROTATING, X, 0, 0, 1, {Z, Y, X}, {x_, y_, z_}},
    {EULER_XYX_STATIC, X, 0, 1, 0, {X, Y, X}, {z_, y_, x_}},
    {EULER_XYX_ROTATING, X, 0, 1, 1, {X, Y, X}, {x_, y_, z_}},
    {EULER_XZY_STATIC, X, 1, 0, 0, {Y, Z, X}, {z_, y_, x_}},
    {EULER_YZX_ROTATING, X, 1, 0, 1, {Y, Z, X}, {x_, y_, z_}},
    {EULER_XZX_STATIC, X, 1, 1, 0, {X, Z, X}, {z_, y_, x_}},
    {EULER_XZX_ROTATING, X, 1, 1, 1, {X, Z, X}, {x_, y_, z_}},
    {EULER_YZX_STATIC, Y, 0, 0, 0, {X, Z, Y}, {z_, y_, x_}},
    {EULER_XZY_ROTATING, Y, 0, 0, 1, {X, Z, Y}, {x_, y_, z_}},
    {EULER_YZY_STATIC, Y, 0, 1, 0, {Y, Z, Y}, {z_, y_, x_}},
    {EULER_YZY_ROTATING, Y, 0, 1, 1, {Y, Z, Y}, {x_, y_, z_}},
    {EULER_YXZ_STATIC, Y, 1, 0, 0, {Z, X, Y}, {z_, y_, x_}},
    {EULER_ZXY_ROTATING, Y, 1, 0, 1, {Z, X, Y}, {x_, y_, z_}},
    {EULER_YXY_STATIC, Y, 1, 1, 0, {Y, X, Y}, {z_, y_, x_}},
    {EULER_YXY_ROTATING, Y, 1, 1, 1, {Y, X, Y}, {x_, y_, z_}},
    {EULER_ZXY_STATIC, Z, 0, 0, 0, {Y, X, Z}, {z_, y_, x_}},
    {EULER_YXZ_ROTATING, Z, 0, 0, 1, {Y, X, Z}, {x_, y_, z_}},
    {EULER_ZXZ_STATIC, Z, 0, 1, 0, {Z, X, Z}, {z_, y_, x_}},
    {EULER_ZXZ_ROTATING, Z, 0, 1, 1, {Z, X, Z}, {x_, y_, z_}},
    {EULER_ZYX_STATIC, Z, 1, 0, 0, {X, Y, Z}, {z_, y_, x_}},
    {EULER_XYZ_ROTATING, Z, 1, 0, 1, {X, Y, Z}, {x_, y_, z_}},
    {EULER_ZYZ_STATIC, Z, 1, 1, 0, {Z, Y, Z}, {z_, y_, x_}},
    {EULER_ZYZ_ROTATING, Z, 1, 1, 1, {Z, Y, Z}, {x_, y_, z_}},
};

// Double precision keeps the reference's own rounding far below the float error being measured.
struct M3 {
  double m[3][3];
};

// Right-handed turn for column vectors: a positive angle about Z carries the X axis toward Y, as
// the first column (c, s, 0) shows. Any axis other than X or Y is taken as Z.
M3 elementary(int axis, double a) {
  const double c = std::cos(a), s = std::sin(a);
  switch (axis) {
    case X: return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    case Y: return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    default: return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
  }
}

M3 product(const M3& a, const M3& b) {
  // Must start zeroed, since the loop accumulates into it.
  M3 p{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int n = 0; n < 3; ++n) p.m[r][c] += a.m[r][n] * b.m[n][c];
  return p;
}

M3 expectedMatrix(const OrderRow& row, const EulerAngles& e) {
  // The record's floats are widened, not retyped as decimals, so the reference starts from exactly
  // the angles the conversion received.
  const double angle[3] = {e.x, e.y, e.z};
  M3 m = elementary(row.axis[0], angle[row.slot[0]]);
  m = product(m, elementary(row.axis[1], angle[row.slot[1]]));
  return product(m, elementary(row.axis[2], angle[row.slot[2]]));
}

// The rotation of a quaternion of any non-zero length, in double.
M3 quatMatrix(const Quat& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  // Folds the normalisation into the factor: for |q| = 2 it is 2 / 4 = 0.5. A zero quaternion
  // would divide by zero, so callers must not pass one.
  const double s = 2.0 / (x * x + y * y + z * z + w * w);
  return {{{1 - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y)},
           {s * (x * y + w * z), 1 - s * (x * x + z * z), s * (y * z - w * x)},
           {s * (x * z - w * y), s * (y * z + w * x), 1 - s * (x * x + y * y)}}};
}

// Largest absolute difference over the upper-left 3x3. Row and column W are not looked at, so a
// test that cares about them checks them itself.
double maxDiff(const HMatrix& m, const M3& e) {
  double d = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) d = std::fmax(d, std::fabs(m.m[r][c] - e.m[r][c]));
  return d;
}

HMatrix identityMatrix() {
  HMatrix m{};
  for (int r = 0; r < 4; ++r) m.m[r][r] = 1.0f;
  return m;
}

// The w of 0 is replaced by tests that loop over orders. The middle angles lie strictly inside
// ±pi/2 and are not zero, which keeps both the plain orders (cosine near 0) and the repeating ones
// (sine near 0) away from gimbal lock.
const EulerAngles ANGLE_SAMPLES[] = {
    {0.3f, 0.5f, -0.2f, 0},
    {1.1f, -0.7f, 2.5f, 0},
    {-2.9f, 1.3f, 0.05f, 0},
};

TEST(EulerOrder, PacksFieldsAndNamesTheTableRows) {
  // ((2 * 2 + 0) * 2 + 0) * 2 + 1 = 17.
  EXPECT_EQ(eulerOrder(Z, 0, 0, 1), 17);
  EXPECT_EQ(eulerOrder(Y, 1, 0, 1), 13);
  EXPECT_EQ(eulerOrder(X, 0, 0, 0), 0);
  for (int c = 0; c < 24; ++c) {
    const OrderRow& row = ORDER_TABLE[c];
    EXPECT_EQ(row.code, c);
    EXPECT_EQ(eulerOrder(row.inner, row.parity, row.repetition, row.frame), c);
  }
}

TEST(EulerOrder, MakeEulerStoresOrderAsFloat) {
  const EulerAngles e = makeEuler(0.25f, -0.5f, 1.0f, EULER_YXZ_ROTATING);
  EXPECT_TRUE(sameBits(e, EulerAngles{0.25f, -0.5f, 1.0f, 17.0f}));
}

TEST(EulerToMatrix, EveryOrderIsItsProductOfElementaryRotations) {
  for (const OrderRow& row : ORDER_TABLE) {
    for (EulerAngles e : ANGLE_SAMPLES) {
      e.w = static_cast<float>(row.code);
      // Prefilled with a non-zero pattern so that an element eulerToMatrix failed to write could
      // not pass as a zero that happened to be there.
      HMatrix m = testing::filledWithBytes<HMatrix>(0x7f);
      eulerToMatrix(&e, &m);
      // A few float roundings of values of magnitude <= 1.
      EXPECT_LT(maxDiff(m, expectedMatrix(row, e)), 4e-7) << "order " << row.code;
      for (int n = 0; n < 3; ++n) {
        // Compared as bits, so a negative zero would fail too.
        EXPECT_EQ(bits(m.m[n][W]), bits(0.0f));
        EXPECT_EQ(bits(m.m[W][n]), bits(0.0f));
      }
      EXPECT_EQ(m.m[W][W], 1.0f);
    }
  }
}

TEST(EulerToQuat, EveryOrderAgreesWithTheMatrix) {
  for (const OrderRow& row : ORDER_TABLE) {
    for (EulerAngles e : ANGLE_SAMPLES) {
      e.w = static_cast<float>(row.code);
      Quat q;
      eulerToQuat(&e, &q);
      HMatrix m;
      eulerToMatrix(&e, &m);
      // Both sides carry float rounding of their own (one ulp near 1 is 6e-8),
      // so "about 1e-7" is taken as 1.5e-7; the worst sample reaches 1.01e-7.
      EXPECT_LT(maxDiff(m, quatMatrix(q)), 1.5e-7) << "order " << row.code;
      // The length needs its own check, because quatMatrix divides it out and would hide a
      // quaternion of the wrong size.
      const double norm =
          std::sqrt(double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z + double{q.w} * q.w);
      EXPECT_NEAR(norm, 1.0, 3e-7);
    }
  }
}

TEST(EulerFromMatrix, EveryOrderRecoversTheRotationInItsRange) {
  const double pi = 3.141592653589793;
  for (const OrderRow& row : ORDER_TABLE) {
    for (EulerAngles e : ANGLE_SAMPLES) {
      e.w = static_cast<float>(row.code);
      HMatrix m;
      eulerToMatrix(&e, &m);
      EulerAngles back;
      eulerFromMatrix(&m, row.code, &back);
      EXPECT_EQ(back.w, static_cast<float>(row.code));
      // The rotation is compared, not the angles, because a sample may lie outside the range the
      // order returns. In order 2 a middle angle of -0.7 comes back as 0.7, with the outer angles
      // shifted by pi.
      EXPECT_LT(maxDiff(m, expectedMatrix(row, back)), 1e-6) << "order " << row.code;
      // The slack is needed because pi rounded to float is slightly larger than pi in double.
      EXPECT_LE(std::fabs(back.x), pi + 1e-6);
      EXPECT_LE(std::fabs(back.z), pi + 1e-6);
      // Repeating orders get the middle angle from atan2 with a non-negative root as first
      // argument, giving 0..pi, and odd parity then negates it to -pi..0. Plain orders have the
      // root as second argument, giving -pi/2..pi/2 under either parity.
      const double lo = row.repetition ? (row.parity ? -pi : 0.0) : -pi / 2;
      const double hi = row.repetition ? (row.parity ? 0.0 : pi) : pi / 2;
      EXPECT_GE(back.y, lo - 1e-6) << "order " << row.code;
      EXPECT_LE(back.y, hi + 1e-6) << "order " << row.code;

      Quat q;
      eulerToQuat(&e, &q);
      EulerAngles viaQuat;
      // Second route to the same rotation, through the matrix that eulerFromQuat builds
      // internally.
      eulerFromQuat(&q, row.code, &viaQuat);
      EXPECT_LT(maxDiff(m, expectedMatrix(row, viaQuat)), 1e-6) << "order " << row.code;
    }
  }
}

// Pinned results, computed apart from this code by following the conversion
// steps with every intermediate rounded to single precision.
TEST(EulerConversions, GoldenBits) {
  struct Case {
    EulerAngles in;
    // Independent of the order in in.w: the third case goes in as order 22 and comes out as order
    // 3.
    int outOrder;
    std::uint32_t quat[4];
    std::uint32_t back[3];  // eulerFromQuat of quat in outOrder
    // Upper-left 3x3 of the matrix of `in`, row by row, in the order given by in.w.
    std::uint32_t matrix[9];
  };
  // The last case has a middle angle of 2.0, beyond pi/2, so its returned angles are a different
  // triple for the same rotation.
  const Case cases[] = {
      {{0.3f, 0.5f, -0.2f, 0},
       17,
       {0x3e2c88e5, 0x3e6a7184, 0xbe079be0, 0x3f731610},
       {0x3edf0386, 0x3ec7eb9d, 0xbe423a3e},
       {0x3f5c2ed1, 0x3ea8450e, 0x3ec7c4a6, 0xbe32887a, 0x3f687c41, 0xbec2e0f6, 0xbef57744,
        0x3e84c8a8, 0x3f56a082}},
      {{1.1f, -0.7f, 2.5f, 13},
       17,
       {0xbf0ee171, 0x3f341684, 0xbdfb11f2, 0x3ed85ff6},
       {0x40112914, 0xbe9b9a95, 0xbf996e32},
       {0xbca226c0, 0xbf2e7f81, 0x3f3b3ec3, 0xbf638cd0, 0x3eb1a0bc, 0x3e993834, 0xbeea5c78,
        0xbf24eb73, 0xbf1cdd15}},
      {{-2.9f, 1.3f, 0.05f, 22},
       3,
       {0xbf1a37a6, 0x3d6d19d9, 0xbf49a2a1, 0x3decdcaf},
       {0xc0383a33, 0x3fe91159, 0x3dee3815},
       {0xbe7d630d, 0x3de64a68, 0x3f765cd5, 0xbe80fd25, 0xbf776f91, 0x3d454127, 0x3f6f81d3,
        0xbe6c1034, 0x3e88f59d}},
      {{0.3f, 2.0f, -0.2f, 17},
       17,
       {0x3f51deb9, 0x3e2752dc, 0xbe36bcb1, 0x3f04de01},
       {0xc035dca7, 0x3f921fb7, 0x403c430e},
       {0x3f620640, 0x3ee803fc, 0xbdfbdcd6, 0x3da951d5, 0xbed0d1ee, 0xbf68c7b7, 0xbeeca6dc,
        0x3f4aeba9, 0xbecb8d05}},
  };
  for (const Case& c : cases) {
    Quat q;
    eulerToQuat(&c.in, &q);
    // No tolerance: even regrouping a float sum inside the conversion can change a last bit and
    // fail here.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(bits(component(&q, n)), c.quat[n]) << c.in.w << " q" << n;
    EulerAngles back;
    eulerFromQuat(&q, c.outOrder, &back);
    for (int n = 0; n < 3; ++n)
      EXPECT_EQ(bits(component(&back, n)), c.back[n]) << c.in.w << " e" << n;
    HMatrix m;
    eulerToMatrix(&c.in, &m);
    // n / 3 is the row and n % 3 the column, so n = 5 is row 1, column 2.
    for (int n = 0; n < 9; ++n)
      EXPECT_EQ(bits(m.m[n / 3][n % 3]), c.matrix[n]) << c.in.w << " m" << n;
  }
}

TEST(EulerOrderUnpacking, OrderFromWTruncatesAndIgnoresHighBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float w;
    // The plain code in 0..23 that w must behave like.
    int actsAs;
  };
  // Truncation comes first, then the low five bits count. -2.5 becomes -2, whose low bits are
  // 11110: inner field 3 selects X like field 0, leaving 6. -9 ends in 10111, which is 23, and 49
  // is 32 + 17. 2^62 still fits a 64-bit integer but its low 32 bits are zero, whereas 2^63,
  // infinities and NaN are replaced by order 0.
  const Case cases[] = {
      {17.9f, 17}, {-1.0f, 7},  {nan, 0},     {-nan, 0},    {0x1p63f, 0},      {-0x1p63f, 0},
      {inf, 0},    {-inf, 0},   {0x1p70f, 0}, {-0.9f, 0},   {24.0f, 0},        {29.0f, 5},
      {31.0f, 7},  {49.0f, 17}, {-2.5f, 6},   {0x1p62f, 0}, {16777234.0f, 18}, {-9.0f, 23},
  };
  for (const Case& c : cases) {
    for (const EulerAngles& sample : ANGLE_SAMPLES) {
      EulerAngles given = sample, plain = sample;
      given.w = c.w;
      plain.w = static_cast<float>(c.actsAs);
      Quat qGiven, qPlain;
      eulerToQuat(&given, &qGiven);
      eulerToQuat(&plain, &qPlain);
      // Exact equality is fair, since both records unpack to the same axes and flags and then go
      // through identical arithmetic.
      EXPECT_TRUE(sameBits(qGiven, qPlain)) << "w " << c.w;
      HMatrix mGiven, mPlain;
      eulerToMatrix(&given, &mGiven);
      eulerToMatrix(&plain, &mPlain);
      EXPECT_TRUE(sameBits(mGiven, mPlain)) << "w " << c.w;
    }
  }
}

TEST(EulerOrderUnpacking, OrderArgumentIgnoresHighBitsButIsWrittenWhole) {
  const EulerAngles e{1.1f, -0.7f, 2.5f, 17.0f};
  HMatrix m;
  eulerToMatrix(&e, &m);
  // The low five bits are 17, 17, 25 and 17; the last value is -15 as an int.
  for (int order : {17 + 32, 17 + 64, 1 + 24, static_cast<int>(0xFFFFFFF1u)}) {
    EulerAngles wide, plain;
    eulerFromMatrix(&m, order, &wide);
    const int low = order & 31;
    // Rewrites inner field 3 as field 0, because both select X: 25 becomes 1.
    eulerFromMatrix(&m, (low >> 3) == 3 ? (low & 7) : low, &plain);
    EXPECT_EQ(bits(wide.x), bits(plain.x)) << order;
    EXPECT_EQ(bits(wide.y), bits(plain.y)) << order;
    EXPECT_EQ(bits(wide.z), bits(plain.z)) << order;
    // The unreduced argument is stored, so order 49 gives w = 49, not 17.
    EXPECT_EQ(wide.w, static_cast<float>(order));
  }
}

TEST(EulerFromMatrix, IdentityGivesSignedZerosExactly) {
  // The middle angle is atan2(-r[k][i], cy); for the identity that is atan2(-0, 1), which keeps
  // the minus sign.
  const EulerAngles expected{0.0f, -0.0f, 0.0f, 17.0f};
  const HMatrix id = identityMatrix();
  EulerAngles e;
  eulerFromMatrix(&id, EULER_YXZ_ROTATING, &e);
  EXPECT_TRUE(sameBits(e, expected));

  const Quat unit{0, 0, 0, 1};
  eulerFromQuat(&unit, EULER_YXZ_ROTATING, &e);
  EXPECT_TRUE(sameBits(e, expected));

  // A zero length makes the scale factor 0 instead of dividing, which leaves exactly the identity
  // matrix.
  const Quat zero{0, 0, 0, 0};
  eulerFromQuat(&zero, EULER_YXZ_ROTATING, &e);
  EXPECT_TRUE(sameBits(e, expected));
  EXPECT_EQ(bits(e.y), 0x80000000u);
}

TEST(EulerFromMatrix, IgnoresRowAndColumnW) {
  const EulerAngles angles{0.3f, 0.5f, -0.2f, 17.0f};
  HMatrix clean, dirty;
  eulerToMatrix(&angles, &clean);
  dirty = clean;
  // Overwrites all seven elements of row and column W; the shared corner ends as -3.
  for (int n = 0; n < 4; ++n) {
    dirty.m[n][W] = 5.0f + static_cast<float>(n);
    dirty.m[W][n] = -3.0f;
  }
  // Which elements are read depends on the order, so every order is tried.
  for (int order = 0; order < 24; ++order) {
    EulerAngles a, b;
    eulerFromMatrix(&clean, order, &a);
    eulerFromMatrix(&dirty, order, &b);
    EXPECT_TRUE(sameBits(a, b)) << order;
  }
}

TEST(EulerFromQuat, NonUnitQuaternionActsAsItsNormalisedForm) {
  const EulerAngles angles{0.3f, 0.5f, -0.2f, 17.0f};
  Quat q;
  eulerToQuat(&angles, &q);
  // |q|^2 grows from about 1 to about 16, and the factor 2 / |q|^2 shrinks from about 2 to about
  // 0.125 to match.
  const Quat big{q.x * 4, q.y * 4, q.z * 4, q.w * 4};  // exact scaling
  EulerAngles a, b;
  eulerFromQuat(&q, 17, &a);
  eulerFromQuat(&big, 17, &b);
  EXPECT_NEAR(a.x, b.x, 2e-7);
  EXPECT_NEAR(a.y, b.y, 2e-7);
  EXPECT_NEAR(a.z, b.z, 2e-7);
  // The original angles themselves come back because 0.5 lies inside the ±pi/2 range of order 17's
  // middle angle.
  EXPECT_NEAR(a.x, 0.3f, 1e-6);
  EXPECT_NEAR(a.y, 0.5f, 1e-6);
  EXPECT_NEAR(a.z, -0.2f, 1e-6);
}

TEST(EulerFromQuat, GimbalLockPutsTheWholeTurnInOneAngle) {
  const double pi = 3.141592653589793;
  // With the middle angle at pi/2 the two outer turns share one axis, so only the difference z - x
  // = -0.2 - 0.3 = -0.5 can be recovered.
  const EulerAngles angles{0.3f, static_cast<float>(pi / 2), -0.2f, 17.0f};
  Quat q;
  eulerToQuat(&angles, &q);
  EulerAngles e;
  eulerFromQuat(&q, EULER_YXZ_ROTATING, &e);
  // Exactly +0: the locked branch sets the third angle to literal zero, and the rotating-frame
  // swap moves it into x.
  EXPECT_EQ(bits(e.x), bits(0.0f));
  EXPECT_NEAR(e.y, pi / 2, 1e-6);
  EXPECT_NEAR(e.z, -0.5, 1e-6);
  EXPECT_EQ(e.w, 17.0f);
}

TEST(EulerFromQuat, MiddleAngleBeyondHalfPiFoldsBack) {
  const double pi = 3.141592653589793;
  const EulerAngles angles{0.3f, 2.0f, -0.2f, 17.0f};
  Quat q;
  eulerToQuat(&angles, &q);
  EulerAngles e;
  eulerFromQuat(&q, EULER_YXZ_ROTATING, &e);
  // (x, y, z) and (x - pi, pi - y, z + pi) are the same rotation in this order. The second form
  // brings the middle angle to about 1.14, within ±pi/2.
  EXPECT_NEAR(e.x, 0.3 - pi, 1e-6);
  EXPECT_NEAR(e.y, pi - 2.0, 1e-6);
  EXPECT_NEAR(e.z, pi - 0.2, 1e-6);
}

TEST(EulerConversions, LeaveTheInputRecordUnchangedAndAllowInPlaceQuat) {
  for (int order = 0; order < 24; ++order) {
    const EulerAngles original{1.1f, -0.7f, 2.5f, static_cast<float>(order)};
    EulerAngles e = original;
    Quat q;
    eulerToQuat(&e, &q);
    EXPECT_TRUE(sameBits(e, original)) << order;
    HMatrix m;
    eulerToMatrix(&e, &m);
    EXPECT_TRUE(sameBits(e, original)) << order;
    const HMatrix before = m;
    EulerAngles out;
    eulerFromMatrix(&m, order, &out);
    EXPECT_TRUE(sameBits(m, before)) << order;

    // The quaternion written over its own angle record equals the plain one
    // (union punning, which GCC and Clang define).
    union {
      EulerAngles e;
      Quat q;
    } shared{original};
    // Works because eulerToQuat has read x, y, z and w before its first store; storing q->x any
    // earlier would replace an angle still to be used.
    eulerToQuat(&shared.e, &shared.q);
    EXPECT_TRUE(sameBits(shared.q, q)) << order;
  }
}

TEST(EulerRecords, ComponentsAreAddressableByIndex) {
  Quat q{1, 2, 3, 4};
  component(&q, Z) = 7;
  EXPECT_EQ(q.z, 7.0f);
  const Quat& cq = q;
  EXPECT_EQ(component(&cq, W), 4.0f);
  EulerAngles e{5, 6, 7, 8};
  component(&e, X) = -1;
  EXPECT_EQ(e.x, -1.0f);
  // The cast picks the const overload, which returns a value; a plain &e would pick the one
  // returning a reference.
  EXPECT_EQ(component(static_cast<const EulerAngles*>(&e), Y), 6.0f);
}

}  // namespace
}  // namespace pellmora

namespace pellmora {
namespace {

// eulerFromQuat forms 2 / |q|^2 as a float division: the same bits as the
// double quotient narrowed, since double holds more than twice float's digits.
TEST(EulerFromQuat, FloatQuotientEqualsNarrowedDoubleQuotient) {
  // Xorshift state: the fixed seed repeats the same sequence on every run. It must not be zero,
  // since zero maps to itself.
  std::uint32_t x = 0x12345678u;
  for (int n = 0; n < 1000000; ++n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Clearing the sign bit leaves non-negative patterns across the whole exponent range, as a sum
    // of squares would be.
    const float nq = std::bit_cast<float>(x & 0x7fffffffu);
    // The negated comparison drops NaN as well as zero, matching the inputs for which
    // eulerFromQuat does not divide.
    if (!(nq > 0.0f) || std::isinf(nq)) continue;
    const float viaDouble = static_cast<float>(2.0 / static_cast<double>(nq));
    // ASSERT ends the test at the first mismatch instead of reporting up to a million.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(2.0f / nq), std::bit_cast<std::uint32_t>(viaDouble))
        << nq;
  }
}

}  // namespace
}  // namespace pellmora
