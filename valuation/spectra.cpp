// Analyse: the short-time spectra, levels and sound-kind cues of a sound.
#include "spectra.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <numbers>
#include <thread>
#include <utility>

#include "fftw_handles.h"

namespace valuation {

namespace {

double HzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double MelToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

// The narrow bands: enough of them that the envelope can be read at any warped frequency.
constexpr int kBands = 64;
constexpr double kLowestHz = 60.0;
// Pitch lags searched for periodicity: 54 to 450 Hz (a deep man's voice at the end of a falling
// word), over the spectrum from 60 Hz up: mains hum and what is left of an offset do not count.
constexpr double kLowestPitchHz = 54.0;
constexpr double kHighestPitchHz = 450.0;
constexpr double kLowestVoicingHz = 60.0;
// Periodicity is measured on the spectrum below this, over a window of its own: longer than the
// spectra's, so that a low voice's period fits in it more than twice, and so that noise, which
// finds periodicity by chance in a short window, finds it less often.
constexpr double kHighestVoicingHz = 4000.0;
constexpr double kVoicingWindowMs = 40.0;
// A breathy or rough voice is periodic in its low harmonics only: above them its breath noise,
// or the jitter of its periods, takes the periodicity away. Where the band below the first figure
// is more periodic than the second, the frame is read by that band. Noise, and two tones at once
// (a telephone's), are that periodic there only by chance.
constexpr double kLowVoicingTopHz = 1000.0, kLowBandVoiced = 0.8;
// A pitch period's lag reaches this share of the best lag's periodicity.
constexpr double kNearBestPeriod = 0.85;
// A sound's frames are read by up to this many threads, each taking at least this many frames (a
// word of a few seconds is read on the caller's thread alone).
constexpr std::size_t kMostWorkers = 4;
constexpr std::size_t kFramesPerWorker = 500;

// A tone or a whistle holds most of its power in one spectral line, a few tones together (a dial
// tone, a chord of pure tones) nearly all of it in a few; a voice spreads its power over many
// harmonics and its breath.
constexpr std::size_t kLineBins = 3;  // either side of the strongest bin
constexpr int kStrongestLines = 3;
constexpr std::size_t kLinesBins = 4;  // either side of each of the strongest peaks

struct LineShares {
  double strongest = 0.0;  // within the strongest line
  double three = 0.0;      // within the strongest lines
};

// The shares of the power spectrum's power (DC left out) within its strongest line, and within its
// highest peaks, each with the bins either side of it that no stronger one took. Peaks 20 dB
// below the highest add too little to matter and are not looked at.
LineShares LinesShare(const std::vector<double>& power) {
  double total = 0.0;
  std::size_t highest = 1;
  for (std::size_t k = 1; k < power.size(); ++k) {
    total += power[k];
    if (power[k] > power[highest]) highest = k;
  }
  if (total <= 0.0 || power.size() < 2) return {};
  LineShares out;
  for (std::size_t k = highest > kLineBins ? highest - kLineBins : 1; k <= highest + kLineBins && k < power.size(); ++k)
    out.strongest += power[k];
  out.strongest /= total;
  std::array<std::size_t, kStrongestLines> peaks{};  // bins, strongest first; 0 for none
  for (std::size_t k = 1; k < power.size(); ++k) {
    if (power[k] < 0.01 * power[highest] || power[k] < power[k - 1] ||
        (k + 1 < power.size() && power[k] <= power[k + 1]))
      continue;
    std::size_t at = k;
    for (std::size_t& peak : peaks)
      if (peak == 0 || power[at] > power[peak]) std::swap(at, peak);
  }
  for (std::size_t n = 0; n < peaks.size() && peaks[n] != 0; ++n) {
    const std::size_t at = peaks[n];
    for (std::size_t k = at > kLinesBins ? at - kLinesBins : 1; k <= at + kLinesBins && k < power.size(); ++k) {
      bool taken = false;
      for (std::size_t m = 0; m < n; ++m) taken = taken || (k + kLinesBins >= peaks[m] && k <= peaks[m] + kLinesBins);
      if (!taken) out.three += power[k];
    }
  }
  out.three /= total;
  return out;
}

// A real transform and its inverse of one size, with their buffers; FFTW_ESTIMATE plans in
// microseconds and gives the same plan every time.
class Transforms {
 public:
  explicit Transforms(int size)
      : size_(size),
        real_(FftwArray<double>(static_cast<std::size_t>(size))),
        spectrum_(FftwArray<fftw_complex>(static_cast<std::size_t>(size / 2 + 1))) {
    forward_.reset(fftw_plan_dft_r2c_1d(size, real_.get(), spectrum_.get(), FFTW_ESTIMATE));
    inverse_.reset(fftw_plan_dft_c2r_1d(size, spectrum_.get(), real_.get(), FFTW_ESTIMATE));
    if (!forward_ || !inverse_) throw std::bad_alloc();
  }
  double* Real() { return real_.get(); }
  // |X[k]|^2 for k = 0..size/2 of Real().
  void PowerSpectrum(std::vector<double>& power) {
    fftw_execute(forward_.get());
    power.resize(static_cast<std::size_t>(size_ / 2 + 1));
    for (std::size_t k = 0; k < power.size(); ++k)
      power[k] = spectrum_.get()[k][0] * spectrum_.get()[k][0] + spectrum_.get()[k][1] * spectrum_.get()[k][1];
  }
  // The circular autocorrelation (unnormalised) of the signal whose power spectrum is given; in Real().
  void Autocorrelation(const std::vector<double>& power) {
    for (std::size_t k = 0; k < power.size(); ++k) {
      spectrum_.get()[k][0] = power[k];
      spectrum_.get()[k][1] = 0.0;
    }
    fftw_execute(inverse_.get());
  }

