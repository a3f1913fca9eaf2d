// RestoreClipped: a clipped voice restored close to what it was, and a sound that is not clipped
// left exactly as it is.
#include "declip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A vowel whose pitch and loudness drift, as a voice's do: harmonics shaped by two formants.
std::vector<double> Vowel(double f1, double f2, double ms, int rate) {
  const auto n = static_cast<std::size_t>(ms * rate / 1000);
  std::vector<double> out(n);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double f0 = 110.0 + 15.0 * std::sin(2 * std::numbers::pi * 3.0 * t);
    phase += 2 * std::numbers::pi * f0 / rate;
    double v = 0.0;
    for (int h = 1; h * f0 < std::min(5000.0, rate / 2.0); ++h) {
      const double f = h * f0;
      const double gain = 1.0 / (1.0 + std::pow((f - f1) / 90.0, 2)) + 0.6 / (1.0 + std::pow((f - f2) / 120.0, 2));
      v += gain * std::sin(h * phase + 0.7 * h * h);
    }
    out[i] = v * (0.8 + 0.2 * std::sin(2 * std::numbers::pi * 2.0 * t));
  }
  return out;
}

double Peak(const std::vector<double>& s) {
  double peak = 0.0;
  for (double v : s) peak = std::max(peak, std::abs(v));
  return peak;
}

// The vowel scaled to full scale times `gain`, clipped at full scale on the sides asked for.
std::vector<double> Clipped(const std::vector<double>& vowel, double gain, bool both_sides) {
  const double scale = 32767.0 * gain / Peak(vowel);
  std::vector<double> out(vowel.size());
  for (std::size_t i = 0; i < vowel.size(); ++i)
    out[i] = std::clamp(std::trunc(vowel[i] * scale), both_sides ? -32767.0 : -1e9, 32767.0);
  return out;
}

double ErrorEnergy(const std::vector<double>& a, const std::vector<double>& b) {
  double e = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) e += (a[i] - b[i]) * (a[i] - b[i]);
  return e;
}

TEST(RestoreClipped, BringsAClippedVowelBackNearTheVoice) {
  struct Case {
    int rate;
    double gain;
    bool both_sides;
    double error_share;  // of the clipped sound's error that the restored one may keep
    double ms = 300;
  };
  // The long one is beyond the work a sound may take, and is filled the cheap way.
  for (const Case& c :
       {Case{22050, 3.0, true, 0.1}, Case{22050, 10.0, true, 0.5}, Case{16000, 3.0, true, 0.1},
        Case{44100, 3.0, true, 0.1}, Case{22050, 3.0, false, 0.1}, Case{22050, 3.0, true, 0.2, 20000}}) {
    SCOPED_TRACE(testing::Message() << "x" << c.gain << " at " << c.rate << (c.both_sides ? "" : ", one side") << ", "
                                    << c.ms << " ms");
    const std::vector<double> vowel = Vowel(700, 1200, c.ms, c.rate);
    const std::vector<double> clipped = Clipped(vowel, c.gain, c.both_sides);
    // The voice as it would have been recorded without a limit.
    std::vector<double> voice(vowel.size());
    const double scale = 32767.0 * c.gain / Peak(vowel);
    for (std::size_t i = 0; i < voice.size(); ++i) voice[i] = std::trunc(vowel[i] * scale);
    std::vector<float> restored(clipped.begin(), clipped.end());
    const std::int64_t count = valuation::RestoreClipped(restored, c.rate);

    // Samples near the limit may count as clipped; those well inside it keep their values
    // exactly, and none ends up inside the value it was cut at.
    std::int64_t flat = 0;
    for (std::size_t i = 0; i < clipped.size(); ++i) {
      flat += std::abs(clipped[i]) == 32767.0;
      if (std::abs(clipped[i]) < 32767.0 * 0.99)
        ASSERT_EQ(restored[i], clipped[i]) << "sample " << i << " was not clipped";
      else
        ASSERT_GE(restored[i] * (clipped[i] > 0 ? 1 : -1), std::abs(clipped[i])) << "sample " << i;
    }
    EXPECT_GE(count, flat);
    const double before = ErrorEnergy(clipped, voice), after = ErrorEnergy({restored.begin(), restored.end()}, voice);
    EXPECT_LT(after, before * c.error_share);
  }
}

TEST(RestoreClipped, LeavesASoundThatIsNotClippedExactlyAsItWas) {
  constexpr int kRate = 22050;
  const std::vector<double> vowel = Vowel(300, 2300, 300, kRate);
  // One flat peak, as a single loud click would leave.
  std::vector<double> one_flat_peak = Clipped(vowel, 0.9, true);
  const auto top = std::max_element(one_flat_peak.begin(), one_flat_peak.end());
  std::fill(top - 1, top + 2, 32767.0);
  struct Case {
    const char* name;
    std::vector<double> samples;
  };
  const Case cases[] = {
      {"below full scale", Clipped(vowel, 0.9, true)},
      {"at full scale", Clipped(vowel, 1.0, true)},
      {"one flat peak", one_flat_peak},
      {"silence", std::vector<double>(kRate, 0.0)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> samples(c.samples.begin(), c.samples.end());
    EXPECT_EQ(valuation::RestoreClipped(samples, kRate), 0);
    EXPECT_EQ(samples, std::vector<float>(c.samples.begin(), c.samples.end()));
  }
}

}  // namespace
