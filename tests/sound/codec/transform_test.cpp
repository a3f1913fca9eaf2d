#include "sound/codec/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/files/exception.h"
#include "sound/codec/codec_frame.h"
#include "sound/codec/levels.h"

namespace {

constexpr double Pi = std::numbers::pi;

std::vector<double> Levels(const TFFTObject& fft) { return std::vector<double>(static_cast<std::size_t>(fft.Half())); }

double LevelOf(double amplitude) { return -std::log(amplitude / 32767.0) * 8.68589; }

}  // namespace

TEST(FFTObject, OrderIsClampedAndSizesFollow) {
  struct Case {
    std::int32_t requested, order, n;
  };
  for (const Case& c :
       {Case{-3, 4, 16}, Case{2, 4, 16}, Case{4, 4, 16}, Case{9, 9, 512}, Case{16, 16, 65536}, Case{20, 16, 65536}}) {
    TFFTObject fft(c.requested);
    EXPECT_EQ(fft.Order(), c.order) << c.requested;
    EXPECT_EQ(fft.N(), c.n) << c.requested;
    EXPECT_EQ(fft.Half(), c.n / 2) << c.requested;
    EXPECT_EQ(fft.SampleBuf().size(), static_cast<std::size_t>(c.n));
  }
}

TEST(FFTObject, TransformOrderRoundsLog2) {
  struct Case {
    std::int32_t count, order;
  };
  for (const Case& c : {Case{0, 0}, Case{-5, 0}, Case{1, 0}, Case{2, 1}, Case{362, 8}, Case{363, 9}, Case{488, 9},
                        Case{512, 9}, Case{4095, 12}, Case{46340, 15}, Case{46341, 16}}) {
    EXPECT_EQ(TransformOrder(c.count), c.order) << c.count;
  }
}

TEST(FFTObject, TablesHoldSinesAndReversedIndexes) {
  TFFTObject small(4);
  const std::vector<std::uint16_t> reversed{0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  EXPECT_EQ(std::vector<std::uint16_t>(small.BitRev().begin(), small.BitRev().end()), reversed);
  EXPECT_DOUBLE_EQ(small.SinTable()[4], 1.0);
  EXPECT_DOUBLE_EQ(small.SinTable()[2], std::sqrt(0.5));
  EXPECT_NEAR(small.SinTable()[8], 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(small.SinTable()[12], -1.0);

  // Order 16 reaches index 65535, beyond what a signed 16-bit entry holds.
  TFFTObject largest(16);
  std::vector<bool> seen(65536, false);
  for (std::size_t i = 0; i < 65536; ++i) {
    const std::uint16_t target = largest.BitRev()[i];
    EXPECT_EQ(largest.BitRev()[target], i);
    seen[target] = true;
  }
  EXPECT_EQ(largest.BitRev()[1], 32768);
  EXPECT_EQ(largest.BitRev()[65535], 65535);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
}

// X[k] = 1/N sum x[n] e^(+2 pi i n k / N), found at OutputOrder()[k]: BitRev()[k], with the
// tiles of a build transposed where the transform holds whole tiles (order 8 for every build).
TEST(FFTObject, ForwardMatchesTheDefiningSumInOutputOrder) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  for (const TTransformKernel& kernel : TransformKernels()) {
    for (std::int32_t order : {4, 5, 8}) {
      TFFTObject fft(order);
      fft.UseKernel(kernel);
      const std::size_t n = static_cast<std::size_t>(fft.N());
      std::vector<std::complex<double>> input(n);
      for (std::size_t i = 0; i < n; ++i) {
        input[i] = {value(random), value(random)};
        fft.Re()[i] = input[i].real();
        fft.Im()[i] = input[i].imag();
      }
      fft.Forward();
      std::vector<bool> read(n, false);
      for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> expected;
        for (std::size_t j = 0; j < n; ++j) {
          expected += input[j] * std::polar(1.0, 2 * Pi * static_cast<double>(j * k % n) / static_cast<double>(n));
        }
        expected /= static_cast<double>(n);
        const std::size_t at = fft.OutputOrder()[k];
        read[at] = true;
        EXPECT_NEAR(fft.Re()[at], expected.real(), 1e-9) << kernel.Name << " order " << order << " bin " << k;
        EXPECT_NEAR(fft.Im()[at], expected.imag(), 1e-9) << kernel.Name << " order " << order << " bin " << k;
      }
      EXPECT_EQ(std::count(read.begin(), read.end(), false), 0) << kernel.Name << " order " << order;
    }
  }
}

