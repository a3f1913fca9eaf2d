#pragma once
// Short-time features of a sound: per frame the level in dB and the mel-frequency cepstrum
// (log mel-band energies through a DCT), with the spectral centroid for the value arrays.
#include <cstdint>
#include <vector>

#include "settings.h"

namespace valuation {

struct Frame {
  double LevelDb = 0.0;  // 10 log10 of the mean power
  double CentroidHz = 0.0;
  std::vector<double> Cepstrum;  // c1..cN
};

struct Features {
  double HopMs = 0.0;
  std::vector<Frame> Frames;
};

// Frames of count samples from samples at rate Hz. A sound shorter than one window gives one
// frame over what there is (zero-padded); an empty sound gives none.
// `warp` stretches the mel bands' frequencies (a voice with formants 10 % higher than the model's
// is heard with warp 1.1), so that voices of different vocal-tract length compare.
Features Analyse(const double* samples, std::int64_t count, int rate, const Settings& settings, double warp = 1.0);

// The mean cepstrum of the frames within `silence_db` of the loudest (zero when there are none).
std::vector<double> MeanCepstrum(const Features& features, double silence_db);
// Subtracts a mean cepstrum from every frame: what stays is how the spectrum moves, not the
// channel's or the voice's constant colouring.
void SubtractMean(Features& features, const std::vector<double>& mean);

// Euclidean distance of two frames' cepstra.
double CepstralDistance(const Frame& a, const Frame& b);

}  // namespace valuation