 private:
  int size_;
  std::unique_ptr<double, FftwFree> real_;
  std::unique_ptr<fftw_complex, FftwFree> spectrum_;
  Plan forward_, inverse_;
};

struct Band {
  std::size_t first_bin = 0;
  std::vector<double> weights;
};

// A Hann window of `length` samples.
std::vector<double> Hann(int length) {
  std::vector<double> w(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / length);
  return w;
}

// The smallest transform size at least `n` whose only factors are 2, 3 and 5: FFTW is fast at those.
int SmoothSize(int n) {
  for (int size = std::max(n, 1);; ++size) {
    int rest = size;
    for (int factor : {2, 3, 5})
      while (rest % factor == 0) rest /= factor;
    if (rest == 1) return size;
  }
}

// How periodic a sound is about a point: the highest autocorrelation at the lags of a voice's
// pitch, of its spectrum from the lowest pitch to kHighestVoicingHz, the window's own taper undone
// on each lag. Read from the samples as they sound, without the emphasis: the pitch shows in the
// low harmonics, which a voice's breath noise, lifted by the emphasis, would otherwise bury. Below
// the lowest pitch (hum, what is left of an offset) nothing counts.
class Periodicity {
 public:
  explicit Periodicity(int rate)
      : rate_(rate),
        window_(static_cast<int>(std::llround(kVoicingWindowMs * rate / 1000.0))),
        min_lag_(std::max(2, static_cast<int>(std::floor(rate / kHighestPitchHz)))),
        max_lag_(static_cast<int>(std::ceil(rate / kLowestPitchHz))),
        size_(SmoothSize(window_ + max_lag_)),
        transforms_(size_),
        hann_(Hann(window_)),
        correlation_(static_cast<std::size_t>(max_lag_ + 1)) {
    double* in = transforms_.Real();
    std::fill(in, in + size_, 0.0);
    std::copy(hann_.begin(), hann_.end(), in);
    transforms_.PowerSpectrum(power_);
    transforms_.Autocorrelation(power_);
    for (int l = 0; l <= max_lag_; ++l) correlation_[l] = transforms_.Real()[l] / transforms_.Real()[0];
    const double bin_hz = static_cast<double>(rate) / size_;
    in_band_.resize(power_.size());
    in_low_band_.resize(power_.size());
    for (std::size_t k = 0; k < power_.size(); ++k) {
      const double hz = static_cast<double>(k) * bin_hz;
      in_band_[k] = hz >= kLowestVoicingHz && hz <= kHighestVoicingHz;
      in_low_band_[k] = hz >= kLowestVoicingHz && hz <= kLowVoicingTopHz;
    }
  }

