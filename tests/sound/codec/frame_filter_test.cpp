#include "sound/codec/frame_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double Kept = 1.25;  // the phase every test bin starts with

TCoderSettings Settings(std::int32_t levelRange = 255, std::int32_t relThreshold = 512,
                        std::int32_t maxComponents = 4096, std::int32_t highLimit = 100000) {
  TCoderSettings settings{};
  settings.FrameSize = 256;
  settings.LevelRange = levelRange;
  settings.RelThreshold = relThreshold;
  settings.MaxComponents = maxComponents;
  settings.HighLimit = highLimit;
  return settings;
}

TCodecFrame Frame(std::vector<double> levels, std::int32_t count = 256) {
  TCodecFrame frame;
  frame.Kind = FrameSpectral;
  frame.Count = count;
  frame.NBins = static_cast<std::int32_t>(levels.size()) - 1;
  frame.Phases.assign(levels.size(), Kept);
  frame.Levels = std::move(levels);
  return frame;
}

// The bins a step removed: level 512 and phase pi/2; the others untouched.
std::vector<std::size_t> Removed(const TCodecFrame& frame) {
  std::vector<std::size_t> removed;
  for (std::size_t i = 0; i < frame.Levels.size(); ++i) {
    if (frame.Levels[i] == kRemovedLevel) {
      EXPECT_EQ(frame.Phases[i], std::numbers::pi / 2) << i;
      removed.push_back(i);
    } else {
      EXPECT_EQ(frame.Phases[i], Kept) << i;
    }
  }
  return removed;
}

std::vector<std::size_t> Range(std::size_t first, std::size_t last) {
  std::vector<std::size_t> range;
  for (std::size_t i = first; i <= last; ++i) range.push_back(i);
  return range;
}

// The count limit as first written: count, find the weakest, remove it, and again.
void LimitCountByRescanning(std::int32_t max, std::int32_t levelRange, TCodecFrame& frame) {
  for (;;) {
    std::int64_t counted = 0;
    std::int32_t weakest = -1;
    for (std::int32_t i = 1; i <= frame.NBins; ++i) {
      const double level = frame.Levels[static_cast<std::size_t>(i)];
      if (level <= levelRange) ++counted;
      if (level < kRemovedLevel && (weakest < 0 || level > frame.Levels[static_cast<std::size_t>(weakest)]))
        weakest = i;
    }
    if (counted <= max || weakest < 0) return;
    frame.Levels[static_cast<std::size_t>(weakest)] = kRemovedLevel;
    frame.Phases[static_cast<std::size_t>(weakest)] = std::numbers::pi / 2;
  }
}

}  // namespace

TEST(ComponentFilter, BandLimitKeepsBinsUpToTheHighLimit) {
  // 8000 Hz and 256 samples: bins 31 Hz apart; 96 x 31 = 2976 stays, 97 x 31 = 3007 goes.
  const TCoderSettings settings = Settings(255, 512, 4096, 3000);
  TFiltr filter(settings, 8000, 1, nullptr);
  EXPECT_EQ(filter.LowLimit(), 0);
  EXPECT_EQ(filter.HighLimit(), 3000);
  TCodecFrame frame = Frame(std::vector<double>(128, 20.0));
  filter.BandLimit(filter.LowLimit(), filter.HighLimit(), frame);
  EXPECT_EQ(Removed(frame), Range(97, 127));

  // A low limit removes the bins below it, never bin 0.
  TCodecFrame low = Frame(std::vector<double>(8, 20.0));
  filter.BandLimit(70, 3000, low);
  EXPECT_EQ(Removed(low), (std::vector<std::size_t>{1, 2}));
}

// Bin spacing Rate div Count is 0 Hz for a frame longer than the rate; a frame of no samples
// is given the same spacing instead of a division by zero.
TEST(ComponentFilter, BandLimitWithZeroSpacingKeepsEveryBin) {
  const TCoderSettings settings = Settings(255, 512, 4096, 100);
  TFiltr filter(settings, 8000, 1, nullptr);
  for (std::int32_t count : {8001, 0, -1}) {
    TCodecFrame frame = Frame(std::vector<double>(16, 20.0), count);
    filter.BandLimit(0, 100, frame);
    EXPECT_TRUE(Removed(frame).empty()) << count;
  }
}

TEST(ComponentFilter, ThresholdsAreStrict) {
  TCodecFrame absolute = Frame({60.01, 60.0, 59.0, 60.01, 255.0});
  TFiltr::AbsThreshold(60, absolute);
  EXPECT_EQ(Removed(absolute), (std::vector<std::size_t>{0, 3, 4}));

  // Against the strongest bin (10 dB): 50 stays, 50.5 goes, bin 0 included.
  TCodecFrame relative = Frame({50.5, 10.0, 50.0, 50.5, 30.0});
  TFiltr::RelThreshold(40, relative);
  EXPECT_EQ(Removed(relative), (std::vector<std::size_t>{0, 3}));

  // With nothing below 512 the reference is 512 itself.
  TCodecFrame empty = Frame({kRemovedLevel, kRemovedLevel});
  empty.Phases.assign(2, std::numbers::pi / 2);
  TFiltr::RelThreshold(0, empty);
  EXPECT_EQ(empty.Levels, (std::vector<double>{kRemovedLevel, kRemovedLevel}));
}