namespace {

// The transform as first written: each stage's butterflies, then a second sweep for its
// twiddles. The engine's own loops must give the same bits.
void StagesInTwoSweeps(std::vector<double>& re, std::vector<double>& im, const TFFTObject& fft, bool inverse) {
  const std::size_t n = re.size();
  std::size_t h = n / 2;
  std::size_t groups = 1;
  for (std::int32_t stage = 0; stage < fft.Order(); ++stage) {
    for (std::size_t g = 0; g < groups; ++g) {
      for (std::size_t k = 0; k < h; ++k) {
        const std::size_t i = 2 * g * h + k;
        const std::size_t j = i + h;
        if (inverse) {
          re[i] = re[i] + re[j];
          re[j] = re[i] - 2 * re[j];
          im[i] = im[i] + im[j];
          im[j] = im[i] - 2 * im[j];
        } else {
          re[i] = (re[i] + re[j]) / 2;
          re[j] = re[i] - re[j];
          im[i] = (im[i] + im[j]) / 2;
          im[j] = im[i] - im[j];
        }
      }
    }
    if (groups != n / 2) {
      for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t k = 1; k < h; ++k) {
          const std::size_t i = 2 * g * h + h + k;
          const double c = fft.SinTable()[(n / 4 + k * groups) % n];
          const double s = fft.SinTable()[k * groups];
          const double oldRe = re[i];
          const double oldIm = im[i];
          re[i] = inverse ? oldRe * c + oldIm * s : oldRe * c - oldIm * s;
          im[i] = inverse ? oldIm * c - oldRe * s : oldIm * c + oldRe * s;
        }
      }
    }
    h /= 2;
    groups *= 2;
  }
}

// Inputs that reach every corner of the arithmetic: sample-sized values, real frames as
// analysis loads them, conjugate-symmetric spectra as synthesis builds them, signed zeros (a
// butterfly that skipped or added a turn by (1, 0) would flip a -0), values in the subnormal
// range (where halving rounds) and values so large that the sums overflow.
enum class InputKind { Samples, RealFrame, Spectrum, SignedZerosAndOnes, Subnormal, Overflowing };

void FillInput(InputKind kind, std::mt19937& random, std::vector<double>& re, std::vector<double>& im) {
  std::uniform_real_distribution<double> sample(-32768.0, 32767.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const std::size_t n = re.size();
  for (std::size_t i = 0; i < n; ++i) {
    switch (kind) {
      case InputKind::Samples: re[i] = sample(random), im[i] = sample(random); break;
      case InputKind::RealFrame: re[i] = std::round(sample(random)), im[i] = 0.0; break;
      case InputKind::Spectrum: re[i] = sample(random), im[i] = i == 0 ? 0.0 : sample(random); break;
      case InputKind::SignedZerosAndOnes: {
        constexpr double kValues[] = {0.0, -0.0, 1.0, -1.0};
        re[i] = kValues[random() % 4];
        im[i] = kValues[random() % 4];
        break;
      }
      case InputKind::Subnormal: {
        const double tiny = std::numeric_limits<double>::denorm_min();
        re[i] = random() % 4 == 0 ? -0.0 : tiny * std::round(unit(random) * 64);
        im[i] = random() % 4 == 0 ? 0.0 : tiny * std::round(unit(random) * 64);
        break;
      }
      case InputKind::Overflowing: re[i] = unit(random) * 1.7e308, im[i] = unit(random) * 1.7e308; break;
    }
  }
  if (kind == InputKind::Spectrum) {
    for (std::size_t i = 1; i < n / 2; ++i) re[n - i] = re[i], im[n - i] = -im[i];
  }
}

}  // namespace

