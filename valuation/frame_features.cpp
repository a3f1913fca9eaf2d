// CommonFloor, Describe, SubtractMean: the Features of a sound's frames.
#include "frame_features.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace valuation {

namespace {

// HzToMel and MelToHz are exact inverses on the mel scale, so a band's position can be moved into
// mel and back: 700 Hz gives 2595 * log10(2), about 781 mel, and 781 mel gives back about 700 Hz.
double HzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double MelToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

}  // namespace

std::vector<double> CommonFloor(const Speech& a, const Speech& b, const Settings& settings) {
  // The floor is a power relative to the speech power: an envelope_floor_db of 60 gives 1e-6. Bins
  // beyond the shorter noise list count that sound's noise as 0.
  const double lowest = std::pow(10.0, -settings.envelope_floor_db / 10.0);
  std::vector<double> floor(std::max(a.noise.size(), b.noise.size()), lowest);
  for (std::size_t i = 0; i < floor.size(); ++i) {
    // Twice the noise: its own ripple stays under the floor.
    const double na = i < a.noise.size() ? a.noise[i] : 0.0, nb = i < b.noise.size() ? b.noise[i] : 0.0;
    floor[i] += 2.0 * std::max(na, nb);
  }
  return floor;
}

LogBands LogPowers(const Analysis& a, const Speech& speech, const std::vector<double>& floor,
                   const Settings& settings) {
  LogBands out;
  const std::size_t bands = a.Bands();
  out.values.resize(a.frames * bands);
  out.level.resize(a.frames);
  // A speech power of 0 or below divides by 1 instead, so the ratio stays finite.
  const double power = speech.power > 0.0 ? speech.power : 1.0;
  for (std::size_t f = 0; f < a.frames; ++f) {
    const float* p = a.Power(f);
    float* l = out.values.data() + f * bands;
    for (std::size_t b = 0; b < bands; ++b)
      l[b] = static_cast<float>(std::log(p[b] / power + (b < floor.size() ? floor[b] : floor.back())));
    // The level maps to the range -1 to 0. With depth_db 40, a frame 20 dB below loud_db gives
    // -0.5. A frame louder than loud_db gives 0, and one deeper than the depth gives -1.
    out.level[f] = static_cast<float>(
        std::clamp((static_cast<double>(a.level_db[f]) - speech.loud_db) / settings.depth_db, -1.0, 0.0));
  }
  return out;
}

Features Describe(const Analysis& a, const Speech& speech, const std::vector<double>& floor, double warp,
                  const Settings& settings) {
  return Describe(a, LogPowers(a, speech, floor, settings), warp, settings);
}

Features Describe(const Analysis& a, const LogBands& logs, double warp, const Settings& settings) {
  Features out;
  out.frames = a.frames;
  out.dims = static_cast<std::size_t>(settings.cepstra);
  out.values.resize(out.frames * out.dims);
  out.level = logs.level;
  const std::size_t bands = a.Bands(), points = static_cast<std::size_t>(settings.envelope_points);
  // With no bands or no frames, the values stay zero-filled at their full size.
  if (bands == 0 || out.frames == 0) return out;
  // Where each envelope point is read among the narrow bands: a fractional band index.
  std::vector<double> where(points);
  const double mel_low = HzToMel(settings.low_hz), mel_high = HzToMel(settings.high_hz);
  for (std::size_t p = 0; p < points; ++p) {
    // Points lie evenly in mel from low_hz to high_hz, then are scaled by warp: at warp 1.1 a 1000
    // Hz point is read at 1100 Hz. The division by points - 1 needs at least two points.
    const double hz = MelToHz(mel_low + (mel_high - mel_low) * static_cast<double>(p) / (points - 1)) * warp;
    // lower_bound needs band_hz in ascending order. Points below the first band or above the last
    // are pinned to the end bands, and the others fall in mel between their two neighbours.
    const auto above = std::lower_bound(a.band_hz.begin(), a.band_hz.end(), hz);
    if (above == a.band_hz.begin()) {
      where[p] = 0.0;
    } else if (above == a.band_hz.end()) {
      where[p] = static_cast<double>(bands - 1);
    } else {
      const auto i = static_cast<std::size_t>(above - a.band_hz.begin());
      where[p] = static_cast<double>(i - 1) +
                 (HzToMel(hz) - HzToMel(a.band_hz[i - 1])) / (HzToMel(a.band_hz[i]) - HzToMel(a.band_hz[i - 1]));
    }
  }
  // The rows are DCT-II rows scaled by sqrt(2/points), starting at c + 1. The constant row (c = 0)
  // is left out, so the envelope's overall log level is not in the cepstra; it is carried by level
  // instead.
  std::vector<std::vector<double>> dct(out.dims, std::vector<double>(points));
  for (std::size_t c = 0; c < out.dims; ++c)
    for (std::size_t p = 0; p < points; ++p)
      dct[c][p] = std::cos(std::numbers::pi * static_cast<double>(c + 1) * (static_cast<double>(p) + 0.5) /
                           static_cast<double>(points)) *
                  std::sqrt(2.0 / static_cast<double>(points));
  std::vector<double> envelope(points);
  for (std::size_t f = 0; f < out.frames; ++f) {
    const float* log_band = logs.values.data() + f * bands;
    for (std::size_t i = 0; i < points; ++i) {
      const auto lower = static_cast<std::size_t>(where[i]);
      const double t = where[i] - static_cast<double>(lower);
      // The log powers are interpolated linearly. The last band has no upper neighbour and is used
      // as it is.
      envelope[i] = lower + 1 < bands ? log_band[lower] * (1.0 - t) + log_band[lower + 1] * t : log_band[lower];
    }
    float* v = out.Frame(f);
    for (std::size_t c = 0; c < out.dims; ++c) {
      double s = 0.0;
      for (std::size_t i = 0; i < points; ++i) s += dct[c][i] * envelope[i];
      v[c] = static_cast<float>(s);
    }
  }
  return out;
}

void SubtractMean(Features& features, const std::vector<std::uint8_t>& use) {
  std::vector<double> mean(features.dims, 0.0);
  std::size_t n = 0;
  for (std::size_t f = 0; f < features.frames; ++f) {
    // Frames past the end of use count as used, so an empty use averages every frame. The mean is
    // then taken off every frame, marked or not.
    if (f < use.size() && !use[f]) continue;
    const float* v = features.Frame(f);
    for (std::size_t c = 0; c < features.dims; ++c) mean[c] += v[c];
    ++n;
  }
  // When no frame is used, the features are left as they were.
  if (n == 0) return;
  for (std::size_t f = 0; f < features.frames; ++f) {
    float* v = features.Frame(f);
    for (std::size_t c = 0; c < features.dims; ++c) v[c] -= static_cast<float>(mean[c] / static_cast<double>(n));
  }
}

}  // namespace valuation
