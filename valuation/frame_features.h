#pragma once
// Features: what is compared of two sounds' frames. The spectral envelope relative to the
// sound's own speech level, above a floor that both sounds share (the higher of their noise
// floors), read at frequencies scaled for the speaker's vocal tract, as cepstra; and the frame's
// level relative to its loud speech.
#include <cstddef>
#include <vector>

#include "settings.h"
#include "spectra.h"
#include "speech.h"

namespace valuation {

struct Features {
  std::size_t frames = 0;
  std::size_t dims = 0;
  std::vector<float> values;  // frames x dims
  std::vector<float> level;   // per frame, 0 at the loud speech level down to -1 at the compared depth

  const float* Frame(std::size_t f) const { return values.data() + f * dims; }
  float* Frame(std::size_t f) { return values.data() + f * dims; }
};

// Per band, relative to each sound's speech power: the floor both sounds are compared above.
std::vector<double> CommonFloor(const Speech& a, const Speech& b, const Settings& settings);

// A sound's band powers relative to its speech power, above the floor, in the logarithm: what its
// envelope is read from at any warp, found once for all the warps tried.
struct LogBands {
  std::vector<float> values;  // frames x the analysis's bands
  std::vector<float> level;   // per frame, as Features::level
};
LogBands LogPowers(const Analysis& analysis, const Speech& speech, const std::vector<double>& floor,
                   const Settings& settings);

// `warp` > 1 reads the sound's envelope at higher frequencies: a speaker whose formants lie that
// much above the model's.
Features Describe(const Analysis& analysis, const LogBands& logs, double warp, const Settings& settings);
Features Describe(const Analysis& analysis, const Speech& speech, const std::vector<double>& floor, double warp,
                  const Settings& settings);

// Removes the mean of the frames marked in `use` (all frames when none is).
void SubtractMean(Features& features, const std::vector<std::uint8_t>& use);

// Squared Euclidean distance of two frames' values.
inline float SquaredDistance(const float* a, const float* b, std::size_t dims) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < dims; ++i) {
    const float d = a[i] - b[i];
    sum += d * d;
  }
  return sum;
}

}  // namespace valuation
