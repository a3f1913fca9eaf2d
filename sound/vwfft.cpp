#include "sound/vwfft.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "sound/codecframe.h"
#include "sound/numeric.h"
#include "sound/vwutils.h"

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

// Linear interpolation with pinned ends, shared by both directions; Store converts the
// interpolated value into the destination's type.
template <typename Dst, typename Store>
void Resample(std::span<const std::int16_t> src, std::span<Dst> dst, Store store) {
  const std::size_t sourceCount = src.size();
  const std::size_t destCount = dst.size();
  if (destCount == 0) return;
  if (sourceCount == 0) {
    std::fill(dst.begin(), dst.end(), Dst{});
    return;
  }
  if (sourceCount == destCount) {
    for (std::size_t i = 0; i < destCount; ++i) dst[i] = store(static_cast<double>(src[i]));
    return;
  }
  if (destCount == 1) {
    dst[0] = store(static_cast<double>(src[sourceCount - 1]));
    return;
  }
  if (sourceCount == 1) {
    std::fill(dst.begin(), dst.end(), store(static_cast<double>(src[0])));
    return;
  }
  dst[0] = store(static_cast<double>(src[0]));
  dst[destCount - 1] = store(static_cast<double>(src[sourceCount - 1]));
  const double ratio = static_cast<double>(sourceCount - 1) / static_cast<double>(destCount - 1);
  const std::size_t lastLeft = sourceCount - 2;
  for (std::size_t i = 1; i + 1 < destCount; ++i) {
    const double position = static_cast<double>(i) * ratio;
    // i < D - 1 keeps the position below S - 1; the pin only guards against rounding.
    const std::size_t left = std::min(static_cast<std::size_t>(position), lastLeft);
    const double step = static_cast<double>(src[left + 1] - src[left]);
    dst[i] = store(step * (position - static_cast<double>(left)) + static_cast<double>(src[left]));
  }
}

}  // namespace

std::int32_t TransformOrder(std::int32_t count) {
  if (count < 1) return 0;
  return sf6::RoundLog2(static_cast<double>(count));
}

TFFTObject::TFFTObject(std::int32_t order)
    : order_(std::clamp(order, min_order_, max_order_)), n_(std::int32_t{1} << order_), half_(n_ / 2) {
  BuildSineTable();
  BuildStageTwiddles();
  BuildBitReverse();
  AllocBuffers();
}

void TFFTObject::BuildSineTable() {
  sin_table_.resize(static_cast<std::size_t>(n_));
  for (std::int32_t i = 0; i < n_; ++i) {
    sin_table_[static_cast<std::size_t>(i)] = std::sin(TwoPi * static_cast<double>(i) / static_cast<double>(n_));
  }
}

void TFFTObject::BuildStageTwiddles() {
  // Stage h (h = N/2, N/4, ..., 2, with N / 2h groups) keeps its h twiddles from offset N - 2h.
  const std::size_t n = static_cast<std::size_t>(n_);
  stage_cos_.assign(n, 0.0);
  stage_sin_.assign(n, 0.0);
  const std::int32_t quarter = n_ / 4;
  std::int32_t h = n_ / 2;
  for (std::int32_t groups = 1; groups < n_ / 2; h /= 2, groups *= 2) {
    const std::size_t offset = static_cast<std::size_t>(n_ - 2 * h);
    for (std::int32_t k = 0; k < h; ++k) {
      stage_cos_[offset + static_cast<std::size_t>(k)] = sin_table_[static_cast<std::size_t>(quarter + k * groups)];
      stage_sin_[offset + static_cast<std::size_t>(k)] = sin_table_[static_cast<std::size_t>(k * groups)];
    }
  }
}

