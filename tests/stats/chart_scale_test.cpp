/*
 * Checks the value axis of a chart, whose step is 1, 2 or 5 times a power of ten and whose top is
 * the first multiple of it that covers the highest bar.
 */
#include "stats/chart_scale.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace velmarind {
namespace {

TEST(RoundScaleTest, TheStepIsRoundAndTheTopCoversTheHighestBar) {
  struct Case {
    int64_t highest;
    int64_t step;
    int64_t top;
  };
  // The step is the smallest round one that needs at most four steps. For 21, steps of 5 would
  // take five, so it becomes 10 and the top 30.
  const Case cases[] = {
      {0, 1, 1},  // an empty chart still has an axis
      {-5, 1, 1},       {1, 1, 1},         {3, 1, 3},        {4, 1, 4},       {5, 2, 6},
      {7, 2, 8},        {9, 5, 10},        {17, 5, 20},      {20, 5, 20},     {21, 10, 30},
      {38, 10, 40},     {41, 20, 60},      {99, 50, 100},    {150, 50, 150},  {1234, 500, 1500},
      {2000000000, 500000000, 2000000000}, {6442450941, 2000000000, 8000000000},
  };
  for (const Case& c : cases) {
    const ValueScale scale = RoundScale(c.highest);
    EXPECT_EQ(scale.step, c.step) << c.highest;
    EXPECT_EQ(scale.top, c.top) << c.highest;
    EXPECT_LE(scale.top / scale.step, 4) << c.highest;
  }
}

TEST(RoundScaleTest, TicksRunFromZeroToTheTop) {
  EXPECT_EQ(RoundScale(7).Ticks(), (std::vector<int64_t>{0, 2, 4, 6, 8}));
  EXPECT_EQ(RoundScale(0).Ticks(), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(RoundScale(3).Ticks(), (std::vector<int64_t>{0, 1, 2, 3}));
  // The second argument is the largest number of steps; ten steps have eleven ticks.
  EXPECT_EQ(RoundScale(100, 10).Ticks().size(), 11u);
  EXPECT_EQ(RoundScale(1, 0).Ticks(), (std::vector<int64_t>{0, 1}));  // at least one step
}

// A quarter of the range leaves room for rounding the top up.
TEST(RoundScaleTest, TheLargestValuesDoNotOverflow) {
  const int64_t huge = std::numeric_limits<int64_t>::max() / 4;
  const ValueScale scale = RoundScale(huge);
  EXPECT_GE(scale.top, huge);
  EXPECT_GT(scale.step, 0);
  EXPECT_EQ(scale.Ticks().front(), 0);
  EXPECT_EQ(scale.Ticks().back(), scale.top);
}

}  // namespace
}  // namespace velmarind