// Every build of the butterfly loops this processor runs (the widest is the codec's) against the
// loop as first written, bit for bit, at every order the transform takes.
TEST(FFTObject, EveryBuildGivesTheSameBitsAsTheStageByStageLoop) {
  ASSERT_FALSE(TransformKernels().empty());
  EXPECT_STREQ(TransformKernels().back().Name, "baseline");
  std::mt19937 random(3);
  for (const TTransformKernel& kernel : TransformKernels()) {
    for (std::int32_t order = TFFTObject::kMinOrder; order <= TFFTObject::kMaxOrder; ++order) {
      TFFTObject fft(order);
      EXPECT_STREQ(fft.Kernel().Name, TransformKernels().front().Name);
      fft.UseKernel(kernel);
      for (InputKind kind : {InputKind::Samples, InputKind::RealFrame, InputKind::Spectrum,
                             InputKind::SignedZerosAndOnes, InputKind::Subnormal, InputKind::Overflowing}) {
        for (bool inverse : {false, true}) {
          std::vector<double> re(static_cast<std::size_t>(fft.N()));
          std::vector<double> im(re.size());
          FillInput(kind, random, re, im);
          std::copy(re.begin(), re.end(), fft.Re().begin());
          std::copy(im.begin(), im.end(), fft.Im().begin());
          inverse ? fft.Inverse() : fft.Forward();
          StagesInTwoSweeps(re, im, fft, inverse);
          const auto where = ::testing::Message() << kernel.Name << " order " << order << " input "
                                                  << static_cast<int>(kind) << (inverse ? " inverse" : " forward");
          // The loop leaves output k at BitRev()[k]; a build may put it elsewhere, as its
          // OutputOrder says.
          std::vector<double> out_re(re.size());
          std::vector<double> out_im(re.size());
          for (std::size_t k = 0; k < re.size(); ++k) {
            out_re[fft.BitRev()[k]] = fft.Re()[fft.OutputOrder()[k]];
            out_im[fft.BitRev()[k]] = fft.Im()[fft.OutputOrder()[k]];
          }
          ASSERT_EQ(std::memcmp(re.data(), out_re.data(), re.size() * sizeof(double)), 0) << where;
          ASSERT_EQ(std::memcmp(im.data(), out_im.data(), im.size() * sizeof(double)), 0) << where;
        }
      }
    }
  }
}

TEST(FFTObject, InverseUndoesForwardForEveryOrder) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-32768.0, 32767.0);
  for (std::int32_t order = 4; order <= 11; ++order) {
    TFFTObject fft(order);
    for (int frame = 0; frame < 5; ++frame) {
      std::vector<double> re(static_cast<std::size_t>(fft.N()));
      std::vector<double> im(re.size());
      for (std::size_t i = 0; i < re.size(); ++i) {
        re[i] = fft.Re()[i] = value(random);
        im[i] = fft.Im()[i] = frame % 2 == 0 ? 0.0 : value(random);
      }
      fft.Forward();
      // The spectrum goes back in natural order, as synthesis builds it.
      std::vector<double> spectrumRe(re.size());
      std::vector<double> spectrumIm(re.size());
      for (std::size_t k = 0; k < re.size(); ++k) {
        spectrumRe[k] = fft.Re()[fft.OutputOrder()[k]];
        spectrumIm[k] = fft.Im()[fft.OutputOrder()[k]];
      }
      std::copy(spectrumRe.begin(), spectrumRe.end(), fft.Re().begin());
      std::copy(spectrumIm.begin(), spectrumIm.end(), fft.Im().begin());
      fft.Inverse();
      double worst = 0;
      for (std::size_t i = 0; i < re.size(); ++i) {
        // Inverse runs e^(-...), so x comes back as itself.
        worst = std::max(worst, std::fabs(fft.Re()[fft.OutputOrder()[i]] - re[i]));
        worst = std::max(worst, std::fabs(fft.Im()[fft.OutputOrder()[i]] - im[i]));
      }
      EXPECT_LT(worst, 1e-8) << "order " << order;
    }
  }
}

