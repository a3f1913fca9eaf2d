// RestoreClipped: clipped runs restored by sparse spectra that agree with the samples kept.
#include "declip.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <thread>

#include "fftw_handles.h"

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
// The work one sound may take: block-steps of 512 samples (about 6 us each), enough for a word
// clipped throughout. A sound that needs more has the steps of its blocks cut down to no fewer
// than kLeastSteps; its stretches beyond that get a cheap fill.
constexpr std::int64_t kBudget = std::int64_t{6000} * 512;
constexpr int kLeastSteps = 30;
// Blocks restored at once.
constexpr int kTogether = 4;

enum class Kept : std::uint8_t { Reliable, High, Low };

// The `k`-th largest of `values` (k from 1), found by partitioning without branches on the
// data; `values` and `scratch` (both of `n`) are left in any order.
double KthLargest(double* values, double* scratch, std::size_t n, std::size_t k) {
  std::size_t lo = 0, hi = n;
  const std::size_t want = k - 1;
  while (hi - lo > 24) {
    const double a = values[lo], b = values[lo + (hi - lo) / 2], c = values[hi - 1];
    const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    // Larger ones to the front, smaller ones to the back, the pivot's equals between them.
    std::size_t front = lo, back = hi;
    for (std::size_t i = lo; i < hi; ++i) {
      const double v = values[i];
      scratch[front] = v;
      scratch[back - 1] = v;
      front += v > pivot;
      back -= v < pivot;
    }
    if (want < front) {
      hi = front;
    } else if (want >= back) {
      lo = back;
    } else {
      return pivot;
    }
    std::swap(values, scratch);
  }
  std::nth_element(values + lo, values + want, values + hi, std::greater<>());
  return values[want];
}

// A block's restoration by sparse spectra at twice its length: a tight frame, so that its
// adjoint is its inverse on the block. Alternately the block's strongest spectral lines, and
// the nearest samples the recording allows (those kept as they were, the clipped ones beyond
// the level they were cut at), with more lines allowed each step. The spectra are kept as the
// transform gives them, unscaled: the lines' order and the agreement's share do not change.
class BlockRestorer {
 public:
  explicit BlockRestorer(int block)
      : block_(static_cast<std::size_t>(block)),
        size_(2 * block_),
        bins_(size_ / 2 + 1),
        real_(FftwArray<double>(size_)),
        spectrum_(FftwArray<double>(2 * bins_)),
        u_(2 * bins_),
        z_(2 * bins_),
        magnitude_(bins_),
        ranked_(bins_),
        scratch_(bins_) {
    auto* spectrum = reinterpret_cast<fftw_complex*>(spectrum_.get());
    const int n = static_cast<int>(size_);
    forward_.reset(fftw_plan_dft_r2c_1d(n, real_.get(), spectrum, FFTW_ESTIMATE));
    inverse_.reset(fftw_plan_dft_c2r_1d(n, spectrum, real_.get(), FFTW_ESTIMATE));
    if (!forward_ || !inverse_) throw std::bad_alloc();
  }