  // How periodic the window centred on sample `centre` is (0 to 1), and at what pitch.
  struct Reading {
    double voicing = 0.0;
    double pitch_hz = 0.0;
  };
  template <typename Sample>
  Reading About(const Sample* samples, std::int64_t count, std::int64_t centre) {
    const std::int64_t first = centre - window_ / 2;
    double* in = transforms_.Real();
    double mean = 0.0;
    bool silent = true;
    for (int i = 0; i < window_; ++i) {
      const std::int64_t at = first + i;
      in[i] = at >= 0 && at < count ? static_cast<double>(samples[at]) : 0.0;
      mean += in[i];
      silent = silent && in[i] == 0.0;
    }
    if (silent) return {};  // a model's digital silence
    mean /= window_;
    for (int i = 0; i < window_; ++i) in[i] = (in[i] - mean) * hann_[i];
    std::fill(in + window_, in + size_, 0.0);
    transforms_.PowerSpectrum(frame_power_);
    const Reading whole = InBand(in_band_);
    const Reading low = InBand(in_low_band_);
    return low.voicing > kLowBandVoiced && low.voicing > whole.voicing ? low : whole;
  }

 private:
  // The reading of the frame's power spectrum (frame_power_) within the bins `band`.
  Reading InBand(const std::vector<std::uint8_t>& band) {
    power_.resize(frame_power_.size());
    for (std::size_t k = 0; k < power_.size(); ++k) power_[k] = band[k] ? frame_power_[k] : 0.0;
    transforms_.Autocorrelation(power_);
    const double r0 = transforms_.Real()[0];
    if (r0 <= 0.0) return {};
    auto at_lag = [&](int l) { return correlation_[l] > 0.2 ? transforms_.Real()[l] / r0 / correlation_[l] : 0.0; };
    double best = 0.0;
    int best_lag = 0;
    for (int l = min_lag_; l <= max_lag_; ++l)
      if (const double here = at_lag(l); here > best) best = here, best_lag = l;
    Reading out;
    out.voicing = std::clamp(best, 0.0, 1.0);
    if (best_lag == 0) return out;
    // The best lag may be two periods or three, which fit as well: the period is the shortest of
    // its fractions near which the sound is about as periodic.
    out.pitch_hz = static_cast<double>(rate_) / best_lag;
    for (int parts = best_lag / min_lag_; parts >= 2; --parts) {
      const int middle = static_cast<int>(std::lround(static_cast<double>(best_lag) / parts));
      int lag = 0;
      double near = 0.0;
      for (int l = std::max(min_lag_, middle - 2); l <= std::min(max_lag_, middle + 2); ++l)
        if (const double here = at_lag(l); here > near) near = here, lag = l;
      if (lag > 0 && near >= kNearBestPeriod * best) {
        out.pitch_hz = static_cast<double>(rate_) / lag;
        break;
      }
    }
    return out;
  }

