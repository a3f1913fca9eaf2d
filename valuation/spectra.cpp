#include "spectra.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace valuation {

namespace {

struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};
struct PlanFree {
  void operator()(fftw_plan plan) const { fftw_destroy_plan(plan); }
};

double HzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double MelToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

// One real-to-complex transform of a fixed size with its buffers; the plan is made once per
// analysis (FFTW_ESTIMATE: no measuring, so planning costs microseconds and is reproducible).
class Transform {
 public:
  explicit Transform(int size)
      : size_(size),
        input_(static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(size)))),
        output_(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(size / 2 + 1)))),
        plan_(fftw_plan_dft_r2c_1d(size, input_.get(), output_.get(), FFTW_ESTIMATE)) {}

  double* Input() { return input_.get(); }
  // |X[k]|^2 for k = 0..size/2.
  void PowerSpectrum(std::vector<double>& power) {
    fftw_execute(plan_.get());
    power.resize(static_cast<std::size_t>(size_ / 2 + 1));
    for (std::size_t k = 0; k < power.size(); ++k)
      power[k] = output_.get()[k][0] * output_.get()[k][0] + output_.get()[k][1] * output_.get()[k][1];
  }

 private:
  int size_;
  std::unique_ptr<double, FftwFree> input_;
  std::unique_ptr<fftw_complex, FftwFree> output_;
  std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanFree> plan_;
};

// Triangular filters on the mel scale, as rows of weights over the spectrum's bins.
std::vector<std::vector<double>> MelBank(int bands, int fft_size, int rate, double low, double high) {
  high = std::min(high, rate / 2.0);
  low = std::min(low, high / 2.0);
  const double mel_low = HzToMel(low), mel_high = HzToMel(high);
  std::vector<double> edges(static_cast<std::size_t>(bands) + 2);
  for (std::size_t i = 0; i < edges.size(); ++i)
    edges[i] = MelToHz(mel_low + (mel_high - mel_low) * static_cast<double>(i) / static_cast<double>(bands + 1));
  const int bins = fft_size / 2 + 1;
  const double bin_hz = static_cast<double>(rate) / fft_size;
  std::vector<std::vector<double>> bank(static_cast<std::size_t>(bands),
                                        std::vector<double>(static_cast<std::size_t>(bins)));
  for (int b = 0; b < bands; ++b) {
    const double left = edges[b], centre = edges[b + 1], right = edges[b + 2];
    for (int k = 0; k < bins; ++k) {
      const double hz = k * bin_hz;
      double w = 0.0;
      if (hz > left && hz <= centre)
        w = (hz - left) / (centre - left);
      else if (hz > centre && hz < right)
        w = (right - hz) / (right - centre);
      bank[b][k] = w;
    }
  }
  return bank;
}

}  // namespace

Features Analyse(const double* samples, std::int64_t count, int rate, const Settings& settings, double warp) {
  Features features;
  features.HopMs = settings.HopMs;
  if (samples == nullptr || count <= 0 || rate <= 0) return features;
  const auto window = std::max<std::int64_t>(16, std::llround(settings.FrameMs * rate / 1000.0));
  const auto hop = std::max<std::int64_t>(1, std::llround(settings.HopMs * rate / 1000.0));
  int fft_size = 16;
  while (fft_size < window) fft_size *= 2;

  std::vector<double> hamming(static_cast<std::size_t>(window));
  for (std::int64_t i = 0; i < window; ++i)
    hamming[i] =
        0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(window - 1));
  const auto bank = MelBank(settings.MelBands, fft_size, rate, settings.LowHz * warp, settings.HighHz * warp);
  // DCT-II rows for c1..cN.
  std::vector<std::vector<double>> dct(static_cast<std::size_t>(settings.Cepstra),
                                       std::vector<double>(static_cast<std::size_t>(settings.MelBands)));
  for (int c = 0; c < settings.Cepstra; ++c)
    for (int b = 0; b < settings.MelBands; ++b)
      dct[c][b] =
          std::cos(std::numbers::pi * (c + 1) * (b + 0.5) / settings.MelBands) * std::sqrt(2.0 / settings.MelBands);

  Transform transform(fft_size);
  std::vector<double> power, log_mel(static_cast<std::size_t>(settings.MelBands));
  const std::int64_t frames = count <= window ? 1 : 1 + (count - window) / hop;
  features.Frames.reserve(static_cast<std::size_t>(frames));
  const double bin_hz = static_cast<double>(rate) / fft_size;
  for (std::int64_t f = 0; f < frames; ++f) {
    const std::int64_t start = f * hop;
    double* in = transform.Input();
    double energy = 0.0;
    for (std::int64_t i = 0; i < fft_size; ++i) {
      double v = 0.0;
      if (i < window && start + i < count) {
        const double previous = start + i > 0 ? samples[start + i - 1] : 0.0;
        v = (samples[start + i] - settings.PreEmphasis * previous) * hamming[i];
        energy += samples[start + i] * samples[start + i];
      }
      in[i] = v;
    }
    transform.PowerSpectrum(power);
    Frame frame;
    // Level in dB of the mean square against 1.0 (samples keep the file's integer scale); a
    // floor keeps digital silence finite.
    frame.LevelDb = 10.0 * std::log10(energy / static_cast<double>(window) + 1e-3);
    double weighted = 0.0, total = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
      weighted += power[k] * static_cast<double>(k) * bin_hz;
      total += power[k];
    }
    frame.CentroidHz = total > 0.0 ? weighted / total : 0.0;
    for (int b = 0; b < settings.MelBands; ++b) {
      double e = 0.0;
      for (std::size_t k = 0; k < power.size(); ++k) e += bank[b][k] * power[k];
      // The floor (about -10 dB for a 16-bit scale) keeps quiet bands from dominating the shape.
      log_mel[b] = std::log(e + 1.0);
    }
    frame.Cepstrum.resize(static_cast<std::size_t>(settings.Cepstra));
    for (int c = 0; c < settings.Cepstra; ++c) {
      double s = 0.0;
      for (int b = 0; b < settings.MelBands; ++b) s += dct[c][b] * log_mel[b];
      frame.Cepstrum[c] = s;
    }
    features.Frames.push_back(std::move(frame));
  }
  return features;
}

std::vector<double> MeanCepstrum(const Features& features, double silence_db) {
  double loudest = -1e300;
  for (const Frame& f : features.Frames) loudest = std::max(loudest, f.LevelDb);
  std::vector<double> mean;
  std::size_t n = 0;
  for (const Frame& f : features.Frames) {
    if (f.LevelDb < loudest - silence_db) continue;
    if (mean.empty()) mean.assign(f.Cepstrum.size(), 0.0);
    for (std::size_t c = 0; c < mean.size() && c < f.Cepstrum.size(); ++c) mean[c] += f.Cepstrum[c];
    ++n;
  }
  for (double& c : mean) c /= static_cast<double>(n);
  return mean;
}

void SubtractMean(Features& features, const std::vector<double>& mean) {
  for (Frame& f : features.Frames)
    for (std::size_t c = 0; c < mean.size() && c < f.Cepstrum.size(); ++c) f.Cepstrum[c] -= mean[c];
}

double CepstralDistance(const Frame& a, const Frame& b) {
  double sum = 0.0;
  const std::size_t n = std::min(a.Cepstrum.size(), b.Cepstrum.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double d = a.Cepstrum[i] - b.Cepstrum[i];
    sum += d * d;
  }
  return std::sqrt(sum);
}

}  // namespace valuation
