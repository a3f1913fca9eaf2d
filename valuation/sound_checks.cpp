// RateOf, Checked, MsToSample: the sounds and times a caller hands the library.
#include "sound_checks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "sample_copy.h"
#include "scoring.h"

namespace valuation {

namespace {

// Sounds the library takes: rates a sound card gives, and up to ten minutes.
constexpr int kLowestRate = 4000;
constexpr int kHighestRate = 192000;
constexpr double kLongestSeconds = 600.0;

}  // namespace

int RateOf(const TWaveData& wave, int remembered, const Settings& settings) {
  if (wave.SampleRate != 0) return wave.SampleRate;
  if (remembered > 0) return remembered;
  return settings.default_rate;
}

const double* Checked(const TWaveData& wave, int rate, const char* what, std::int64_t& count) {
  if (wave.Count < 0) throw Error(std::string("the ") + what + " has a negative sample count");
  if (rate < kLowestRate || rate > kHighestRate)
    throw Error(std::string("the ") + what + " has a sample rate of " + std::to_string(rate) + " Hz");
  count = SampleCount(wave);
  if (count < 0) throw Error(std::string("the ") + what + " has a negative sample count");
  if (static_cast<double>(count) > kLongestSeconds * rate)
    throw Error(std::string("the ") + what + " is longer than " + std::to_string(static_cast<int>(kLongestSeconds)) +
                " seconds");
  // One sample that is no number would turn every spectrum it touches into nothing.
  for (std::int64_t i = 0; i < count; ++i)
    if (!std::isfinite(wave.Samples[i]))
      throw Error(std::string("the ") + what + " has a sample that is not a finite number, at " + std::to_string(i));
  return wave.Samples;
}

std::int64_t MsToSample(int rate, double ms) {
  const double sample = std::nearbyint(rate * ms / 1000.0);
  if (std::isnan(sample)) return 0;
  constexpr double kFarthest = 4.0e18;
  return static_cast<std::int64_t>(std::clamp(sample, -kFarthest, kFarthest));
}

}  // namespace valuation