  // The block restored within `least` and `most` (equal where a sample is kept, one of them
  // infinite where it was clipped), from the samples `y`, in at most `steps` steps. Returns
  // the steps taken; the block is then at Restored().
  int Restore(const double* y, const double* least, const double* most, int steps) {
    double level = 0.0;
    for (std::size_t i = 0; i < block_; ++i) level += y[i] * y[i];
    const double agreement = kAgreement * kAgreement * level * static_cast<double>(size_);
    const double inverse_size = 1.0 / static_cast<double>(size_);
    double* r = real_.get();
    double* s = spectrum_.get();
    double* u = u_.data();
    double* z = z_.data();
    std::copy(y, y + block_, r);
    std::fill(r + block_, r + size_, 0.0);
    fftw_execute(forward_.get());
    std::fill(u_.begin(), u_.end(), 0.0);
    std::size_t lines = 1;
    int step = 0;
    while (step < steps && lines < bins_) {
      ++step;
      for (std::size_t b = 0; b < bins_; ++b) {
        const double re = s[2 * b] + u[2 * b], im = s[2 * b + 1] + u[2 * b + 1];
        magnitude_[b] = re * re + im * im;
      }
      std::copy(magnitude_.begin(), magnitude_.end(), ranked_.begin());
      const double weakest = KthLargest(ranked_.data(), scratch_.data(), bins_, lines);
      for (std::size_t b = 0; b < bins_; ++b) {
        const double line = magnitude_[b] >= weakest ? 1.0 : 0.0;
        for (std::size_t c = 2 * b; c < 2 * b + 2; ++c) {
          z[c] = line * (s[c] + u[c]);
          s[c] = z[c] - u[c];
        }
      }
      fftw_execute(inverse_.get());
      for (std::size_t i = 0; i < block_; ++i) r[i] = std::min(std::max(r[i] * inverse_size, least[i]), most[i]);
      std::fill(r + block_, r + size_, 0.0);
      fftw_execute(forward_.get());
      // Four sums, so that the additions need not wait on each other.
      double sums[4] = {0.0, 0.0, 0.0, 0.0};
      for (std::size_t c = 0; c + 4 <= 2 * bins_; c += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
          const double d = s[c + k] - z[c + k];
          sums[k] += d * d;
          u[c + k] += d;
        }
      }
      for (std::size_t c = 2 * bins_ / 4 * 4; c < 2 * bins_; ++c) {
        const double d = s[c] - z[c];
        sums[0] += d * d;
        u[c] += d;
      }
      double energy = (sums[0] + sums[1]) + (sums[2] + sums[3]);
      // Each line but the first and last stands for itself and its mirror.
      energy = 2.0 * energy - (Square(s[0] - z[0]) + Square(s[1] - z[1]) + Square(s[2 * bins_ - 2] - z[2 * bins_ - 2]) +
                               Square(s[2 * bins_ - 1] - z[2 * bins_ - 1]));
      if (energy <= agreement) break;
      lines += 1 + static_cast<std::size_t>(kLineGrowth * static_cast<double>(lines));
    }
    return step;
  }
  const double* Restored() const { return real_.get(); }

 private:
  static double Square(double v) { return v * v; }

  std::size_t block_, size_, bins_;
  std::unique_ptr<double, FftwFree> real_, spectrum_;
  Plan forward_, inverse_;
  std::vector<double> u_, z_, magnitude_, ranked_, scratch_;
};

// Which side of the sound, if any, a sample was cut at.
struct Limits {
  double high = 0.0, low = 0.0;
  bool high_clipped = false, low_clipped = false;
  Kept Of(double v) const {
    if (high_clipped && v >= high) return Kept::High;
    if (low_clipped && v <= low) return Kept::Low;
    return Kept::Reliable;
  }
};