  int rate_, window_, min_lag_, max_lag_, size_;
  Transforms transforms_;
  std::vector<double> hann_, frame_power_, power_, correlation_;
  std::vector<std::uint8_t> in_band_, in_low_band_;
};

// Triangular bands, equally spaced in mel, up to 8 kHz or just below half the rate, over the bins
// of a transform of `fft_size` at `rate`; `band_hz` gets their centres.
std::vector<Band> MelBands(int rate, int fft_size, std::vector<double>& band_hz) {
  const double bin_hz = static_cast<double>(rate) / fft_size;
  const double top_hz = std::min(8000.0, rate / 2.0 - 2.0 * bin_hz);
  const double mel_low = HzToMel(kLowestHz), mel_high = HzToMel(top_hz);
  std::vector<double> edges(kBands + 2);
  for (std::size_t i = 0; i < edges.size(); ++i)
    edges[i] = MelToHz(mel_low + (mel_high - mel_low) * static_cast<double>(i) / (kBands + 1));
  std::vector<Band> bank(kBands);
  band_hz.resize(kBands);
  for (int b = 0; b < kBands; ++b) {
    const double left = edges[b], centre = edges[b + 1], right = edges[b + 2];
    band_hz[b] = centre;
    const auto first = static_cast<std::size_t>(std::floor(left / bin_hz));
    const auto last = static_cast<std::size_t>(std::ceil(right / bin_hz));
    bank[b].first_bin = first;
    double sum = 0.0;
    for (std::size_t k = first; k <= last; ++k) {
      const double hz = static_cast<double>(k) * bin_hz;
      double w = 0.0;
      if (hz > left && hz <= centre)
        w = (hz - left) / (centre - left);
      else if (hz > centre && hz < right)
        w = (right - hz) / (right - centre);
      bank[b].weights.push_back(w);
      sum += w;
    }
    // Narrow bands at the bottom may fall between bins: the nearest bin stands in.
    if (sum <= 0.0) {
      bank[b].first_bin = static_cast<std::size_t>(std::lround(centre / bin_hz));
      bank[b].weights.assign(1, 1.0);
      sum = 1.0;
    }
    // Every band measures power per unit of bandwidth, so a wide band does not outweigh a narrow one.
    for (double& w : bank[b].weights) w /= sum;
  }
  return bank;
}

// What every thread reading a sound's frames shares: the bands, the window and the emphasis.
struct FrameLayout {
  int fft_size = 0;
  std::vector<Band> bank;
  std::vector<double> hann;
  double pre_emphasis = 0.0;
};

// One thread's reader of a sound's frames, with transforms of its own.
class FrameReader {
 public:
  FrameReader(int fft_size, int rate, int window)
      : transforms_(fft_size),
        periodicity_(rate),
        power_(static_cast<std::size_t>(fft_size / 2 + 1)),
        raw_(static_cast<std::size_t>(window)) {}

  // Frame `f` of the sound's `count` samples into the analysis `a`.
  template <typename Sample>
  void Read(const Sample* samples, std::int64_t count, std::size_t f, const FrameLayout& layout, Analysis& a) {
    const std::int64_t start = static_cast<std::int64_t>(f) * a.hop;
    double energy = 0.0, mean = 0.0;
    bool all_zero = true;
    for (int i = 0; i < a.window; ++i) {
      const std::int64_t at = start + i;
      raw_[i] = at < count ? samples[at] : 0.0;
      mean += raw_[i];
      all_zero = all_zero && raw_[i] == 0.0;
    }
    mean /= a.window;
    double* in = transforms_.Real();
    for (int i = 0; i < a.window; ++i) {
      const double previous = i > 0 ? raw_[i - 1] : (start > 0 ? samples[start - 1] : 0.0);
      in[i] = (raw_[i] - layout.pre_emphasis * previous) * layout.hann[i];
      energy += (raw_[i] - mean) * (raw_[i] - mean);
    }
    std::fill(in + a.window, in + layout.fft_size, 0.0);
    a.zero[f] = all_zero;
    a.level_db[f] = all_zero ? kZeroLevelDb : static_cast<float>(10.0 * std::log10(energy / a.window + 1e-12));
    transforms_.PowerSpectrum(power_);
    power_[0] = 0.0;  // what is left of a DC offset
    float* bands = a.power.data() + f * kBands;
    for (int b = 0; b < kBands; ++b) {
      double e = 0.0;
      const Band& band = layout.bank[b];
      for (std::size_t k = 0; k < band.weights.size() && band.first_bin + k < power_.size(); ++k)
        e += band.weights[k] * power_[band.first_bin + k];
      bands[b] = static_cast<float>(e);
    }
    const LineShares lines = LinesShare(power_);
    a.line_share[f] = static_cast<float>(lines.strongest);
    a.lines_share[f] = static_cast<float>(lines.three);
    const Periodicity::Reading periodic = periodicity_.About(samples, count, start + a.window / 2);
    a.voicing[f] = static_cast<float>(periodic.voicing);
    a.pitch_hz[f] = static_cast<float>(periodic.pitch_hz);
  }

