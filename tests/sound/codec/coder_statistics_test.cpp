/*
 * Checks the per-kind codec statistics. A frame builder fills a TCodecFrame, and
 * TSF6Stat::CountActive counts its usable bins. AddFrame adds samples, bits, frame counts and
 * active bins into fixed arrays by kind, and Clear zeros those sums.
 */
#include "sound/codec/coder_statistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TCodecFrame Frame(std::uint8_t kind, std::int32_t count, std::vector<double> levels = {}) {
  TCodecFrame frame;
  frame.Kind = kind;
  frame.Count = count;
  // NBins is the last bin index, so five levels give NBins 4 and an empty vector gives 0.
  frame.NBins = levels.empty() ? 0 : static_cast<std::int32_t>(levels.size()) - 1;
  frame.Phases.assign(levels.size(), 0.0);
  frame.Levels = std::move(levels);
  return frame;
}

}  // namespace

TEST(CoderStatistics, ActiveBinsAreThoseBelow512ExceptBinZero) {
  // Bins 1 to 4 are read: 511.99 and 0.0 count, while 512.0 and 600.0 do not.
  EXPECT_EQ(TSF6Stat::CountActive(Frame(FrameSpectral, 512, {1.0, 511.99, 512.0, 0.0, 600.0})), 2);
  EXPECT_EQ(TSF6Stat::CountActive(Frame(FrameSpectral, 512, {1.0})), 0);
  // NBins beyond the arrays is not followed; an empty frame has nothing active.
  TCodecFrame claims = Frame(FrameSpectral, 512, {1.0, 2.0, 3.0});
  claims.NBins = 1000;
  // Only bins 1 and 2 exist, so the claimed 1000 bins still give 2.
  EXPECT_EQ(TSF6Stat::CountActive(claims), 2);
  TCodecFrame fewer = Frame(FrameSpectral, 512, {1.0, 2.0, 3.0});
  fewer.NBins = 1;
  EXPECT_EQ(TSF6Stat::CountActive(fewer), 1);
  EXPECT_EQ(TSF6Stat::CountActive(Frame(FrameNoBody, 512)), 0);
}

TEST(CoderStatistics, FramesAddUpPerKind) {
  TSF6Stat stat(8000);
  EXPECT_EQ(stat.Rate, 8000);
  stat.AddFrame(Frame(FrameSilence, 70000), 48);
  stat.AddFrame(Frame(FrameSpectral, 512, {1.0, 2.0, 512.0, 3.0}), 120);
  stat.AddFrame(Frame(FrameSpectral, 300, {1.0, 512.0, 512.0, 3.0}), 80);
  stat.AddFrame(Frame(FrameSpectral2, 512, {1.0, 2.0, 4.0, 3.0}), 100);
  stat.AddFrame(Frame(FrameNoBody, 16, {1.0, 2.0}), 9);
  stat.AddFrame(Frame(7, 16), 1000);  // no such kind: nothing to add it to

  // Spectral samples add up as 512 + 300 = 812, and bits as 120 + 80 = 200.
  EXPECT_EQ(stat.Samples, (std::array<std::int64_t, 4>{70000, 812, 512, 16}));
  // Frames holds three kinds, and its 2 can only come from the two spectral frames.
  EXPECT_EQ(stat.Frames, (std::array<std::int64_t, 3>{2, 1, 1}));
  // The two spectral frames give 2 + 1 active bins and the FrameSpectral2 frame gives 3; the
  // FrameNoBody levels add none.
  EXPECT_EQ(stat.Active, (std::array<std::int64_t, 2>{3, 3}));
  EXPECT_EQ(stat.Bits, (std::array<std::int64_t, 4>{48, 200, 100, 9}));

  stat.Clear();
  EXPECT_EQ(stat.Samples, (std::array<std::int64_t, 4>{}));
  EXPECT_EQ(stat.Frames, (std::array<std::int64_t, 3>{}));
  EXPECT_EQ(stat.Active, (std::array<std::int64_t, 2>{}));
  EXPECT_EQ(stat.Bits, (std::array<std::int64_t, 4>{}));
  // Clear keeps the rate given at construction.
  EXPECT_EQ(stat.Rate, 8000);
}

// Sums are 64-bit: hours of sound overflow 32 bits of samples and bits.
TEST(CoderStatistics, SumsGoBeyond32Bits) {
  TSF6Stat stat(44100);
  const TCodecFrame silence = Frame(FrameSilence, 2000000000);
  stat.AddFrame(silence, 2000000000);
  stat.AddFrame(silence, 2000000000);
  // 2 x 2000000000 = 4000000000, above the int32 maximum of 2147483647.
  EXPECT_EQ(stat.Samples[0], 4000000000LL);
  EXPECT_EQ(stat.Bits[0], 4000000000LL);
}