// The clipped runs in [first, last) filled cheaply: each by the cubic that leaves the samples
// beside it with their slopes, kept beyond the level the run was cut at.
void FillRuns(std::vector<float>& samples, const Limits& limits, std::int64_t first, std::int64_t last) {
  const auto count = static_cast<std::int64_t>(samples.size());
  auto at = [&](std::int64_t i) { return samples[static_cast<std::size_t>(i)]; };
  for (std::int64_t i = first; i < last;) {
    const Kept side = limits.Of(at(i));
    if (side == Kept::Reliable) {
      ++i;
      continue;
    }
    std::int64_t end = i;
    while (end < count && limits.Of(at(end)) == side) ++end;
    // The cubic from sample i - 1 to sample end; a run at the sound's edge stays as it was.
    if (i >= 1 && end < count) {
      const double p0 = at(i - 1), p1 = at(end);
      const double m0 = i >= 2 ? p0 - at(i - 2) : 0.0;
      const double m1 = end + 1 < count ? at(end + 1) - p1 : 0.0;
      const auto span = static_cast<double>(end - i + 1);
      for (std::int64_t k = i; k < end; ++k) {
        const double t = static_cast<double>(k - i + 1) / span, t2 = t * t, t3 = t2 * t;
        const double v = (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * span * m0 + (-2 * t3 + 3 * t2) * p1 +
                         (t3 - t2) * span * m1;
        float& s = samples[static_cast<std::size_t>(k)];
        s = static_cast<float>(side == Kept::High ? std::max<double>(v, s) : std::min<double>(v, s));
      }
    }
    i = end;
  }
}

// The samples that `limits` marks as clipped restored block by block. Each block is windowed
// before it is restored, which makes its spectrum sparse (a voice's harmonics stay narrow lines)
// and keeps every constraint as it was, only scaled; the blocks then add up under that window.
class RunRestorer {
 public:
  RunRestorer(std::vector<float>& samples, const Limits& limits, double peak, int rate)
      : samples_(samples), limits_(limits), peak_(peak), count_(static_cast<std::int64_t>(samples.size())) {
    while (block_ * 2 <= std::lround(kBlockSeconds * rate * std::numbers::sqrt2)) block_ *= 2;
    hop_ = block_ / 4;
    origin_ = hop_ - block_;
    mask_ = block_ - 1;
    hann_.resize(static_cast<std::size_t>(block_));
    for (int i = 0; i < block_; ++i) hann_[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / block_);
    restored_.assign(hann_.size(), 0.0);
    weight_.assign(hann_.size(), 0.0);
    for (int i = 0; i < kTogether; ++i) slots_.push_back(std::make_unique<Slot>(block_, hann_));
    budget_ = kBudget / block_;
  }

  void Run() {
    for (const Span& span : Spans()) {
      const std::int64_t span_blocks = span.last - span.first + 1;
      if (budget_ < span_blocks * kLeastSteps) {
        FillRuns(samples_, limits_, std::max<std::int64_t>(0, StartOf(span.first)),
                 std::min(count_, StartOf(span.last) + block_));
        blocks_ -= span_blocks;
        continue;
      }
      for (std::int64_t group = span.first; group <= span.last; group += kTogether)
        RestoreGroup(group, static_cast<std::size_t>(std::min<std::int64_t>(kTogether, span.last - group + 1)));
      Settle(StartOf(span.last) + hop_, StartOf(span.last) + block_);
    }
  }

 private:
  // Consecutive blocks that hold clipped samples; every block that holds a clipped sample of a
  // span is in it, so each span is restored apart from the others.
  struct Span {
    std::int64_t first, last;
  };
  // A block being restored: a few at a time, each on a thread of its own, since a word clipped
  // throughout would take longer than the rest of its valuation.
  struct Slot {
    explicit Slot(int block, const std::vector<double>& hann) : restorer(block), y(hann), least(hann), most(hann) {}
    BlockRestorer restorer;
    std::vector<double> y, least, most;  // set anew per block
    bool any = false;
    int taken = 0;
  };

  // Block m starts here: the first block holds the sound's first sample at its end.
  std::int64_t StartOf(std::int64_t m) const { return origin_ + m * hop_; }

  // The spans, and in blocks_ how many blocks they hold.
  std::vector<Span> Spans() {
    std::vector<Span> spans;
    blocks_ = 0;
    for (std::int64_t i = 0; i < count_; ++i) {
      if (limits_.Of(samples_[static_cast<std::size_t>(i)]) == Kept::Reliable) continue;
      // The blocks that hold sample i: those from i / hop (the block that holds it at its end) on.
      const std::int64_t first = i / hop_, last = first + block_ / hop_ - 1;
      if (!spans.empty() && first <= spans.back().last + 1) {
        blocks_ += std::max<std::int64_t>(0, last - spans.back().last);
        spans.back().last = std::max(spans.back().last, last);
      } else {
        spans.push_back({first, last});
        blocks_ += last - first + 1;
      }
    }
    return spans;
  }

  // Blocks [group, group + size) restored at once. The steps a block may take are the same for
  // every block of a group, so the result does not depend on the machine.
  void RestoreGroup(std::int64_t group, std::size_t size) {
    constexpr double kFree = std::numeric_limits<double>::infinity();
    const auto steps = static_cast<int>(std::clamp<std::int64_t>(budget_ / blocks_, kLeastSteps, kMostSteps));
    for (std::size_t g = 0; g < size; ++g) {
      Slot& slot = *slots_[g];
      const std::int64_t start = StartOf(group + static_cast<std::int64_t>(g));
      slot.any = false;
      slot.taken = 0;
      for (std::size_t i = 0; i < hann_.size(); ++i) {
        const std::int64_t at = start + static_cast<std::int64_t>(i);
        const bool inside = at >= 0 && at < count_;
        const double v = inside ? samples_[static_cast<std::size_t>(at)] : 0.0;
        slot.y[i] = hann_[i] * v / peak_;
        const Kept side = inside ? limits_.Of(v) : Kept::Reliable;
        slot.least[i] = side == Kept::Low ? -kFree : slot.y[i];
        slot.most[i] = side == Kept::High ? kFree : slot.y[i];
        slot.any = slot.any || side != Kept::Reliable;
      }
    }
    auto restore = [&](std::size_t g) {
      Slot& slot = *slots_[g];
      if (slot.any) slot.taken = slot.restorer.Restore(slot.y.data(), slot.least.data(), slot.most.data(), steps);
    };
    {
      std::vector<std::jthread> helpers;
      for (std::size_t g = 1; g < size; ++g) helpers.emplace_back(restore, g);
      restore(0);
    }
    // Added and settled in order: block m + 1 may only be added once block m's first hop is final.
    for (std::size_t g = 0; g < size; ++g, --blocks_) {
      const Slot& slot = *slots_[g];
      const std::int64_t start = StartOf(group + static_cast<std::int64_t>(g));
      if (slot.any) {
        budget_ -= slot.taken;
        const double* x = slot.restorer.Restored();
        for (std::size_t i = 0; i < hann_.size(); ++i) {
          const auto k = static_cast<std::size_t>((start + static_cast<std::int64_t>(i)) & mask_);
          restored_[k] += x[i] * peak_;
          weight_[k] += hann_[i];
        }
      }
      Settle(start, start + hop_);
    }
  }

  // The samples [from, to) written back from the blocks' sum and emptied from the ring.
  void Settle(std::int64_t from, std::int64_t to) {
    for (std::int64_t at = std::max<std::int64_t>(from, 0); at < std::min(to, count_); ++at) {
      const auto k = static_cast<std::size_t>(at & mask_);
      float& s = samples_[static_cast<std::size_t>(at)];
      const Kept side = limits_.Of(s);
      if (side != Kept::Reliable && weight_[k] > 0.0) {
        const double v = restored_[k] / weight_[k];
        s = static_cast<float>(side == Kept::High ? std::max<double>(v, s) : std::min<double>(v, s));
      }
      restored_[k] = weight_[k] = 0.0;
    }
  }

  std::vector<float>& samples_;
  const Limits& limits_;
  double peak_;
  std::int64_t count_;
  int block_ = 64, hop_ = 16;
  std::int64_t origin_ = 0, mask_ = 0;
  std::vector<double> hann_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::int64_t budget_ = 0;  // in steps of this block length
  std::int64_t blocks_ = 0;  // blocks still to restore
  // The blocks' sum and their windows' sum over the one block's length still open, in a ring:
  // once block m is added, the samples before block m + 1 are final, and no later block reads
  // them, so they are written back at once and memory stays a block's whatever the span.
  std::vector<double> restored_, weight_;
};

}  // namespace

