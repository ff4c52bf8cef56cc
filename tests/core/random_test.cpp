#include "core/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmarind {
namespace {

// Reading n draws backwards gives the n numbers NextRandom would have given,
// last first, and leaves the generator where those n calls leave it.
TEST(RandomBackwards, GivesTheNextDrawsLastFirstAndMovesTheGeneratorOn) {
  const uint64_t counts[] = {0, 1, 2, 3, 64, 1000, 123457};
  for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 2026u}) {
    for (uint64_t n : counts) {
      SeedRandom(seed);
      std::vector<int32_t> forward;
      for (uint64_t i = 0; i < n; ++i) forward.push_back(NextRandom());
      const int32_t after = NextRandom();

      SeedRandom(seed);
      RandomBackwards back(n);
      std::vector<int32_t> backward;
      for (uint64_t i = 0; i < n; ++i) backward.push_back(back.Previous());
      ASSERT_EQ(std::vector<int32_t>(backward.rbegin(), backward.rend()), forward) << "seed " << seed << " n " << n;
      EXPECT_EQ(NextRandom(), after) << "seed " << seed << " n " << n;
    }
  }
}

TEST(RandomBackwards, StartsFromWhereverTheGeneratorIs) {
  SeedRandom(77);
  for (int i = 0; i < 5; ++i) NextRandom();
  RandomBackwards back(3);
  const int32_t third = back.Previous();
  const int32_t second = back.Previous();
  const int32_t first = back.Previous();
  SeedRandom(77);
  for (int i = 0; i < 5; ++i) NextRandom();
  EXPECT_EQ(NextRandom(), first);
  EXPECT_EQ(NextRandom(), second);
  EXPECT_EQ(NextRandom(), third);
}

}  // namespace
}  // namespace velmarind