// Analysis then synthesis of a whole frame gives the frame back, less the component at half
// the sample rate, which synthesis leaves out: within one unit for every order.
TEST(FFTObject, AnalyseThenSynthesizeReturnsTheFrameLessItsNyquistComponent) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> value(-16000, 16000);
  for (std::int32_t order = 4; order <= 11; ++order) {
    TFFTObject fft(order);
    const std::size_t n = static_cast<std::size_t>(fft.N());
    for (int frame = 0; frame < 10; ++frame) {
      std::vector<std::int16_t> samples(n);
      for (auto& sample : samples) sample = static_cast<std::int16_t>(value(random));
      std::vector<double> levels = Levels(fft);
      std::vector<double> phases = Levels(fft);
      fft.Analyse(samples.data(), fft.N(), levels, phases);
      std::vector<std::int16_t> back(n);
      fft.Synthesize(back.data(), fft.N(), levels, phases);
      double nyquist = 0;
      for (std::size_t i = 0; i < n; ++i) nyquist += (i % 2 == 0 ? 1.0 : -1.0) * samples[i];
      nyquist /= static_cast<double>(n);
      for (std::size_t i = 0; i < n; ++i) {
        const double expected = samples[i] - (i % 2 == 0 ? 1.0 : -1.0) * nyquist;
        ASSERT_LE(std::fabs(back[i] - expected), 1.0) << "order " << order << " sample " << i;
      }
    }
  }
}

TEST(FFTObject, FullScaleHalfDcGivesSixDecibelsAndComesBack) {
  TFFTObject fft(4);
  const std::vector<std::int16_t> samples(16, 16384);
  std::vector<double> levels = Levels(fft);
  std::vector<double> phases = Levels(fft);
  fft.Analyse(samples.data(), 16, levels, phases);
  EXPECT_NEAR(levels[0], 6.02, 0.005);
  EXPECT_DOUBLE_EQ(levels[0], LevelOf(16384.0));
  EXPECT_EQ(phases[0], 0.0);
  for (std::size_t i = 1; i < levels.size(); ++i) {
    EXPECT_EQ(levels[i], 255.0) << i;
    EXPECT_EQ(phases[i], 0.0) << i;
  }
  std::vector<std::int16_t> back(16);
  fft.Synthesize(back.data(), 16, levels, phases);
  EXPECT_EQ(back, samples);
}

TEST(FFTObject, SilenceAndEmptyFramesAnalyseToTheSilentLevel) {
  TFFTObject fft(5);
  const std::vector<std::int16_t> silence(32, 0);
  for (std::int32_t count : {32, 0, -4}) {
    std::vector<double> levels(16, 1.0);
    std::vector<double> phases(16, 1.0);
    fft.Analyse(count > 0 ? silence.data() : nullptr, count, levels, phases);
    EXPECT_EQ(levels, std::vector<double>(16, 255.0)) << count;
    EXPECT_EQ(phases, std::vector<double>(16, 0.0)) << count;
  }
}

// A cosine A cos(2 pi n / N - phi) puts A/2 into bin 1 at the angle phi.
TEST(FFTObject, PhasesAreTheBinAngleInEveryQuadrant) {
  TFFTObject fft(6);
  for (double phi : {0.0, 0.7, Pi / 2, 2.0, Pi, 3.9, 3 * Pi / 2, 5.6}) {
    std::vector<std::int16_t> samples(64);
    for (std::size_t n = 0; n < samples.size(); ++n) {
      samples[n] =
          static_cast<std::int16_t>(std::nearbyint(20000 * std::cos(2 * Pi * static_cast<double>(n) / 64 - phi)));
    }
    std::vector<double> levels = Levels(fft);
    std::vector<double> phases = Levels(fft);
    fft.Analyse(samples.data(), 64, levels, phases);
    EXPECT_NEAR(phases[1], phi, 1e-4) << phi;
    EXPECT_NEAR(levels[1], LevelOf(10000.0), 1e-3) << phi;

    // A bin of amplitude A contributes 2 A cos(phi - 2 pi n i / N).
    std::vector<double> single(32, kRemovedLevel);
    std::vector<double> singlePhases(32, Pi / 2);
    single[1] = LevelOf(10000.0);
    singlePhases[1] = phi;
    std::vector<std::int16_t> back(64);
    fft.Synthesize(back.data(), 64, single, singlePhases);
    for (std::size_t n = 0; n < 64; ++n) {
      EXPECT_NEAR(back[n], 20000 * std::cos(phi - 2 * Pi * static_cast<double>(n) / 64), 1.0) << phi << " " << n;
    }
  }
}

