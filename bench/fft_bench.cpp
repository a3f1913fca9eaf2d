// The codec's own transform beside FFTW's for the frame sizes the codec uses, and the cost
// of analysing and synthesising one frame. FFTW is linked into this program only.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "sound/codec/analysis.h"
#include "sound/codec/synthesis.h"
#include "sound/codec/transform.h"

namespace {

std::vector<double> RandomValues(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-32768.0, 32767.0);
  std::vector<double> values(count);
  for (double& v : values) v = value(random);
  return values;
}

std::vector<std::int16_t> Speechlike(std::size_t count) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n);
    samples[n] = static_cast<std::int16_t>(6000 * std::sin(0.071 * t) + 3000 * std::sin(0.37 * t + 1) +
                                           1500 * std::sin(1.3 * t + 2) + 500 * std::sin(2.6 * t));
  }
  return samples;
}

std::int32_t OrderOf(std::int64_t size) { return TransformOrder(static_cast<std::int32_t>(size)); }

bool UseKernel(TFFTObject& fft, benchmark::State& state) {
  const auto kernels = TransformKernels();
  const auto index = static_cast<std::size_t>(state.range(1));
  if (index >= kernels.size()) {
    state.SkipWithError("this processor does not run that build");
    return false;
  }
  fft.UseKernel(kernels[index]);
  state.SetLabel(kernels[index].Name);
  return true;
}

// Every size the codec's frames take, with each build of our loops.
void OwnSizes(benchmark::internal::Benchmark* benchmark) {
  for (std::int64_t kernel = 0; kernel < static_cast<std::int64_t>(TransformKernels().size()); ++kernel) {
    for (std::int64_t size = 256; size <= 2048; size *= 2) benchmark->Args({size, kernel});
  }
}

// Each iteration loads a fresh frame, so that repeated scaling never drifts into denormals.
// The second argument picks the build of the butterfly loops (0 is the widest this processor
// runs, the one the codec uses).
void BM_OwnForward(benchmark::State& state) {
  TFFTObject fft(OrderOf(state.range(0)));
  if (!UseKernel(fft, state)) return;
  const std::vector<double> re = RandomValues(static_cast<std::size_t>(fft.N()), 1);
  const std::vector<double> im = RandomValues(static_cast<std::size_t>(fft.N()), 2);
  for (auto _ : state) {
    std::memcpy(fft.Re().data(), re.data(), re.size() * sizeof(double));
    std::memcpy(fft.Im().data(), im.data(), im.size() * sizeof(double));
    fft.Forward();
    benchmark::DoNotOptimize(fft.Re().data());
  }
}

void BM_OwnInverse(benchmark::State& state) {
  TFFTObject fft(OrderOf(state.range(0)));
  if (!UseKernel(fft, state)) return;
  const std::vector<double> re = RandomValues(static_cast<std::size_t>(fft.N()), 3);
  const std::vector<double> im = RandomValues(static_cast<std::size_t>(fft.N()), 4);
  for (auto _ : state) {
    std::memcpy(fft.Re().data(), re.data(), re.size() * sizeof(double));
    std::memcpy(fft.Im().data(), im.data(), im.size() * sizeof(double));
    fft.Inverse();
    benchmark::DoNotOptimize(fft.Re().data());
  }
}

// FFTW's complex transform of the same size and precision (double, as the codec's), in place,
// planned with FFTW_MEASURE, with the same reload of the input per iteration. FFTW leaves its
// output in natural order; ours stays in the transform's own order (OutputOrder), which the
// codec reads through an index table.
void FftwTransform(benchmark::State& state, int sign) {
  const int n = static_cast<int>(state.range(0));
  fftw_complex* data = fftw_alloc_complex(static_cast<std::size_t>(n));
  fftw_plan plan = fftw_plan_dft_1d(n, data, data, sign, FFTW_MEASURE);
  const std::vector<double> re = RandomValues(static_cast<std::size_t>(n), 5);
  const std::vector<double> im = RandomValues(static_cast<std::size_t>(n), 6);
  std::vector<double> interleaved(2 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    interleaved[2 * static_cast<std::size_t>(i)] = re[static_cast<std::size_t>(i)];
    interleaved[2 * static_cast<std::size_t>(i) + 1] = im[static_cast<std::size_t>(i)];
  }
  for (auto _ : state) {
    std::memcpy(data, interleaved.data(), interleaved.size() * sizeof(double));
    fftw_execute(plan);
    benchmark::DoNotOptimize(data);
  }
  fftw_destroy_plan(plan);
  fftw_free(data);
}

void BM_FftwForward(benchmark::State& state) { FftwTransform(state, FFTW_BACKWARD); }  // e^(+...), as ours
void BM_FftwInverse(benchmark::State& state) { FftwTransform(state, FFTW_FORWARD); }

// One full frame through the analysis: resampling onto the transform (here one to one), the
// forward transform, and levels and phases of every bin.
void BM_AnalyseFrame(benchmark::State& state) {
  TCoderSettings settings{};
  settings.FrameSize = static_cast<std::int32_t>(state.range(0));
  settings.Overlap = 50.0;
  TAnalizator analysis(settings, 1, 22050, nullptr);
  const std::vector<std::int16_t> samples = Speechlike(static_cast<std::size_t>(settings.FrameSize));
  TCodecFrame frame;
  frame.Kind = FrameSpectral;
  frame.Count = settings.FrameSize;
  for (auto _ : state) {
    analysis.Analyse(0, samples.data(), frame);
    benchmark::DoNotOptimize(frame.Levels.data());
  }
}

// One frame through the synthesis at 50 % overlap: levels and phases to a spectrum, the
// inverse transform, samples, the crossfade and the delivery of the frame before.
void BM_SynthesizeFrame(benchmark::State& state) {
  TCoderSettings settings{};
  settings.FrameSize = static_cast<std::int32_t>(state.range(0));
  settings.Overlap = 50.0;
  TAnalizator analysis(settings, 1, 22050, nullptr);
  TCodecFrame frame;
  frame.Kind = FrameSpectral;
  frame.Count = settings.FrameSize;
  const std::vector<std::int16_t> samples = Speechlike(static_cast<std::size_t>(settings.FrameSize));
  analysis.Analyse(0, samples.data(), frame);
  std::int64_t delivered = 0;
  TSintezator synthesis(settings, 0, 22050,
                        [&delivered](std::int32_t, const std::int16_t*, std::int32_t count) { delivered += count; });
  for (auto _ : state) {
    synthesis.PutFrame(frame);
    benchmark::DoNotOptimize(delivered);
  }
}

}  // namespace

BENCHMARK(BM_OwnForward)->Apply(OwnSizes);
BENCHMARK(BM_FftwForward)->RangeMultiplier(2)->Range(256, 2048);
BENCHMARK(BM_OwnInverse)->Apply(OwnSizes);
BENCHMARK(BM_FftwInverse)->RangeMultiplier(2)->Range(256, 2048);
BENCHMARK(BM_AnalyseFrame)->RangeMultiplier(2)->Range(256, 2048);
BENCHMARK(BM_SynthesizeFrame)->RangeMultiplier(2)->Range(256, 2048);

BENCHMARK_MAIN();
