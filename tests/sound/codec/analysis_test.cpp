#include "sound/codec/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TCoderSettings Settings(std::int32_t frameSize) {
  TCoderSettings settings{};
  settings.FrameSize = frameSize;
  settings.Overlap = 50.0;
  return settings;
}

struct Handed {
  std::int32_t channel;
  std::int32_t nbins;
  std::size_t levels;
};

}  // namespace

TEST(Analysis, SpectralFramesGetTheirBinsAndGoOn) {
  const TCoderSettings settings = Settings(512);
  std::vector<Handed> handed;
  TAnalizator analysis(settings, 2, 8000, [&handed](std::int32_t channel, TCodecFrame& frame) {
    handed.push_back({channel, frame.NBins, frame.Levels.size()});
  });
  EXPECT_EQ(analysis.GetNBins(), 255);

  const std::vector<std::int16_t> samples(512, 16384);
  TCodecFrame frame;
  frame.Kind = FrameSpectral;
  frame.Count = 512;
  analysis.Analyse(1, samples.data(), frame);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].channel, 1);
  EXPECT_EQ(handed[0].nbins, 255);
  EXPECT_EQ(handed[0].levels, 256u);
  EXPECT_EQ(frame.Phases.size(), 256u);
  EXPECT_NEAR(frame.Levels[0], 6.02, 0.005);
  EXPECT_EQ(frame.Levels[1], 255.0);

  // A frame that already has its arrays is analysed into them.
  const double* levels = frame.Levels.data();
  analysis.Analyse(0, samples.data(), frame);
  EXPECT_EQ(frame.Levels.data(), levels);
  EXPECT_EQ(handed.size(), 2u);
}

TEST(Analysis, SilenceFramesAreNeitherAnalysedNorPassedOn) {
  const TCoderSettings settings = Settings(256);
  int calls = 0;
  TAnalizator analysis(settings, 1, 8000, [&calls](std::int32_t, TCodecFrame&) { ++calls; });
  const std::vector<std::int16_t> samples(256, 100);
  TCodecFrame frame;
  frame.Kind = FrameSilence;
  frame.Count = 256;
  analysis.Analyse(0, samples.data(), frame);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(frame.Levels.empty());
  EXPECT_EQ(frame.NBins, 0);
}

// A short last frame is stretched onto the whole transform: its bins stand for multiples of
// Rate / Count, so a tone of k cycles in the frame lands in bin k whatever the Count.
TEST(Analysis, ShortFramesAreStretchedOntoTheTransform) {
  const TCoderSettings settings = Settings(512);
  TAnalizator analysis(settings, 1, 8000, nullptr);
  std::vector<std::int16_t> samples(300);
  for (std::size_t n = 0; n < samples.size(); ++n) {
    samples[n] = static_cast<std::int16_t>(std::nearbyint(10000 * std::cos(2 * 3.141592653589793 * 6 * n / 299.0)));
  }
  TCodecFrame frame;
  frame.Kind = FrameSpectral;
  frame.Count = 300;
  analysis.Analyse(0, samples.data(), frame);
  std::size_t loudest = 0;
  for (std::size_t i = 1; i < frame.Levels.size(); ++i) {
    if (frame.Levels[i] < frame.Levels[loudest]) loudest = i;
  }
  EXPECT_EQ(loudest, 6u);
}

// Arrays of another size, a frame size that gives no order, a frame of no samples: none of
// them may reach outside an array.
TEST(Analysis, OddFramesAndSettingsStayInBounds) {
  const TCoderSettings settings = Settings(0);
  TAnalizator tiny(settings, 1, 8000, nullptr);
  EXPECT_EQ(tiny.GetNBins(), 7);

  const TCoderSettings normal = Settings(64);
  TAnalizator analysis(normal, 1, 8000, nullptr);
  TCodecFrame frame;
  frame.Kind = FrameNoBody;
  frame.Count = 0;
  frame.Levels.assign(3, 1.0);
  frame.Phases.assign(100, 1.0);
  analysis.Analyse(0, nullptr, frame);
  EXPECT_EQ(frame.Levels, std::vector<double>(32, 255.0));
  EXPECT_EQ(frame.Phases.size(), 32u);
  EXPECT_EQ(frame.NBins, 31);
}