void TFFTObject::BuildBitReverse() {
  bit_rev_.assign(static_cast<std::size_t>(n_), 0);
  for (std::int32_t i = 0; i < n_; ++i) {
    std::uint32_t reversed = 0;
    for (std::int32_t bit = 0; bit < order_; ++bit) {
      if ((i >> bit) & 1) reversed |= std::uint32_t{1} << (order_ - 1 - bit);
    }
    bit_rev_[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(reversed);
  }
}

void TFFTObject::AllocBuffers() {
  re_.assign(static_cast<std::size_t>(n_), 0.0);
  im_.assign(static_cast<std::size_t>(n_), 0.0);
  sample_buf_.assign(static_cast<std::size_t>(n_), 0);
}

// Decimation in frequency, stage by stage. Each butterfly's lower output is twiddled right
// after the butterfly rather than in a second sweep over the stage: every value goes through
// the same operations in the same order, so the results are the same to the last bit.
void TFFTObject::Forward() {
  double* const re = re_.data();
  double* const im = im_.data();
  const double* const table = sin_table_.data();
  const std::int32_t quarter = n_ / 4;
  std::int32_t h = n_ / 2;
  std::int32_t groups = 1;
  // Every stage but the last: butterflies, then the twiddle of the lower outputs (k = 0 has
  // the twiddle 1 and is left as it is).
  for (; groups < n_ / 2; h /= 2, groups *= 2) {
    for (std::int32_t base = 0; base < n_; base += 2 * h) {
      double* const upperRe = re + base;
      double* const upperIm = im + base;
      double* const lowerRe = upperRe + h;
      double* const lowerIm = upperIm + h;
      upperRe[0] = (upperRe[0] + lowerRe[0]) / 2;
      lowerRe[0] = upperRe[0] - lowerRe[0];
      upperIm[0] = (upperIm[0] + lowerIm[0]) / 2;
      lowerIm[0] = upperIm[0] - lowerIm[0];
      for (std::int32_t k = 1; k < h; ++k) {
        upperRe[k] = (upperRe[k] + lowerRe[k]) / 2;
        const double differenceRe = upperRe[k] - lowerRe[k];
        upperIm[k] = (upperIm[k] + lowerIm[k]) / 2;
        const double differenceIm = upperIm[k] - lowerIm[k];
        // (quarter + k * groups) stays below N, since k * groups < N / 2.
        const double c = table[quarter + k * groups];
        const double s = table[k * groups];
        lowerRe[k] = differenceRe * c - differenceIm * s;
        lowerIm[k] = differenceIm * c + differenceRe * s;
      }
    }
  }
  // The last stage: pairs of neighbours, no twiddles.
  for (std::int32_t i = 0; i < n_; i += 2) {
    re[i] = (re[i] + re[i + 1]) / 2;
    re[i + 1] = re[i] - re[i + 1];
    im[i] = (im[i] + im[i + 1]) / 2;
    im[i + 1] = im[i] - im[i + 1];
  }
}

// Synthesis runs one of these per frame, so its butterflies go two at a time where the
// processor has two-lane vectors. Each lane does the scalar loop's operations in the scalar
// loop's order (IEEE sums and products, no fused multiply-add), so the bits are the same.
void TFFTObject::Inverse() {
  double* const re = re_.data();
  double* const im = im_.data();
  std::int32_t h = n_ / 2;
  for (std::int32_t groups = 1; groups < n_ / 2; h /= 2, groups *= 2) {
    // The stage's twiddles, cos and sin of k x groups steps, for k = 0..h-1 in a row.
    const double* const cosines = stage_cos_.data() + (n_ - 2 * h);
    const double* const sines = stage_sin_.data() + (n_ - 2 * h);
    for (std::int32_t base = 0; base < n_; base += 2 * h) {
      double* const upperRe = re + base;
      double* const upperIm = im + base;
      double* const lowerRe = upperRe + h;
      double* const lowerIm = upperIm + h;
#if defined(__SSE2__)
      // h is even, so the pairs cover the group; k = 0 has no twiddle, so the first pair's low
      // lane keeps the plain difference.
      const __m128d two = _mm_set1_pd(2.0);
      for (std::int32_t k = 0; k < h; k += 2) {
        const __m128d lowRe = _mm_loadu_pd(lowerRe + k);
        const __m128d lowIm = _mm_loadu_pd(lowerIm + k);
        const __m128d upRe = _mm_add_pd(_mm_loadu_pd(upperRe + k), lowRe);
        const __m128d upIm = _mm_add_pd(_mm_loadu_pd(upperIm + k), lowIm);
        _mm_storeu_pd(upperRe + k, upRe);
        _mm_storeu_pd(upperIm + k, upIm);
        const __m128d differenceRe = _mm_sub_pd(upRe, _mm_mul_pd(two, lowRe));
        const __m128d differenceIm = _mm_sub_pd(upIm, _mm_mul_pd(two, lowIm));
        const __m128d c = _mm_loadu_pd(cosines + k);
        const __m128d s = _mm_loadu_pd(sines + k);
        __m128d turnedRe = _mm_add_pd(_mm_mul_pd(differenceRe, c), _mm_mul_pd(differenceIm, s));
        __m128d turnedIm = _mm_sub_pd(_mm_mul_pd(differenceIm, c), _mm_mul_pd(differenceRe, s));
        if (k == 0) {
          turnedRe = _mm_move_sd(turnedRe, differenceRe);
          turnedIm = _mm_move_sd(turnedIm, differenceIm);
        }
        _mm_storeu_pd(lowerRe + k, turnedRe);
        _mm_storeu_pd(lowerIm + k, turnedIm);
      }
#else
      upperRe[0] = upperRe[0] + lowerRe[0];
      lowerRe[0] = upperRe[0] - 2 * lowerRe[0];
      upperIm[0] = upperIm[0] + lowerIm[0];
      lowerIm[0] = upperIm[0] - 2 * lowerIm[0];
      for (std::int32_t k = 1; k < h; ++k) {
        upperRe[k] = upperRe[k] + lowerRe[k];
        const double differenceRe = upperRe[k] - 2 * lowerRe[k];
        upperIm[k] = upperIm[k] + lowerIm[k];
        const double differenceIm = upperIm[k] - 2 * lowerIm[k];
        const double c = cosines[k];
        const double s = sines[k];
        lowerRe[k] = differenceRe * c + differenceIm * s;
        lowerIm[k] = differenceIm * c - differenceRe * s;
      }
#endif
    }
  }
  // The last stage: pairs of neighbours, no twiddles.
#if defined(__SSE2__)
  // Two pairs at a time: their first and second members are gathered into one vector each.
  const __m128d two = _mm_set1_pd(2.0);
  for (double* part : {re, im}) {
    for (std::int32_t i = 0; i < n_; i += 4) {
      const __m128d front = _mm_loadu_pd(part + i);
      const __m128d back = _mm_loadu_pd(part + i + 2);
      const __m128d first = _mm_unpacklo_pd(front, back);
      const __m128d second = _mm_unpackhi_pd(front, back);
      const __m128d sum = _mm_add_pd(first, second);
      const __m128d difference = _mm_sub_pd(sum, _mm_mul_pd(two, second));
      _mm_storeu_pd(part + i, _mm_unpacklo_pd(sum, difference));
      _mm_storeu_pd(part + i + 2, _mm_unpackhi_pd(sum, difference));
    }
  }
#else
  for (std::int32_t i = 0; i < n_; i += 2) {
    re[i] = re[i] + re[i + 1];
    re[i + 1] = re[i] - 2 * re[i + 1];
    im[i] = im[i] + im[i + 1];
    im[i + 1] = im[i] - 2 * im[i + 1];
  }
#endif
}

void TFFTObject::LoadSamples(const std::int16_t* samples, std::int32_t count) {
  std::fill(im_.begin(), im_.end(), 0.0);
  if (count <= 0 || samples == nullptr) {
    std::fill(re_.begin(), re_.end(), 0.0);
    return;
  }
  ResampleIn(std::span<const std::int16_t>(samples, static_cast<std::size_t>(count)), re_);
}

void TFFTObject::LevelsPhases(std::span<double> levels, std::span<double> phases) const {
  const std::size_t bins = static_cast<std::size_t>(half_);
  for (std::size_t i = 0; i < bins; ++i) {
    const double re = re_[bit_rev_[i]];
    const double im = im_[bit_rev_[i]];
    if (i < levels.size()) levels[i] = vwUTILS::AmplitudeToLevel(std::sqrt(re * re + im * im), vwUTILS::FullScale);
    if (i >= phases.size()) continue;
    double phase;
    if (re != 0.0) {
      phase = std::atan(im / re);
      if (re > 0.0 && im < 0.0) phase += TwoPi;
      if (re < 0.0) phase += std::numbers::pi;
      // An angle a hair below zero lands on 2 pi itself once 2 pi is added; the coder's
      // phase field only holds angles below 2 pi, and 2 pi is the angle 0.
      if (phase >= TwoPi) phase = 0.0;
    } else if (im > 0.0) {
      phase = std::numbers::pi / 2;
    } else if (im < 0.0) {
      phase = 3 * std::numbers::pi / 2;
    } else {
      phase = 0.0;
    }
    phases[i] = phase;
  }
}

void TFFTObject::Analyse(const std::int16_t* samples, std::int32_t count, std::span<double> levels,
                         std::span<double> phases) {
  LoadSamples(samples, count);
  Forward();
  LevelsPhases(levels, phases);
}

void TFFTObject::ToSamples() {
  const double* const re = re_.data();
  const double* const im = im_.data();
  const std::uint16_t* const bitRev = bit_rev_.data();
  std::int16_t* const out = sample_buf_.data();
  const std::size_t n = sample_buf_.size();
  // The magnitude with the sign of the real part, or the real part itself when there is no
  // imaginary part; -32767, not -32768, since the scale is symmetric about zero.
  const auto sample = [re, im, bitRev](std::size_t i) {
    const double r = re[bitRev[i]];
    const double m = im[bitRev[i]];
    double value = r;
    if (m != 0.0) {
      value = std::sqrt(r * r + m * m);
      if (r < 0.0) value = -value;
    }
    return static_cast<std::int16_t>(sf6::RoundClamped(value, -32767, 32767));
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // Two samples at a time, each lane as the scalar code above: the same sum, root and rounding
  // (RoundClamped's 1.5 x 2^52 rounding, then the pins), with the sign and the choice of value
  // made by masks instead of branches. A pair outside the rounding's range goes the scalar way.
  const __m128d zero = _mm_setzero_pd();
  const __m128d signBit = _mm_set1_pd(-0.0);
  const __m128d rangeLow = _mm_set1_pd(-0x1p31);
  const __m128d rangeHigh = _mm_set1_pd(0x1p31);
  const __m128d shift = _mm_set1_pd(0x1.8p52);
  const __m128d low = _mm_set1_pd(-32767.0);
  const __m128d high = _mm_set1_pd(32767.0);
  for (; i + 1 < n; i += 2) {
    const __m128d r = _mm_set_pd(re[bitRev[i + 1]], re[bitRev[i]]);
    const __m128d m = _mm_set_pd(im[bitRev[i + 1]], im[bitRev[i]]);
    const __m128d magnitude = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(r, r), _mm_mul_pd(m, m)));
    const __m128d signedMagnitude = _mm_xor_pd(magnitude, _mm_and_pd(_mm_cmplt_pd(r, zero), signBit));
    const __m128d imaginary = _mm_cmpneq_pd(m, zero);
    const __m128d value = _mm_or_pd(_mm_and_pd(imaginary, signedMagnitude), _mm_andnot_pd(imaginary, r));
    const __m128d inRange = _mm_and_pd(_mm_cmpgt_pd(value, rangeLow), _mm_cmplt_pd(value, rangeHigh));
    if (_mm_movemask_pd(inRange) != 3) {
      out[i] = sample(i);
      out[i + 1] = sample(i + 1);
      continue;
    }
    const __m128d rounded = _mm_sub_pd(_mm_add_pd(value, shift), shift);
    const __m128i whole = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(rounded, low), high));
    out[i] = static_cast<std::int16_t>(_mm_cvtsi128_si32(whole));
    out[i + 1] = static_cast<std::int16_t>(_mm_cvtsi128_si32(_mm_srli_si128(whole, 4)));
  }
