// FormantFinder, Label, Track, Median: formants from linear prediction, labelled and tracked over
// frames.
#include "formants.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <new>
#include <numbers>

#include "fftw_handles.h"

namespace valuation {

namespace {

// Poles of the model: two per formant expected in the band and two for its slope. A band that
// the sound's rate or its narrow content cuts short (a telephone's or a headset's recording)
// holds fewer formants and gets fewer poles in proportion, never fewer than the least: spare
// poles split a formant in two.
constexpr int kOrder = 12, kLeastOrder = 8;
// A resonance wider than this is the spectrum's slope, not a formant.
constexpr double kWidestHz = 700.0;
constexpr double kLowestFormantHz = 150.0;
// A noise floor is taken off a frame's spectrum this many times over, for the noise's own
// spread, and leaves each bin at least this share of its power: a bin the noise covers keeps a
// trace of its own shape rather than none.
constexpr double kNoiseTakenOff = 2.0;
constexpr double kLeastKept = 0.05;
// Where a man's first two formants may lie; other vocal tracts scale them. A resonance below a
// man's closest vowel's F1 is a low voice's first harmonic or the glottal source, not F1.
constexpr double kFirstLowHz = 240.0, kFirstHighHz = 1150.0;
constexpr double kSecondLowHz = 560.0, kSecondHighHz = 3200.0;
// A man's vowels from the closest front to the closest back one (F1, F2): a labelling is judged by
// its distance from the nearest of them, so that a back vowel, whose first two formants lie close
// together and far below a neutral vowel's second, is not read as its second and third.
constexpr std::array<std::array<double, 2>, 10> kVowelSpaceHz = {{{280, 2250},
                                                                  {400, 2000},
                                                                  {550, 1770},
                                                                  {800, 1500},
                                                                  {720, 1100},
                                                                  {560, 850},
                                                                  {430, 800},
                                                                  {320, 750},
                                                                  {320, 1500},
                                                                  {500, 1400}}};
// Costs of a labelling beside its distance (in the logarithm of frequency) from the expected
// formants: per narrow resonance below F1 left out, and per Hz of the two formants' bandwidths. A
// resonance left out costs less the wider it is: a wide one below F1 is the spectrum's slope.
constexpr double kSkipCost = 0.4;
constexpr double kSkipNarrowHz = 100.0, kSkipWideHz = 500.0;
constexpr double kWidthCost = 1.0 / 1000.0;
// In a clean recording a resonance between F1 and F2 at least this wide is the spectrum's slope.
// A learner's recording, which a room, a microphone and another voice colour, may widen its F2 so.
constexpr double kSlopeBetweenHz = 400.0;
// How far a frame without F1 and F2 counts as straying from a stretch's formants.
constexpr double kMissingSpread = 0.5;
// At most this many resonances below F1 are left out.
constexpr std::size_t kMostSkipped = 2;

// The roots of the monic polynomial z^n + c[1] z^(n-1) + ... + c[n] (Durand-Kerner).
std::vector<std::complex<double>> Roots(const std::vector<double>& c) {
  const std::size_t n = c.size() - 1;
  std::vector<std::complex<double>> z(n);
  const std::complex<double> seed(0.4, 0.9);
  for (std::size_t i = 0; i < n; ++i) z[i] = std::pow(seed, static_cast<double>(i));
  for (int iteration = 0; iteration < 200; ++iteration) {
    double moved = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      std::complex<double> value = 1.0;
      for (std::size_t k = 1; k <= n; ++k) value = value * z[i] + c[k];
      std::complex<double> product = 1.0;
      for (std::size_t j = 0; j < n; ++j)
        if (j != i) product *= z[i] - z[j];
      // Squared magnitudes, and the quotient by them: the square root (a hypot per call) and the
      // library's guarded complex division are most of the search's cost.
      const double magnitude = std::norm(product);
      if (magnitude < 1e-300) continue;
      const std::complex<double> step = value * std::conj(product) / magnitude;
      z[i] -= step;
      moved = std::max(moved, std::norm(step));
    }
    if (moved < 1e-8 * 1e-8) break;
  }
  return z;
}

}  // namespace

