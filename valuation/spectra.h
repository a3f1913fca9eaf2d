#pragma once
// Analysis: the short-time spectra of a sound as the rest of the library reads them: per frame
// the power in narrow mel bands, the level, and two cues of what kind of sound the frame holds
// (how periodic it is, and how much of it a few spectral lines carry).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings.h"

namespace valuation {

struct Analysis {
  int rate = 0;
  int hop = 0;     // samples between frame starts
  int window = 0;  // samples per frame
  double hop_ms = 0.0;
  std::size_t frames = 0;
  std::vector<double> band_hz;     // centre of each narrow band
  std::vector<float> power;        // frames x bands, linear band power
  std::vector<float> level_db;     // 10 log10 of the frame's mean square (digital silence far below any noise)
  std::vector<float> voicing;      // the normalised autocorrelation's peak over the pitch lags, 0 to 1
  std::vector<float> pitch_hz;     // the pitch of that peak's period, 0 where nothing is periodic
  std::vector<float> line_share;   // share of the frame's power within its strongest spectral line
  std::vector<float> lines_share;  // share of the frame's power within its three strongest spectral lines
  std::vector<std::uint8_t> zero;  // the frame holds only digital zeros

  std::size_t Bands() const { return band_hz.size(); }
  const float* Power(std::size_t frame) const { return power.data() + frame * Bands(); }
  double FrameMs(std::size_t frame) const { return static_cast<double>(frame) * hop_ms; }
};

// The level given to a frame of digital zeros.
inline constexpr float kZeroLevelDb = -200.0f;

// Frames of `count` samples at `rate` Hz: one every hop from the first sample, the last one
// zero-padded; a sound shorter than a window gives one frame, an empty one none.
Analysis Analyse(const double* samples, std::int64_t count, int rate, const Settings& settings);
// The same of samples kept as floats: a restored recording.
Analysis Analyse(const float* samples, std::int64_t count, int rate, const Settings& settings);

}  // namespace valuation