TEST(ComponentFilter, LimitCountRemovesTheWeakestLowerIndexFirst) {
  struct Case {
    std::int32_t max;
    std::vector<double> levels;
    std::vector<std::size_t> removed;
  };
  const std::vector<Case> cases{
      // 30 dB twice: bin 2 goes before bin 3.
      {2, {5.0, 20.0, 30.0, 30.0, 25.0}, {2, 3}},
      {3, {5.0, 20.0, 30.0, 30.0, 25.0}, {2}},
      {4, {5.0, 20.0, 30.0, 30.0, 25.0}, {}},
      // Bin 0 is neither counted nor removed.
      {0, {70.0, 20.0, 30.0, 30.0, 25.0}, {1, 2, 3, 4}},
      {-5, {70.0, 20.0, 30.0}, {1, 2}},
      {1, {70.0, 1.0, 1.0, 1.0, 1.0}, {1, 2, 3}},
  };
  const TCoderSettings settings = Settings(255, 512, 0);
  for (const Case& c : cases) {
    TFiltr filter(settings, 8000, 1, nullptr);
    TCodecFrame frame = Frame(c.levels);
    filter.LimitCount(c.max, frame);
    EXPECT_EQ(Removed(frame), c.removed) << "max " << c.max;
  }
}

// The one-pass count limit against the rescanning one kept here: random frames full of equal
// levels, levels above the range, at and above 512, NaN, and ranges and budgets of every
// kind, must come out bit for bit the same.
TEST(ComponentFilter, LimitCountMatchesTheRescanningLimit) {
  std::mt19937 random(2024);
  const std::vector<double> palette{-3.0,
                                    0.0,
                                    10.0,
                                    10.0,
                                    20.5,
                                    40.0,
                                    60.0,
                                    60.0000001,
                                    100.0,
                                    255.0,
                                    400.0,
                                    511.9,
                                    512.0,
                                    513.0,
                                    600.0,
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN()};
  const std::vector<std::int32_t> ranges{-10, 0, 20, 60, 255, 511, 512, 520, 1000};
  std::uniform_int_distribution<std::size_t> pick(0, palette.size() - 1);
  std::uniform_int_distribution<std::size_t> pickRange(0, ranges.size() - 1);
  std::uniform_int_distribution<int> size(1, 70);
  std::uniform_real_distribution<double> fine(0.0, 80.0);
  for (int trial = 0; trial < 4000; ++trial) {
    const std::size_t bins = static_cast<std::size_t>(size(random));
    std::vector<double> levels(bins);
    for (double& level : levels) level = trial % 3 == 0 ? std::round(fine(random)) : palette[pick(random)];
    const std::int32_t levelRange = ranges[pickRange(random)];
    std::uniform_int_distribution<int> budget(-2, static_cast<int>(bins) + 1);
    const std::int32_t max = budget(random);

    TCodecFrame expected = Frame(levels);
    LimitCountByRescanning(max, levelRange, expected);

    const TCoderSettings settings = Settings(levelRange);
    TFiltr filter(settings, 8000, 1, nullptr);
    TCodecFrame frame = Frame(levels);
    filter.LimitCount(max, frame);
    ASSERT_EQ(std::memcmp(frame.Levels.data(), expected.Levels.data(), bins * sizeof(double)), 0)
        << "trial " << trial << " range " << levelRange << " max " << max;
    ASSERT_EQ(frame.Phases, expected.Phases) << "trial " << trial;
  }
}

TEST(ComponentFilter, ProcessRunsTheStepsInOrderAndHandsTheFrameOn) {
  // 8000 Hz, 16 samples: bins 500 Hz apart.
  TCoderSettings settings = Settings(60, 30, 2, 2600);
  std::vector<std::pair<std::int32_t, std::vector<double>>> handed;
  TFiltr filter(settings, 8000, 2,
                [&handed](std::int32_t channel, TCodecFrame& frame) { handed.emplace_back(channel, frame.Levels); });
  // Band: bins 6 and 7 go (3000 and 3500 Hz). Absolute: bin 5 (61 dB). Relative to the
  // strongest (bin 0 at 5 dB): bin 4 (36 dB). Count 2 of bins 1..3: bin 2 (the weakest) goes.
  TCodecFrame frame = Frame({5.0, 10.0, 30.0, 20.0, 36.0, 61.0, 1.0, 1.0}, 16);
  filter.Process(1, frame);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].first, 1);
  EXPECT_EQ(Removed(frame), (std::vector<std::size_t>{2, 4, 5, 6, 7}));

  // The thresholds and the budget are read anew for every frame; the band was fixed at creation.
  settings.MaxComponents = 0;
  settings.HighLimit = 100000;
  TCodecFrame again = Frame({5.0, 10.0, 30.0, 20.0, 36.0, 61.0, 1.0, 1.0}, 16);
  filter.Process(0, again);
  EXPECT_EQ(Removed(again), Range(1, 7));
}

// A frame whose NBins claims more bins than its arrays hold is filtered over the bins it has.
TEST(ComponentFilter, NBinsBeyondTheArraysIsNotFollowed) {
  const TCoderSettings settings = Settings(60, 10, 1, 10);
  TFiltr filter(settings, 8000, 1, nullptr);
  TCodecFrame frame = Frame({5.0, 70.0, 8.0, 9.0}, 16);
  frame.NBins = 4000;
  filter.Process(0, frame);
  EXPECT_EQ(Removed(frame), (std::vector<std::size_t>{1, 2, 3}));
  TCodecFrame noArrays;
  noArrays.Kind = FrameSpectral;
  noArrays.NBins = 255;
  noArrays.Count = 512;
  filter.Process(0, noArrays);
  EXPECT_TRUE(noArrays.Levels.empty());
}
