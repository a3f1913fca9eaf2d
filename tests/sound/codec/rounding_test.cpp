/*
 * Pins the rounding of doubles to integers. sf6::RoundClamped must round halves to the even
 * neighbour, map NaN to 0 pinned into the range, and clamp values outside the limits, infinities
 * included. A plain reference built on std::nearbyint is then compared with it over random values
 * in two ranges.
 */
#include "sound/codec/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The rounding every sample goes through, against nearbyint and the pins written out plainly.
std::int32_t PlainRoundClamped(double value, std::int32_t low, std::int32_t high) {
  // NaN has no nearest integer, so it is taken as 0 and then clamped into the range.
  if (std::isnan(value)) return std::clamp(0, low, high);
  const double rounded = std::nearbyint(value);
  // The limits are compared on the double before the cast, since casting a value outside int32 to
  // int32 is undefined.
  if (rounded <= low) return low;
  if (rounded >= high) return high;
  return static_cast<std::int32_t>(rounded);
}

TEST(RoundClamped, HalvesGoToTheEvenNeighbourAndValuesArePinned) {
  struct Case {
    double value;
    std::int32_t expected;
  } cases[] = {{0.5, 0},
               {1.5, 2},
               {2.5, 2},
               {-0.5, 0},
               {-1.5, -2},
               {-2.5, -2},
               {0.49999999999999994, 0},
               {32766.5, 32766},
               {32767.5, 32767},
               {-32768.5, -32768},
               {40000.0, 32767},
               {-40000.0, -32768},
               {1e300, 32767},
               {-1e300, -32768},
               {INFINITY, 32767},
               {-INFINITY, -32768},
               {std::nan(""), 0},
               {2147483647.5, 32767},
               {-0.0, 0}};
  // 0.49999999999999994 is the largest double below 0.5; adding 0.5 and truncating would give 1
  // because that sum rounds to 1.0.
  for (const Case& c : cases) EXPECT_EQ(sf6::RoundClamped(c.value, -32768, 32767), c.expected) << c.value;
}

TEST(RoundClamped, AgreesWithNearbyintAcrossTheRange) {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> sample(-70000.0, 70000.0);
  std::uniform_int_distribution<std::int64_t> whole(-(std::int64_t{1} << 32), std::int64_t{1} << 32);
  for (int i = 0; i < 200000; ++i) {
    // Whole numbers up to 2^32 plus 0.5 are exact halves beyond int32, quarters hit .25 and .75,
    // and the scaled values sit close to zero.
    const double values[] = {sample(random), static_cast<double>(whole(random)) + 0.5,
                             static_cast<double>(whole(random)) / 4, std::ldexp(sample(random), -20)};
    for (const double value : values) {
      ASSERT_EQ(sf6::RoundClamped(value, -32767, 32767), PlainRoundClamped(value, -32767, 32767)) << value;
      // With the full int32 limits, pinning must hold where the limits are the extremes of the
      // type.
      ASSERT_EQ(
          sf6::RoundClamped(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()),
          PlainRoundClamped(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
          << value;
    }
  }
}

}  // namespace
