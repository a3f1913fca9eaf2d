// RestoreClipped: clipped runs restored by sparse spectra that agree with the samples kept.
#include "declip.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <new>
#include <numbers>
#include <type_traits>

namespace valuation {

namespace {

// A sample within this share of the full range from the sound's extreme sits at the extreme;
// a side of the sound counts as clipped with at least this many runs of such samples.
constexpr double kAtExtreme = 0.002;
constexpr int kLeastRuns = 8;
// Blocks of about this length, overlapping by three quarters: a few pitch periods, short enough
// that the spectrum holds still within one.
constexpr double kBlockSeconds = 0.023;
// A block's restoration: more spectral lines allowed each step (one, and this share of those
// already allowed) until its lines and its samples agree within this share of the block's
// level, or the steps run out.
constexpr double kLineGrowth = 0.03;
constexpr double kAgreement = 0.05;
constexpr int kMostSteps = 250;

enum class Kept : std::uint8_t { Reliable, High, Low };

struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};
struct PlanFree {
  void operator()(fftw_plan plan) const { fftw_destroy_plan(plan); }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanFree>;

// A block's spectrum at twice its length: a tight frame, so that its adjoint is its inverse on
// the block.
class Spectrum {
 public:
  explicit Spectrum(int block)
      : block_(block),
        size_(2 * block),
        scale_(1.0 / std::sqrt(static_cast<double>(2 * block))),
        real_(static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(size_)))),
        bins_(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(block + 1)))) {
    if (!real_ || !bins_) throw std::bad_alloc();
    forward_.reset(fftw_plan_dft_r2c_1d(size_, real_.get(), bins_.get(), FFTW_ESTIMATE));
    inverse_.reset(fftw_plan_dft_c2r_1d(size_, bins_.get(), real_.get(), FFTW_ESTIMATE));
    if (!forward_ || !inverse_) throw std::bad_alloc();
  }
  std::size_t Bins() const { return static_cast<std::size_t>(block_ + 1); }
  void Analyse(const std::vector<double>& x, std::vector<std::complex<double>>& out) {
    std::copy(x.begin(), x.end(), real_.get());
    std::fill(real_.get() + block_, real_.get() + size_, 0.0);
    fftw_execute(forward_.get());
    out.resize(Bins());
    for (std::size_t b = 0; b < Bins(); ++b) out[b] = {bins_.get()[b][0] * scale_, bins_.get()[b][1] * scale_};
  }
  void Synthesise(const std::vector<std::complex<double>>& in, std::vector<double>& x) {
    for (std::size_t b = 0; b < Bins(); ++b) {
      bins_.get()[b][0] = in[b].real();
      bins_.get()[b][1] = in[b].imag();
    }
    fftw_execute(inverse_.get());
    x.resize(static_cast<std::size_t>(block_));
    for (int i = 0; i < block_; ++i) x[i] = real_.get()[i] * scale_;
  }
  // The squared norm of a coefficient vector of the whole (conjugate-symmetric) spectrum.
  double Energy(const std::vector<std::complex<double>>& v) const {
    double e = std::norm(v.front()) + std::norm(v.back());
    for (std::size_t b = 1; b + 1 < v.size(); ++b) e += 2.0 * std::norm(v[b]);
    return e;
  }

 private:
  int block_, size_;
  double scale_;
  std::unique_ptr<double, FftwFree> real_;
  std::unique_ptr<fftw_complex, FftwFree> bins_;
  Plan forward_, inverse_;
};

// The block `y` (windowed) restored where `kept` says it was clipped: alternately its strongest
// spectral lines, and the nearest samples the recording allows (those kept as they were, the
// clipped ones beyond the level they were cut at), with more lines allowed each step.
void RestoreBlock(Spectrum& spectrum, const std::vector<double>& y, const std::vector<Kept>& kept,
                  std::vector<double>& x) {
  const std::size_t bins = spectrum.Bins();
  std::vector<std::complex<double>> ax, z(bins), u(bins, 0.0), t(bins);
  std::vector<double> magnitude(bins), ranked;
  double level = 0.0;
  for (double v : y) level += v * v;
  const double agreement = kAgreement * kAgreement * level;
  x = y;
  spectrum.Analyse(x, ax);
  std::size_t lines = 1;
  for (int step = 0; step < kMostSteps && lines < bins; ++step) {
    for (std::size_t b = 0; b < bins; ++b) {
      t[b] = ax[b] + u[b];
      magnitude[b] = std::norm(t[b]);
    }
    // The strongest lines: those at least as strong as the one ranked `lines`.
    ranked = magnitude;
    std::nth_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(lines - 1), ranked.end(),
                     std::greater<>());
    const double least = ranked[lines - 1];
    for (std::size_t b = 0; b < bins; ++b) z[b] = magnitude[b] >= least ? t[b] : 0.0;
    for (std::size_t b = 0; b < bins; ++b) t[b] = z[b] - u[b];
    spectrum.Synthesise(t, x);
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (kept[i] == Kept::Reliable)
        x[i] = y[i];
      else if (kept[i] == Kept::High)
        x[i] = std::max(x[i], y[i]);
      else
        x[i] = std::min(x[i], y[i]);
    }
    spectrum.Analyse(x, ax);
    for (std::size_t b = 0; b < bins; ++b) t[b] = ax[b] - z[b];
    if (spectrum.Energy(t) <= agreement) break;
    for (std::size_t b = 0; b < bins; ++b) u[b] += t[b];
    lines += 1 + static_cast<std::size_t>(kLineGrowth * static_cast<double>(lines));
  }
}

