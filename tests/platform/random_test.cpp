/*
 * Tests that a seeded generator repeats its draws, keeps them in range and reaches every value,
 * and that SetRandom swaps the generator Rng hands out.
 */
#include "platform/files/random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace platform;

TEST(Random, ASeedGivesTheSameDrawsEveryRun) {
  SeededRandom a(1234);
  SeededRandom b(1234);
  std::vector<int> first;
  std::vector<int> second;
  for (int i = 0; i < 50; ++i) {
    first.push_back(a.Next(10));
    second.push_back(b.Next(10));
  }
  EXPECT_EQ(first, second);
}

TEST(Random, DrawsStayInRangeAndCoverIt) {
  SeededRandom random(7);
  std::set<int> seen;
  for (int i = 0; i < 1000; ++i) {
    const int value = random.Next(5);
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 5);
    seen.insert(value);
  }
  EXPECT_EQ(seen.size(), 5u);
  // A range of one or less, zero and negatives included, gives 0.
  EXPECT_EQ(random.Next(1), 0);
  EXPECT_EQ(random.Next(0), 0);
  EXPECT_EQ(random.Next(-3), 0);
}

TEST(Random, TestsInstallTheirOwnGenerator) {
  struct Fixed final : Random {
    std::int32_t Next(std::int32_t range) override { return range - 1; }
  };
  SetRandom(std::make_shared<Fixed>());
  EXPECT_EQ(Rng().Next(4), 3);
  // A seeded generator is put back, so Rng stops giving the fixed value.
  SetRandom(std::make_shared<SeededRandom>(1));
  EXPECT_LT(Rng().Next(4), 4);
}