// An even frame has a real spectrum; rounding leaves some bins with an imaginary part a hair
// below zero, whose angle must still come out below 2 pi.
TEST(FFTObject, AnAngleJustBelowZeroIsZeroNotTwoPi) {
  const std::vector<std::int16_t> even{-1668, -2669, 2225, 1988, -1760, -818, 2512, 2877,
                                       -70,   2877,  2512, -818, -1760, 1988, 2225, -2669};
  TFFTObject fft(4);
  std::vector<double> levels = Levels(fft);
  std::vector<double> phases = Levels(fft);
  fft.Analyse(even.data(), 16, levels, phases);
  for (double phase : phases) {
    EXPECT_GE(phase, 0.0);
    EXPECT_LT(phase, 2 * Pi);
  }
  EXPECT_EQ(phases[5], 0.0);
}

TEST(FFTObject, SamplesAreClampedSymmetrically) {
  TFFTObject fft(4);
  std::vector<double> levels(8, kRemovedLevel);
  std::vector<double> phases(8, Pi / 2);
  levels[0] = vwUTILS::AmplitudeToLevel(40000.0, 32767.0);
  std::vector<std::int16_t> out(16);
  for (const auto& [phase, expected] : {std::pair{0.0, 32767}, std::pair{Pi, -32767}}) {
    phases[0] = phase;
    fft.Synthesize(out.data(), 16, levels, phases);
    EXPECT_EQ(out, std::vector<std::int16_t>(16, static_cast<std::int16_t>(expected))) << phase;
  }
}

TEST(FFTObject, ResamplingInterpolatesWithPinnedEnds) {
  struct Case {
    std::vector<std::int16_t> source;
    std::size_t destCount;
    std::vector<std::int16_t> rounded;  // what ResampleOut gives
    std::vector<double> exact;          // what ResampleIn gives
  };
  const std::vector<Case> cases{
      {{0, 100, 200}, 5, {0, 50, 100, 150, 200}, {0, 50, 100, 150, 200}},
      {{0, 50, 100, 150, 200}, 3, {0, 100, 200}, {0, 100, 200}},
      {{7, -3, 5}, 3, {7, -3, 5}, {7, -3, 5}},
      {{9}, 4, {9, 9, 9, 9}, {9, 9, 9, 9}},
      {{1, 2, 3}, 1, {3}, {3}},
      // Halves go to the even neighbour.
      {{0, 1}, 3, {0, 0, 1}, {0, 0.5, 1}},
      {{1, 2}, 3, {1, 2, 2}, {1, 1.5, 2}},
      {{-1, -2}, 3, {-1, -2, -2}, {-1, -1.5, -2}},
  };
  for (const Case& c : cases) {
    std::vector<std::int16_t> rounded(c.destCount);
    TFFTObject::ResampleOut(c.source, rounded);
    EXPECT_EQ(rounded, c.rounded);
    std::vector<double> exact(c.destCount);
    TFFTObject::ResampleIn(c.source, exact);
    EXPECT_EQ(exact, c.exact);
  }
}

