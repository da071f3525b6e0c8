// The process's generator and its bounded draw.
#include "platform/process_random.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

TEST(ProcessRandomTest, IsOneGeneratorForTheWholeProcess) { EXPECT_EQ(&ProcessRandom(), &ProcessRandom()); }

TEST(RandomBelowTest, StaysBelowTheBoundAndReachesEveryValue) {
  // The fixed seed makes every run draw the same numbers, so the test cannot fail by chance now
  // and then.
  std::mt19937 generator(7);
  for (int bound : {1, 2, 5, 14, 128}) {
    std::set<int> seen;
    // Fifty draws for each possible value, 6400 for a bound of 128, leave next to no chance of
    // missing one.
    for (int draw = 0; draw < bound * 50; ++draw) {
      const int value = RandomBelow(generator, bound);
      ASSERT_GE(value, 0);
      ASSERT_LT(value, bound);
      seen.insert(value);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), bound) << bound;
  }
}

TEST(RandomBelowTest, NoRangeGivesZeroWithoutDrawing) {
  std::mt19937 generator(7);
  std::mt19937 untouched(7);
  EXPECT_EQ(RandomBelow(generator, 0), 0);
  EXPECT_EQ(RandomBelow(generator, -3), 0);
  // Both generators began with the same seed, so equal next outputs show that neither call above
  // consumed a number.
  EXPECT_EQ(generator(), untouched());
}

TEST(RandomBelowTest, TheSameSeedGivesTheSameDraws) {
  std::mt19937 first(2026);
  std::mt19937 second(2026);
  for (int draw = 0; draw < 20; ++draw) EXPECT_EQ(RandomBelow(first, 13), RandomBelow(second, 13));
}

}  // namespace
}  // namespace platform