#endif
  for (; i < n; ++i) out[i] = sample(i);
}

void TFFTObject::Synthesize(std::int16_t* out, std::int32_t count, std::span<const double> levels,
                            std::span<const double> phases) {
  if (count <= 0 || out == nullptr) return;
  const std::size_t bins = static_cast<std::size_t>(half_);
  const std::size_t n = static_cast<std::size_t>(n_);
  re_[bins] = 0.0;
  im_[bins] = 0.0;
  for (std::size_t i = 0; i < bins; ++i) {
    const double level = i < levels.size() ? levels[i] : RemovedLevel;
    const double phase = i < phases.size() ? phases[i] : std::numbers::pi / 2;
    const double amplitude = Amplitude(level);
    const TRotation& rotation = Rotation(phase);
    re_[i] = amplitude * rotation.Cos;
    im_[i] = amplitude * rotation.Sin;
    if (i > 0) {
      re_[n - i] = re_[i];
      im_[n - i] = -im_[i];
    }
  }
  Inverse();
  ToSamples();
  ResampleOut(sample_buf_, std::span<std::int16_t>(out, static_cast<std::size_t>(count)));
}

namespace {

std::size_t CacheSlot(std::uint64_t bits, std::size_t size) {
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 56) & (size - 1);
}

}  // namespace