// The samples that `kept` marks as clipped restored block by block. Each block is windowed
// before it is restored, which makes its spectrum sparse (a voice's harmonics stay narrow lines)
// and keeps every constraint as it was, only scaled; the blocks then add up under that window.
void RestoreRuns(std::vector<double>& samples, const std::vector<Kept>& kept, double peak, int rate) {
  const auto count = static_cast<std::int64_t>(samples.size());
  int block = 64;
  while (block * 2 <= std::lround(kBlockSeconds * rate * std::numbers::sqrt2)) block *= 2;
  const int hop = block / 4;
  std::vector<double> hann(static_cast<std::size_t>(block));
  for (int i = 0; i < block; ++i) hann[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / block);
  Spectrum spectrum(block);
  std::vector<double> restored(samples.size(), 0.0);
  std::vector<double> weight(samples.size(), 0.0);
  std::vector<double> y = hann;  // set anew per block; sized by copy, as GCC 12 misreads a sized one
  std::vector<double> x;
  std::vector<Kept> block_kept(hann.size());
  for (std::int64_t start = -block + hop; start < count; start += hop) {
    bool any = false;
    for (std::size_t i = 0; i < hann.size(); ++i) {
      const std::int64_t at = start + static_cast<std::int64_t>(i);
      const bool inside = at >= 0 && at < count;
      y[i] = inside ? hann[i] * samples[static_cast<std::size_t>(at)] / peak : 0.0;
      block_kept[i] = inside ? kept[static_cast<std::size_t>(at)] : Kept::Reliable;
      any = any || block_kept[i] != Kept::Reliable;
    }
    if (!any) continue;
    RestoreBlock(spectrum, y, block_kept, x);
    for (std::size_t i = 0; i < hann.size(); ++i) {
      const std::int64_t at = start + static_cast<std::int64_t>(i);
      if (at < 0 || at >= count) continue;
      restored[static_cast<std::size_t>(at)] += x[i] * peak;
      weight[static_cast<std::size_t>(at)] += hann[i];
    }
  }
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (kept[i] != Kept::Reliable && weight[i] > 0.0) {
      const double v = restored[i] / weight[i];
      samples[i] = kept[i] == Kept::High ? std::max(v, samples[i]) : std::min(v, samples[i]);
    }
}

}  // namespace

std::int64_t RestoreClipped(std::vector<double>& samples, int rate) {
  const auto count = static_cast<std::int64_t>(samples.size());
  if (count == 0 || rate <= 0) return 0;
  const auto [low_it, high_it] = std::minmax_element(samples.begin(), samples.end());
  const double high = *high_it, low = *low_it;
  const double peak = std::max(std::abs(high), std::abs(low));
  if (peak <= 0.0) return 0;
  const double tolerance = kAtExtreme * peak;
  auto runs_at = [&](auto at_extreme) {
    int runs = 0;
    for (std::int64_t i = 1; i < count; ++i) runs += at_extreme(samples[i]) && at_extreme(samples[i - 1]);
    return runs;
  };
  const auto at_high = [&](double v) { return high > 0.0 && v >= high - tolerance; };
  const auto at_low = [&](double v) { return low < 0.0 && v <= low + tolerance; };
  const bool high_clipped = runs_at(at_high) >= kLeastRuns;
  const bool low_clipped = runs_at(at_low) >= kLeastRuns;
  if (!high_clipped && !low_clipped) return 0;
  std::vector<Kept> kept(samples.size(), Kept::Reliable);
  std::int64_t clipped = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (high_clipped && at_high(samples[i]))
      kept[i] = Kept::High, ++clipped;
    else if (low_clipped && at_low(samples[i]))
      kept[i] = Kept::Low, ++clipped;
  }

  RestoreRuns(samples, kept, peak, rate);
  return clipped;
}

}  // namespace valuation
