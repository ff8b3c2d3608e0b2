#include "pellmora/geom/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "pellmora/testing/same_bits.h"

namespace pellmora {
namespace {

constexpr const auto& sameBits = testing::sameFloatBits;

// Expected outputs of the 1998 MT19937 with its 69069 seeding, computed with an
// independent throwaway script written from the algorithm's description.
constexpr std::uint32_t SEED4357_FIRST[8] = {2867219139u, 1585203162u, 3113124129u, 2953900839u,
                                             2463794868u, 3482265796u, 1164297043u, 3598195569u};
constexpr std::uint32_t SEED4357_AT_624[4] = {1044672925u, 1965277612u, 1713774522u, 1215426812u};
constexpr std::uint32_t SEED1_FIRST[8] = {3556162021u, 4012392791u, 221657543u,  586320575u,
                                          3355844478u, 1469533884u, 3503894243u, 3772467657u};
constexpr std::uint32_t SEED1_AT_624[4] = {2383753642u, 3261372956u, 2153463253u, 2357138193u};
constexpr std::uint32_t SEED1_AT_1248[3] = {1157195907u, 2276970940u, 2969742817u};

constexpr float TWO_TO_MINUS_32 = 0x1p-32f;

// Draws `count` outputs and reports the first mismatch with `expected`.
bool nextOutputsAre(const std::uint32_t* expected, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t got = mtNext();
    if (got != expected[i]) {
      std::fprintf(stderr, "output %d: got %u, expected %u\n", i, got, expected[i]);
      return false;
    }
  }
  return true;
}

void skipOutputs(int count) {
  for (int i = 0; i < count; ++i) {
    mtNext();
  }
}

// The generator's state is module-global, so the load state is observed in a
// fresh process: the threadsafe death-test style re-executes the test binary.
class MtLoadState : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(MtLoadState, FirstDrawSeedsWithTheDefault) {
  EXPECT_EXIT(
      {
        bool ok = nextOutputsAre(SEED4357_FIRST, 8);
        skipOutputs(624 - 8);
        ok = ok && nextOutputsAre(SEED4357_AT_624, 4);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MtLoadState, FirstUnitDrawsAreOutputsTimesTwoToMinus32) {
  EXPECT_EXIT(
      {
        bool ok = true;
        for (std::uint32_t output : SEED4357_FIRST) {
          ok = ok && sameBits(randUnit(), static_cast<float>(output) * TWO_TO_MINUS_32);
        }
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MtSeed, DefaultSeedAndSeedOne) {
  mtSeed(MT_DEFAULT_SEED);
  EXPECT_TRUE(nextOutputsAre(SEED4357_FIRST, 8));
  mtSeed(1);
  EXPECT_TRUE(nextOutputsAre(SEED1_FIRST, 8));
  skipOutputs(624 - 8);
  EXPECT_TRUE(nextOutputsAre(SEED1_AT_624, 4));
  skipOutputs(624 - 4);
  EXPECT_TRUE(nextOutputsAre(SEED1_AT_1248, 3));
  // Reseeding mid-block starts over.
  mtSeed(1);
  EXPECT_TRUE(nextOutputsAre(SEED1_FIRST, 8));
}

TEST(MtSetState, ZeroStateGivesZerosAcrossBlocks) {
  const std::uint32_t zeros[MT_STATE_WORDS] = {};
  mtSetState(zeros);
  for (int i = 0; i < 2 * MT_STATE_WORDS + 5; ++i) {
    ASSERT_EQ(mtNext(), 0u) << i;
  }
}

// Inverts the output tempering, so a test can choose the outputs it will see.
std::uint32_t undoRightShift(std::uint32_t y, int shift) {
  std::uint32_t x = y;
  for (int i = 0; i < 32 / shift; ++i) {
    x = y ^ (x >> shift);
  }
  return x;
}
std::uint32_t undoLeftShift(std::uint32_t y, int shift, std::uint32_t mask) {
  std::uint32_t x = y;
  for (int i = 0; i < 32 / shift; ++i) {
    x = y ^ ((x << shift) & mask);
  }
  return x;
}
std::uint32_t untemper(std::uint32_t y) {
  y = undoRightShift(y, 18);
  y = undoLeftShift(y, 15, 0xEFC60000u);
  y = undoLeftShift(y, 7, 0x9D2C5680u);
  return undoRightShift(y, 11);
}

// Sets a state whose next block starts with the given outputs: with words 0 to
// 227 zero, the first 227 twisted words are copies of words 397 onward.
void programOutputs(std::initializer_list<std::uint32_t> outputs) {
  ASSERT_LE(outputs.size(), 227u);
  std::uint32_t words[MT_STATE_WORDS] = {};
  int i = 397;
  for (std::uint32_t output : outputs) {
    words[i++] = untemper(output);
  }
  mtSetState(words);
}

constexpr std::uint32_t MAX_OUTPUT = 0xFFFFFFFFu;

TEST(ProgrammedOutputs, ComeOutInOrder) {
  programOutputs({7u, MAX_OUTPUT, 0x80000000u, 12345u});
  EXPECT_EQ(mtNext(), 7u);
  EXPECT_EQ(mtNext(), MAX_OUTPUT);
  EXPECT_EQ(mtNext(), 0x80000000u);
  EXPECT_EQ(mtNext(), 12345u);
}

TEST(MtUnitFloat, RoundingAtTheTop) {
  const float belowOne = std::nextafter(1.0f, 0.0f);
  programOutputs({0u, 1u, 0x80000000u, MAX_OUTPUT - 128, MAX_OUTPUT - 127, MAX_OUTPUT});
  EXPECT_PRED2(sameBits, mtUnitFloat(), 0.0f);
  EXPECT_PRED2(sameBits, mtUnitFloat(), TWO_TO_MINUS_32);
  EXPECT_PRED2(sameBits, mtUnitFloat(), 0.5f);
  EXPECT_PRED2(sameBits, mtUnitFloat(), belowOne);  // 2^32 - 129
  EXPECT_PRED2(sameBits, mtUnitFloat(), 1.0f);      // 2^32 - 128
  EXPECT_PRED2(sameBits, randUnit(), 1.0f);         // 2^32 - 1
}

TEST(RandRange, ScalesTheUnitDraw) {
  programOutputs({0u, 0x80000000u, MAX_OUTPUT, 0x40000000u});
  EXPECT_EQ(randRange(2, 6), 2.0f);
  EXPECT_EQ(randRange(2, 6), 4.0f);
  EXPECT_EQ(randRange(2, 6), 6.0f);
  EXPECT_EQ(randRange(2, 1), 1.75f);  // hi below lo is allowed
  mtSeed(99);
  for (int i = 0; i < 1000; ++i) {
    const float v = randRange(2, 1);
    ASSERT_GE(v, 1.0f);
    ASSERT_LE(v, 2.0f);
  }
}

// Each case is one programmed output and the int it must give; the following
// output checks that exactly one was consumed.
TEST(RandInt, ClampsTruncatesAndConsumesOneOutput) {
  constexpr int MAX_INT32 = std::numeric_limits<int>::max();
  constexpr int MIN_INT32 = std::numeric_limits<int>::min();
  struct Case {
    int lo, hi;
    std::uint32_t output;
    int expected;
  } cases[] = {
      {3, 3, 0u, 3},
      {3, 3, MAX_OUTPUT, 3},  // the unit draw 1.0 reaches hi + 1, held at hi
      {0, 9, MAX_OUTPUT, 9},
      {0, 9, 0x80000000u, 5},
      {-5, -1, 0u, -5},           // exactly -5.0
      {-5, -1, 0x10000000u, -4},  // -4.6875 truncates toward zero
      {-5, -1, 0xE0000000u, -1},  // -0.625 truncates to 0, above hi
      {-5, -1, 0xC0000000u, -1},  // -1.25
      {-5, -1, MAX_OUTPUT, -1},
      {0, MAX_INT32, MAX_OUTPUT, MAX_INT32},  // hi + 1 does not overflow
      {0, MAX_INT32, 0u, 0},
      {MIN_INT32, MAX_INT32, 0u, MIN_INT32},
      {MIN_INT32, MAX_INT32, MAX_OUTPUT, MAX_INT32},
      // Bounds beyond 2^24 round in single precision; the result stays in range.
      {16777217, 16777217, 0u, 16777217},
      {-16777217, -16777217, MAX_OUTPUT, -16777217},
      // lo itself rounds up to 2^31, past every int: a draw there gives hi.
      {MAX_INT32 - 1, MAX_INT32, 0u, MAX_INT32},
  };
  for (const Case& c : cases) {
    programOutputs({c.output, 424242u});
    EXPECT_EQ(randInt(c.lo, c.hi), c.expected) << c.lo << ".." << c.hi << " " << c.output;
    EXPECT_EQ(mtNext(), 424242u);
  }
}

TEST(RandInt, StaysInRangeOnASeededRun) {
  mtSeed(7);
  for (int i = 0; i < 2000; ++i) {
    const int v = randInt(-3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 4);
    ASSERT_EQ(randInt(3, 3), 3);
  }
}

TEST(RandVec3, ComponentsDrawnXThenYThenZ) {
  const float FLOAT_MAX = std::numeric_limits<float>::max();
  Vec3 out;
  programOutputs({0u, 0x80000000u, MAX_OUTPUT});
  randVec3Unit(&out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.5f);
  EXPECT_EQ(out.z, 1.0f);

  programOutputs({0u, 0x80000000u, MAX_OUTPUT});
  randVec3Full(&out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, FLOAT_MAX * 0.5f);
  EXPECT_EQ(out.z, FLOAT_MAX);  // a unit draw of exactly 1.0 gives the largest float

  programOutputs({0u, 0x80000000u, MAX_OUTPUT});
  randVec3Range(&out, -2, 2);
  EXPECT_EQ(out.x, -2.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 2.0f);

  const Vec3 lo{1, 10, -4};
  const Vec3 hi{3, 20, 4};
  programOutputs({MAX_OUTPUT, 0x80000000u, 0x40000000u});
  randVec3Between(&out, &lo, &hi);
  EXPECT_EQ(out.x, 3.0f);
  EXPECT_EQ(out.y, 15.0f);
  EXPECT_EQ(out.z, -2.0f);

  programOutputs({0x80000000u, MAX_OUTPUT, 0u});
  randVec3Box(&out, &hi);
  EXPECT_EQ(out.x, 1.5f);
  EXPECT_EQ(out.y, 20.0f);
  EXPECT_EQ(out.z, 0.0f);
}

}  // namespace
}  // namespace pellmora