double TFFTObject::Amplitude(double level) {
  const auto bits = std::bit_cast<std::uint64_t>(level);
  if (amplitudes_.empty()) amplitudes_.resize(cache_size_);
  TAmplitude& slot = amplitudes_[CacheSlot(bits, cache_size_)];
  if (!slot.Used || slot.Level != bits) {
    slot.Level = bits;
    slot.Amplitude = vwUTILS::LevelToAmplitude(vwUTILS::FullScale, level);
    slot.Used = true;
  }
  return slot.Amplitude;
}

const TFFTObject::TRotation& TFFTObject::Rotation(double phase) {
  const auto bits = std::bit_cast<std::uint64_t>(phase);
  if (rotations_.empty()) rotations_.resize(cache_size_);
  TRotation& slot = rotations_[CacheSlot(bits, cache_size_)];
  if (!slot.Used || slot.Phase != bits) {
    slot.Phase = bits;
    slot.Cos = std::cos(phase);
    slot.Sin = std::sin(phase);
    slot.Used = true;
  }
  return slot;
}

void TFFTObject::ResampleIn(std::span<const std::int16_t> src, std::span<double> dst) {
  Resample(src, dst, [](double value) { return value; });
}

void TFFTObject::ResampleOut(std::span<const std::int16_t> src, std::span<std::int16_t> dst) {
  // Whole frames need no stretching, and rounding a 16-bit sample gives it back unchanged.
  if (src.size() == dst.size()) {
    std::copy(src.begin(), src.end(), dst.begin());
    return;
  }
  Resample(src, dst, [](double value) { return static_cast<std::int16_t>(sf6::RoundClamped(value, -32768, 32767)); });
}