// The frame's transform: FFTW's buffers and plan, with the size they were made for.
struct FormantFinder::Fft {
  int size = 0;
  std::unique_ptr<double, FftwFree> real;
  std::unique_ptr<fftw_complex, FftwFree> spectrum;
  Plan plan;
  explicit Fft(int n)
      : size(n),
        real(FftwArray<double>(static_cast<std::size_t>(n))),
        spectrum(FftwArray<fftw_complex>(static_cast<std::size_t>(n / 2 + 1))) {
    plan.reset(fftw_plan_dft_r2c_1d(n, real.get(), spectrum.get(), FFTW_ESTIMATE));
    if (!plan) throw std::bad_alloc();
  }
  // The spectrum of a frame (window + 1 samples, the one before it first), emphasised and windowed.
  const fftw_complex* Of(const double* frame, double pre_emphasis, const std::vector<double>& hann) {
    const auto window = static_cast<int>(hann.size());
    double* r = real.get();
    for (int i = 0; i < window; ++i) r[i] = (frame[i + 1] - pre_emphasis * frame[i]) * hann[i];
    std::fill(r + window, r + size, 0.0);
    fftw_execute(plan.get());
    return spectrum.get();
  }
};

FormantFinder::FormantFinder(int rate, int window, double pre_emphasis, double top_hz, double content_hz)
    : rate_(rate),
      pre_emphasis_(pre_emphasis),
      top_hz_(top_hz),
      content_hz_(content_hz),
      hann_(static_cast<std::size_t>(window)) {
  for (int i = 0; i < window; ++i) hann_[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / window);
  int size = 64;
  while (size < window) size *= 2;
  fft_ = std::make_unique<Fft>(size);
}

FormantFinder::~FormantFinder() = default;

void FormantFinder::AddNoise(const double* frame) {
  const fftw_complex* spectrum = fft_->Of(frame, pre_emphasis_, hann_);
  noise_.resize(static_cast<std::size_t>(fft_->size / 2 + 1), 0.0);
  for (std::size_t k = 0; k < noise_.size(); ++k)
    noise_[k] += spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
  ++noise_frames_;
}

void FormantFinder::TakeNoiseOf(const FormantFinder& other) {
  noise_ = other.noise_;
  noise_frames_ = other.noise_frames_;
}

Resonances FormantFinder::Find(const double* frame) {
  Resonances out;
  const int n = fft_->size;
  const fftw_complex* spectrum = fft_->Of(frame, pre_emphasis_, hann_);
  // The spectrum below the top taken as the whole spectrum of a sound sampled at twice the top:
  // its autocorrelation is then that of the band alone.
  const double bin_hz = static_cast<double>(rate_) / n;
  const double reach = content_hz_ > 0.0 ? std::min(content_hz_, rate_ / 2.0) : rate_ / 2.0;
  const int top = std::min(n / 2, static_cast<int>(std::floor(std::min(top_hz_, reach) / bin_hz)));
  if (top < 16) return out;
  const double rate = 2.0 * top * bin_hz;
  const int order =
      std::max(kLeastOrder, 2 * static_cast<int>(std::lround(kOrder / 2.0 * std::min(1.0, rate / 2.0 / top_hz_))));
  std::vector<double> power(static_cast<std::size_t>(top + 1));
  for (int k = 0; k <= top; ++k) power[k] = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
  if (noise_frames_ > 0) {
    const double taken = kNoiseTakenOff / noise_frames_;
    for (int k = 0; k <= top; ++k) power[k] = std::max(power[k] - taken * noise_[k], kLeastKept * power[k]);
  }
  if (cosines_.size() != static_cast<std::size_t>((order + 1) * (top + 1))) {
    cosines_.resize(static_cast<std::size_t>((order + 1) * (top + 1)));
    for (int m = 0; m <= order; ++m)
      for (int k = 0; k <= top; ++k)
        cosines_[static_cast<std::size_t>(m * (top + 1) + k)] =
            (k == 0 || k == top ? 1.0 : 2.0) * std::cos(std::numbers::pi * k * m / top);
  }
  std::vector<double> r(order + 1, 0.0);
  for (int m = 0; m <= order; ++m) {
    double sum = 0.0;
    const double* c = cosines_.data() + static_cast<std::size_t>(m * (top + 1));
    for (int k = 0; k <= top; ++k) sum += power[k] * c[k];
    // A slight lag window: the model follows the envelope, not a high voice's harmonics.
    const double spread = 2.0 * std::numbers::pi * 60.0 * m / rate;
    r[m] = sum * std::exp(-0.5 * spread * spread);
  }
  if (r[0] <= 0.0) return out;
  r[0] *= 1.0001;
  // Levinson-Durbin: the predictor a[1..p] of 1 + a1 z^-1 + ... + ap z^-p.
  std::vector<double> a(order + 1, 0.0), previous(order + 1, 0.0);
  a[0] = 1.0;
  double error = r[0];
  for (int i = 1; i <= order; ++i) {
    double acc = r[i];
    for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
    const double k = -acc / error;
    previous = a;
    for (int j = 1; j < i; ++j) a[j] = previous[j] + k * previous[i - j];
    a[i] = k;
    error *= 1.0 - k * k;
    if (error <= 0.0) return out;
  }
  for (const std::complex<double>& z : Roots(a)) {
    if (z.imag() <= 0.0) continue;
    const double hz = std::arg(z) * rate / (2.0 * std::numbers::pi);
    const double width = -std::log(std::abs(z)) * rate / std::numbers::pi;
    if (hz >= kLowestFormantHz && hz < rate / 2.0 - 100.0 && width < kWidestHz) out.push_back({hz, width});
  }
  std::sort(out.begin(), out.end(), [](const Resonance& x, const Resonance& y) { return x.hz < y.hz; });
  return out;
}