TEST(FFTObject, ShortFramesAreStretchedOntoTheTransform) {
  // Three samples on 16 points: a ramp whose ends are the frame's ends.
  TFFTObject fft(4);
  const std::vector<std::int16_t> ramp{0, 1500, 3000};
  std::vector<double> levels = Levels(fft);
  std::vector<double> phases = Levels(fft);
  fft.Analyse(ramp.data(), 3, levels, phases);
  EXPECT_DOUBLE_EQ(levels[0], LevelOf(1500.0));  // the mean of a symmetric ramp

  // One synthesised sample is the last of the N synthesised values.
  std::vector<double> synthLevels(8, 30.0);
  std::vector<double> synthPhases{0.1, 0.9, 1.7, 2.5, 3.3, 4.1, 4.9, 5.7};
  std::int16_t one = 0;
  fft.Synthesize(&one, 1, synthLevels, synthPhases);
  EXPECT_EQ(one, fft.SampleBuf()[15]);
  EXPECT_NE(fft.SampleBuf()[15], fft.SampleBuf()[0]);
}

// Arrays that hold fewer bins than the transform delivers are neither overrun nor overread:
// analysis fills what they hold, synthesis takes the missing bins as removed.
TEST(FFTObject, ShortBinArraysAreRespected) {
  TFFTObject fft(8);
  std::vector<double> levels(3, 40.0);
  std::vector<double> phases{0.0, 1.0, 2.0};
  std::vector<std::int16_t> fromShort(256);
  fft.Synthesize(fromShort.data(), 256, levels, phases);

  std::vector<double> padded(128, kRemovedLevel);
  std::vector<double> paddedPhases(128, Pi / 2);
  std::copy(levels.begin(), levels.end(), padded.begin());
  std::copy(phases.begin(), phases.end(), paddedPhases.begin());
  std::vector<std::int16_t> fromPadded(256);
  fft.Synthesize(fromPadded.data(), 256, padded, paddedPhases);
  EXPECT_EQ(fromShort, fromPadded);

  std::vector<double> fewLevels(2, -1.0);
  std::vector<double> noPhases;
  fft.Analyse(fromShort.data(), 256, fewLevels, noPhases);
  EXPECT_NEAR(fewLevels[1], 40.0, 0.01);
}

TEST(LevelHelpers, ConversionsAndIntegerHelpers) {
  EXPECT_EQ(vwUTILS::IntAbs(-5), 5);
  EXPECT_EQ(vwUTILS::IntAbs(2147483647), 2147483647);
  EXPECT_THROW(vwUTILS::IntAbs(-2147483647 - 1), Exception);
  EXPECT_EQ(vwUTILS::PowerOfTwo(0), 1);
  EXPECT_EQ(vwUTILS::PowerOfTwo(12), 4096);
  EXPECT_EQ(vwUTILS::PowerOfTwo(33), 2);  // the shift count is taken modulo 32

  EXPECT_EQ(vwUTILS::AmplitudeToLevel(0.0, 32767.0), 255.0);
  EXPECT_DOUBLE_EQ(vwUTILS::AmplitudeToLevel(-32767.0, 32767.0), 0.0);
  EXPECT_NEAR(vwUTILS::AmplitudeToLevel(3276.7, 32767.0), 20.0, 1e-5);
  EXPECT_NEAR(vwUTILS::LevelToAmplitude(32767.0, 20.0), 3276.7, 1e-3);
  EXPECT_LT(vwUTILS::LevelToAmplitude(32767.0, kRemovedLevel), 1e-21);

  struct Case {
    std::int32_t level;
    std::int16_t sample;
  };
  for (const Case& c : {Case{0, 32767}, Case{6, 16422}, Case{20, 3277}, Case{60, 33}, Case{96, 1}, Case{255, 0}}) {
    EXPECT_EQ(vwUTILS::LevelToSample(c.level), c.sample) << c.level;
  }
  EXPECT_THROW(vwUTILS::LevelToSample(-1), Exception);
}

