#include "sound/vwfft.h"

#include <algorithm>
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
    : order_(std::clamp(order, MinOrder, MaxOrder)), n_(std::int32_t{1} << order_), half_(n_ / 2) {
  BuildSineTable();
  BuildBitReverse();
  AllocBuffers();
}

void TFFTObject::BuildSineTable() {
  sinTable_.resize(static_cast<std::size_t>(n_));
  for (std::int32_t i = 0; i < n_; ++i) {
    sinTable_[static_cast<std::size_t>(i)] = std::sin(TwoPi * static_cast<double>(i) / static_cast<double>(n_));
  }
}

void TFFTObject::BuildBitReverse() {
  bitRev_.assign(static_cast<std::size_t>(n_), 0);
  for (std::int32_t i = 0; i < n_; ++i) {
    std::uint32_t reversed = 0;
    for (std::int32_t bit = 0; bit < order_; ++bit) {
      if ((i >> bit) & 1) reversed |= std::uint32_t{1} << (order_ - 1 - bit);
    }
    bitRev_[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(reversed);
  }
}

void TFFTObject::AllocBuffers() {
  re_.assign(static_cast<std::size_t>(n_), 0.0);
  im_.assign(static_cast<std::size_t>(n_), 0.0);
  sampleBuf_.assign(static_cast<std::size_t>(n_), 0);
}

// Decimation in frequency, stage by stage. Each butterfly's lower output is twiddled right
// after the butterfly rather than in a second sweep over the stage: every value goes through
// the same operations in the same order, so the results are the same to the last bit.
void TFFTObject::Forward() {
  double* const re = re_.data();
  double* const im = im_.data();
  const double* const table = sinTable_.data();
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

void TFFTObject::Inverse() {
  double* const re = re_.data();
  double* const im = im_.data();
  const double* const table = sinTable_.data();
  const std::int32_t quarter = n_ / 4;
  std::int32_t h = n_ / 2;
  std::int32_t groups = 1;
  for (; groups < n_ / 2; h /= 2, groups *= 2) {
    for (std::int32_t base = 0; base < n_; base += 2 * h) {
      double* const upperRe = re + base;
      double* const upperIm = im + base;
      double* const lowerRe = upperRe + h;
      double* const lowerIm = upperIm + h;
      upperRe[0] = upperRe[0] + lowerRe[0];
      lowerRe[0] = upperRe[0] - 2 * lowerRe[0];
      upperIm[0] = upperIm[0] + lowerIm[0];
      lowerIm[0] = upperIm[0] - 2 * lowerIm[0];
      for (std::int32_t k = 1; k < h; ++k) {
        upperRe[k] = upperRe[k] + lowerRe[k];
        const double differenceRe = upperRe[k] - 2 * lowerRe[k];
        upperIm[k] = upperIm[k] + lowerIm[k];
        const double differenceIm = upperIm[k] - 2 * lowerIm[k];
        const double c = table[quarter + k * groups];
        const double s = table[k * groups];
        lowerRe[k] = differenceRe * c + differenceIm * s;
        lowerIm[k] = differenceIm * c - differenceRe * s;
      }
    }
  }
  for (std::int32_t i = 0; i < n_; i += 2) {
    re[i] = re[i] + re[i + 1];
    re[i + 1] = re[i] - 2 * re[i + 1];
    im[i] = im[i] + im[i + 1];
    im[i + 1] = im[i] - 2 * im[i + 1];
  }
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
    const double re = re_[bitRev_[i]];
    const double im = im_[bitRev_[i]];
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
  for (std::size_t i = 0; i < sampleBuf_.size(); ++i) {
    const double re = re_[bitRev_[i]];
    const double im = im_[bitRev_[i]];
    double value = re;
    if (im != 0.0) {
      value = std::sqrt(re * re + im * im);
      if (re < 0.0) value = -value;
    }
    // -32767, not -32768: the scale is symmetric about zero.
    sampleBuf_[i] = static_cast<std::int16_t>(sf6::RoundClamped(value, -32767, 32767));
  }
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
    const double amplitude = vwUTILS::LevelToAmplitude(vwUTILS::FullScale, level);
    re_[i] = amplitude * std::cos(phase);
    im_[i] = amplitude * std::sin(phase);
    if (i > 0) {
      re_[n - i] = re_[i];
      im_[n - i] = -im_[i];
    }
  }
  Inverse();
  ToSamples();
  ResampleOut(sampleBuf_, std::span<std::int16_t>(out, static_cast<std::size_t>(count)));
}

void TFFTObject::ResampleIn(std::span<const std::int16_t> src, std::span<double> dst) {
  Resample(src, dst, [](double value) { return value; });
}

void TFFTObject::ResampleOut(std::span<const std::int16_t> src, std::span<std::int16_t> dst) {
  Resample(src, dst, [](double value) { return static_cast<std::int16_t>(sf6::RoundClamped(value, -32768, 32767)); });
}