  // Frames [first, last) into `a`; a failure is kept for the caller's thread to throw.
  template <typename Sample>
  void ReadAll(const Sample* samples, std::int64_t count, std::size_t first, std::size_t last,
               const FrameLayout& layout, Analysis& a) {
    try {
      for (std::size_t f = first; f < last; ++f) Read(samples, count, f, layout, a);
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  void ThrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  Transforms transforms_;
  Periodicity periodicity_;
  std::vector<double> power_, raw_;
  std::exception_ptr failure_;
};

template <typename Sample>
Analysis AnalyseSamples(const Sample* samples, std::int64_t count, int rate, const Settings& settings) {
  Analysis a;
  a.rate = rate;
  if (samples == nullptr || count <= 0 || rate <= 0) return a;
  a.window = static_cast<int>(std::max<std::int64_t>(32, std::llround(settings.frame_ms * rate / 1000.0)));
  a.hop = static_cast<int>(std::max<std::int64_t>(1, std::llround(settings.hop_ms * rate / 1000.0)));
  a.hop_ms = 1000.0 * a.hop / rate;
  FrameLayout layout;
  layout.fft_size = 64;
  while (layout.fft_size < a.window) layout.fft_size *= 2;
  layout.bank = MelBands(rate, layout.fft_size, a.band_hz);
  layout.hann = Hann(a.window);
  layout.pre_emphasis = settings.pre_emphasis;
  a.frames = count <= a.window ? 1 : static_cast<std::size_t>(1 + (count - a.window + a.hop - 1) / a.hop);
  a.power.resize(a.frames * kBands);
  a.level_db.resize(a.frames);
  a.voicing.resize(a.frames);
  a.pitch_hz.resize(a.frames);
  a.line_share.resize(a.frames);
  a.lines_share.resize(a.frames);
  a.zero.resize(a.frames);
  // Each frame is read on its own: a long sound's frames are read in a few blocks at once, each
  // with transforms of its own. They are all made here, one after another: FFTW makes its plans
  // on one thread at a time, and runs them on any.
  const std::size_t workers = std::clamp<std::size_t>(a.frames / kFramesPerWorker, 1, kMostWorkers);
  std::vector<std::unique_ptr<FrameReader>> readers;
  for (std::size_t w = 0; w < workers; ++w)
    readers.push_back(std::make_unique<FrameReader>(layout.fft_size, rate, a.window));
  {
    std::vector<std::jthread> helpers;
    for (std::size_t w = 1; w < workers; ++w)
      helpers.emplace_back([&, w] {
        readers[w]->ReadAll(samples, count, w * a.frames / workers, (w + 1) * a.frames / workers, layout, a);
      });
    readers[0]->ReadAll(samples, count, 0, a.frames / workers, layout, a);
  }
  for (const auto& reader : readers) reader->ThrowFailure();
  return a;
}

}  // namespace

Analysis Analyse(const double* samples, std::int64_t count, int rate, const Settings& settings) {
  return AnalyseSamples(samples, count, rate, settings);
}

Analysis Analyse(const float* samples, std::int64_t count, int rate, const Settings& settings) {
  return AnalyseSamples(samples, count, rate, settings);
}

}  // namespace valuation