// Synthesis keeps the amplitudes and rotations it has worked out and turns the inverse transform
// into samples two at a time; none of that may change a bit. The reference here builds the
// spectrum with plain exp, cos and sin, runs the inverse transform of a second object and turns
// each value into a sample one by one with nearbyint.
TEST(FFTObject, SynthesisGivesTheSameSamplesAsThePlainSteps) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> level(0.0, 80.0);
  std::uniform_int_distribution<int> code(0, 15);
  for (std::int32_t order = 4; order <= 11; ++order) {
    TFFTObject fft(order);
    fft.UseKernel(TransformKernels()[static_cast<std::size_t>(order) % TransformKernels().size()]);
    TFFTObject plain(order);
    const std::size_t bins = static_cast<std::size_t>(fft.Half());
    const std::size_t n = static_cast<std::size_t>(fft.N());
    for (int frame = 0; frame < 7; ++frame) {
      std::vector<double> levels(bins, kRemovedLevel);
      std::vector<double> phases(bins, Pi / 2);
      for (std::size_t i = 0; i < bins; ++i) {
        if (random() % 3 != 0) continue;
        // Grid levels and code phases repeat, as decoded frames have them; some are loud
        // enough to be clipped (negative levels are louder than full scale).
        // The last frame's levels overflow the amplitudes: infinities and NaN, which the
        // vector path hands to the point-by-point rule.
        levels[i] = frame == 5 ? -20.0 : frame == 6 ? -1e4 : std::floor(level(random)) * 1.875;
        phases[i] = code(random) / 15.0 * 2 * Pi;
      }
      const std::int32_t count = frame == 4 ? fft.N() - 3 : fft.N();
      std::vector<std::int16_t> out(static_cast<std::size_t>(count));
      fft.Synthesize(out.data(), count, levels, phases);

      for (std::size_t i = 0; i < n; ++i) plain.Re()[i] = plain.Im()[i] = 0.0;
      for (std::size_t i = 0; i < bins; ++i) {
        const double amplitude = 32767.0 * std::exp(-levels[i] / 8.68589);
        plain.Re()[i] = amplitude * std::cos(phases[i]);
        plain.Im()[i] = amplitude * std::sin(phases[i]);
        if (i > 0) {
          plain.Re()[n - i] = plain.Re()[i];
          plain.Im()[n - i] = -plain.Im()[i];
        }
      }
      plain.Inverse();
      std::vector<std::int16_t> samples(n);
      for (std::size_t i = 0; i < n; ++i) {
        const double re = plain.Re()[plain.OutputOrder()[i]];
        const double im = plain.Im()[plain.OutputOrder()[i]];
        double value = re;
        if (im != 0.0) {
          value = std::sqrt(re * re + im * im);
          if (re < 0.0) value = -value;
        }
        samples[i] =
            std::isnan(value) ? 0 : static_cast<std::int16_t>(std::clamp(std::nearbyint(value), -32767.0, 32767.0));
      }
      std::vector<std::int16_t> expected(static_cast<std::size_t>(count));
      TFFTObject::ResampleOut(samples, expected);
      ASSERT_EQ(out, expected) << fft.Kernel().Name << " order " << order << " frame " << frame;
    }
  }
}