std::int64_t RestoreClipped(std::vector<float>& samples, int rate) {
  const auto count = static_cast<std::int64_t>(samples.size());
  if (count == 0 || rate <= 0) return 0;
  const auto [low_it, high_it] = std::minmax_element(samples.begin(), samples.end());
  const double high = *high_it, low = *low_it;
  const double peak = std::max(std::abs(high), std::abs(low));
  if (peak <= 0.0) return 0;
  const double tolerance = kAtExtreme * peak;
  Limits limits;
  limits.high = high > 0.0 ? high - tolerance : std::numeric_limits<double>::infinity();
  limits.low = low < 0.0 ? low + tolerance : -std::numeric_limits<double>::infinity();
  int high_runs = 0, low_runs = 0;
  for (std::int64_t i = 1; i < count; ++i) {
    const double a = samples[static_cast<std::size_t>(i - 1)], b = samples[static_cast<std::size_t>(i)];
    high_runs += a >= limits.high && b >= limits.high;
    low_runs += a <= limits.low && b <= limits.low;
  }
  limits.high_clipped = high_runs >= kLeastRuns;
  limits.low_clipped = low_runs >= kLeastRuns;
  if (!limits.high_clipped && !limits.low_clipped) return 0;
  std::int64_t clipped = 0;
  for (double v : samples) clipped += limits.Of(v) != Kept::Reliable;
  RunRestorer(samples, limits, peak, rate).Run();
  return clipped;
}

}  // namespace valuation
