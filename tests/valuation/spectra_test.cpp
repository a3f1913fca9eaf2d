// Analyse: a long sound's frames, read in blocks at once, are each what a sound of that frame's
// neighbourhood alone gives.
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
      ASSERT_EQ(part.line_share[f], whole.line_share[first + f]) << f;
      for (std::size_t b = 0; b < part.Bands(); ++b) ASSERT_EQ(part.Power(f)[b], whole.Power(first + f)[b]) << f;
    }
  }
}