// A point of the inverse transform becomes its magnitude with the sign of its real part, or its
// real part alone when the imaginary part is zero, rounded halves to even and pinned to +-32767.
// Every build does that a vector at a time and hands back frames with values it cannot round
// (NaN, infinities, 2^31 and beyond) for the point-by-point rule.
TEST(FFTObject, EveryBuildTurnsPointsIntoSamplesAsThePointByPointRule) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const auto rule = [](double r, double m) {
    double value = r;
    if (m != 0.0) {
      value = std::sqrt(r * r + m * m);
      if (r < 0.0) value = -value;
    }
    return static_cast<std::int16_t>(std::clamp(std::nearbyint(value), -32767.0, 32767.0));
  };
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> points;  // repeated over the frame
    bool vectorised;
  };
  std::mt19937 random(9);
  std::uniform_real_distribution<double> sample(-40000.0, 40000.0);
  std::uniform_real_distribution<double> noise(-1e-9, 1e-9);
  // Decoded frames: the imaginary parts are rounding noise, plus bin 0's imaginary part where
  // its phase is not real.
  std::vector<std::pair<double, double>> speech;
  std::vector<std::pair<double, double>> speech_with_offset;
  for (int i = 0; i < 64; ++i) {
    const double r = i % 5 == 0 ? std::round(sample(random)) + 0.5 : sample(random);
    speech.emplace_back(r, i % 3 == 0 ? 0.0 : noise(random));
    speech_with_offset.emplace_back(r, 180.25 + noise(random));
  }
  const std::vector<Case> cases{
      {"speech", speech, true},
      {"speech with an imaginary offset", speech_with_offset, true},
      {"halves with noise", {{2.5, 1e-12}, {3.5, -1e-12}, {-2.5, 1e-12}, {-0.5, 1e-300}, {32766.5, 1e-9}}, true},
      {"halves round to even",
       {{0.5, 0}, {1.5, 0}, {2.5, 0}, {-0.5, 0}, {-1.5, 0}, {-2.5, 0}, {3, 4}, {-1.5, 2}},
       true},
      {"signed zeros", {{-0.0, 3}, {-0.0, -3}, {0.0, -2.5}, {-0.0, 0}, {-0.0, -0.0}, {-1e-300, 0}, {-2, -0.0}}, true},
      {"pins", {{40000, 1}, {-40000, 1}, {-32768, 0}, {32767.5, 0}, {-32767.5, 0}, {2147483647.0, 0}}, true},
      {"beyond the rounding's range", {{1, 0}, {0x1p31, 0}}, false},
      {"beyond the rounding's range by the imaginary part", {{1, 0}, {3, 0x1p31}}, false},
      {"NaN", {{1, 0}, {kNan, 0}}, false},
      {"NaN in the imaginary part", {{1, 0}, {1, kNan}}, false},
      {"infinity", {{-kInf, 0}, {1, 2}}, false},
  };
  for (const TTransformKernel& kernel : TransformKernels()) {
    for (const Case& c : cases) {
      const std::size_t n = 64;
      std::vector<double> re(n);
      std::vector<double> im(n);
      for (std::size_t i = 0; i < n; ++i) std::tie(re[i], im[i]) = c.points[i % c.points.size()];
      std::vector<std::int16_t> samples(n, 12345);
      const bool vectorised = kernel.Samples(re.data(), im.data(), static_cast<std::int32_t>(n), samples.data());
      EXPECT_EQ(vectorised, c.vectorised) << kernel.Name << ": " << c.what;
      if (!vectorised) continue;
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(samples[i], rule(re[i], im[i])) << kernel.Name << ": " << c.what << " at " << re[i] << ", " << im[i];
      }
    }
  }
}

// Synthesis works out only the bins that are not removed: those whose level is not kRemovedLevel
// or whose phase is not pi/2, to the bit (a NaN, a level a hair off and a phase of 3 pi / 2 all
// count as coded).
TEST(FFTObject, EveryBuildListsTheBinsThatAreNotRemoved) {
  std::mt19937 random(13);
  const double odd_values[] = {std::numeric_limits<double>::quiet_NaN(), std::nextafter(kRemovedLevel, 0.0), 0.0, -0.0,
                               3 * Pi / 2};
  for (const TTransformKernel& kernel : TransformKernels()) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                    std::size_t{64}, std::size_t{256}, std::size_t{1025}}) {
      std::vector<double> levels(count, kRemovedLevel);
      std::vector<double> phases(count, Pi / 2);
      std::vector<std::uint32_t> expected;
      for (std::size_t bin = 0; bin < count; ++bin) {
        switch (random() % 6) {
          case 0: levels[bin] = odd_values[random() % 5]; break;
          case 1: phases[bin] = odd_values[random() % 5]; break;
          case 2: levels[bin] = 1.875 * static_cast<double>(random() % 32); break;
          default: continue;  // removed
        }
        expected.push_back(static_cast<std::uint32_t>(bin));
      }
      std::vector<std::uint32_t> coded(count + 1, 99999);
      const std::size_t listed = kernel.ListCoded(levels.data(), phases.data(), count, coded.data());
      coded.resize(listed);
      EXPECT_EQ(coded, expected) << kernel.Name << " count " << count;
    }
  }
}
