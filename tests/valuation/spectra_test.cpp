// Analyse: a long sound's frames, read in blocks at once, are each what a sound of that frame's
// neighbourhood alone gives; a voice's pitch.
#include "spectra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 22050;

// Half a minute of a voice-like buzz whose pitch drifts, over noise, with pauses: every kind of
// frame the analysis tells apart, in every block it is read in.
std::vector<double> LongSound() {
  std::vector<double> out(static_cast<std::size_t>(kRate) * 30);
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 30.0);
  double phase = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += 2 * std::numbers::pi * (120.0 + 30.0 * std::sin(2 * std::numbers::pi * 0.3 * t)) / kRate;
    const bool voiced = std::fmod(t, 1.0) < 0.6;
    double v = 0.0;
    for (int h = 1; h <= 20; ++h) v += std::sin(h * phase) / h;
    out[i] = noise(random) + (voiced ? 3000.0 * v : 0.0);
  }
  return out;
}

}  // namespace

TEST(ValuationAnalysis, EachFrameOfALongSoundIsReadAsOnItsOwn) {
  const std::vector<double> sound = LongSound();
  const valuation::Settings settings;
  const valuation::Analysis whole =
      valuation::Analyse(sound.data(), static_cast<std::int64_t>(sound.size()), kRate, settings);
  ASSERT_GT(whole.frames, 2900u);
  // Two seconds around the start, each quarter and the end of the sound, each from a frame's start.
  for (const double at_s : {0.0, 7.4, 14.9, 22.4, 28.0}) {
    SCOPED_TRACE(at_s);
    const auto first = static_cast<std::size_t>(at_s * kRate) / static_cast<std::size_t>(whole.hop);
    const std::size_t start = first * static_cast<std::size_t>(whole.hop);
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(kRate) * 2, sound.size() - start);
    const valuation::Analysis part =
        valuation::Analyse(sound.data() + start, static_cast<std::int64_t>(count), kRate, settings);
    // Frames whose windows (the periodicity's reaches 20 ms to each side) lie inside the part.
    for (std::size_t f = at_s > 0.0 ? 3 : 0; f + 5 < part.frames; ++f) {
      ASSERT_EQ(part.level_db[f], whole.level_db[first + f]) << f;
      ASSERT_EQ(part.voicing[f], whole.voicing[first + f]) << f;
      ASSERT_EQ(part.pitch_hz[f], whole.pitch_hz[first + f]) << f;
      ASSERT_EQ(part.line_share[f], whole.line_share[first + f]) << f;
      for (std::size_t b = 0; b < part.Bands(); ++b) ASSERT_EQ(part.Power(f)[b], whole.Power(first + f)[b]) << f;
    }
  }
}

// A voice's pitch, from a deep man's to a child's, with its first harmonic strong or missing (a
// telephone's band): the period, not two or three of them, which fit as well. Noise has none.
TEST(ValuationAnalysis, ReadsAVoicesPitchNotAMultipleOfItsPeriod) {
  struct Case {
    double pitch_hz;
    int first_harmonic;
  };
  const valuation::Settings settings;
  for (const Case& c : {Case{65.0, 1}, Case{95.0, 1}, Case{120.0, 2}, Case{210.0, 1}, Case{320.0, 1}, Case{320.0, 2}}) {
    SCOPED_TRACE(testing::Message() << c.pitch_hz << " Hz from harmonic " << c.first_harmonic);
    std::vector<double> voice(static_cast<std::size_t>(kRate) / 2);
    for (std::size_t i = 0; i < voice.size(); ++i)
      for (int h = c.first_harmonic; h * c.pitch_hz < 4000.0; ++h)
        voice[i] += 3000.0 / h * std::sin(2 * std::numbers::pi * h * c.pitch_hz * static_cast<double>(i) / kRate);
    const valuation::Analysis a =
        valuation::Analyse(voice.data(), static_cast<std::int64_t>(voice.size()), kRate, settings);
    for (std::size_t f = 5; f + 5 < a.frames; ++f) ASSERT_NEAR(a.pitch_hz[f], c.pitch_hz, c.pitch_hz * 0.03) << f;
  }
  std::mt19937 random(3);
  std::normal_distribution<double> normal(0.0, 3000.0);
  std::vector<double> noise(static_cast<std::size_t>(kRate) / 2);
  for (double& v : noise) v = normal(random);
  const valuation::Analysis a =
      valuation::Analyse(noise.data(), static_cast<std::int64_t>(noise.size()), kRate, settings);
  std::size_t pitched = 0;
  for (std::size_t f = 0; f < a.frames; ++f) pitched += a.voicing[f] > 0.5f && a.pitch_hz[f] > 0.0f;
  EXPECT_EQ(pitched, 0u);
}