FormantSet Label(const Resonances& frame, double scale, const FormantSet* near, Recording recording) {
  FormantSet best{0.0, 0.0, 0.0};
  double least = std::numeric_limits<double>::infinity();
  auto distance = [&](double f1, double f2) {
    if (near != nullptr) return std::abs(std::log(f1 / (*near)[0])) + std::abs(std::log(f2 / (*near)[1]));
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& vowel : kVowelSpaceHz)
      nearest =
          std::min(nearest, std::abs(std::log(f1 / (vowel[0] * scale))) + std::abs(std::log(f2 / (vowel[1] * scale))));
    return nearest;
  };
  // F1, F2 and F3 are consecutive resonances, but for resonances below F1 (a voice's harmonic, a
  // nasal resonance), which may be left out; in a clean recording so may one between F1 and F2
  // that is so wide that it is the spectrum's slope.
  auto skip_cost = [](const Resonance& r) {
    return kSkipCost * std::clamp((kSkipWideHz - r.width) / (kSkipWideHz - kSkipNarrowHz), 0.1, 1.0);
  };
  double skipped = 0.0;
  for (std::size_t skip = 0; skip <= kMostSkipped && skip + 1 < frame.size(); ++skip) {
    if (skip > 0) skipped += skip_cost(frame[skip - 1]);
    const Resonance& f1 = frame[skip];
    if (f1.hz < kFirstLowHz * scale || f1.hz > kFirstHighHz * scale) continue;
    for (std::size_t second = skip + 1; second < frame.size() && second <= skip + 2; ++second) {
      if (second == skip + 2 && (recording != Recording::Clean || frame[skip + 1].width < kSlopeBetweenHz)) break;
      const Resonance& f2 = frame[second];
      if (f2.hz < kSecondLowHz * scale || f2.hz > kSecondHighHz * scale) continue;
      const double between = second == skip + 2 ? skip_cost(frame[skip + 1]) : 0.0;
      const double cost = distance(f1.hz, f2.hz) + skipped + between + kWidthCost * (f1.width + f2.width);
      if (cost < least) {
        least = cost;
        best = {f1.hz, f2.hz, second + 1 < frame.size() ? frame[second + 1].hz : 0.0};
      }
    }
  }
  return best;
}

FormantSet Track(const std::vector<Resonances>& frames, double scale, double* spread, Recording recording) {
  if (spread != nullptr) *spread = std::numeric_limits<double>::infinity();
  std::vector<FormantSet> labelled;
  labelled.reserve(frames.size());
  for (const Resonances& r : frames) labelled.push_back(Label(r, scale, nullptr, recording));
  const FormantSet first = Median(labelled);
  if (first[0] <= 0.0 || first[1] <= 0.0) return first;
  labelled.clear();
  for (const Resonances& r : frames) labelled.push_back(Label(r, scale, &first, recording));
  const FormantSet out = Median(labelled);
  if (spread != nullptr && out[0] > 0.0 && out[1] > 0.0) {
    double sum = 0.0;
    for (const FormantSet& f : labelled)
      sum += f[0] > 0.0 && f[1] > 0.0 ? std::abs(std::log(f[0] / out[0])) + std::abs(std::log(f[1] / out[1]))
                                      : kMissingSpread;
    *spread = sum / static_cast<double>(labelled.size());
  }
  return out;
}

FormantSet Median(const std::vector<FormantSet>& frames) {
  FormantSet out{0.0, 0.0, 0.0};
  for (std::size_t f = 0; f < out.size(); ++f) {
    std::vector<double> values;
    for (const FormantSet& s : frames)
      if (s[f] > 0.0) values.push_back(s[f]);
    if (values.empty() || values.size() * 2 < frames.size()) continue;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    out[f] = values[values.size() / 2];
  }
  return out;
}

}  // namespace valuation
