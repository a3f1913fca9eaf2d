#pragma once
// TFFTObject, TTransformKernel: the codec's transform. A frame of any length is stretched onto
// 2^Order points, transformed with a radix-2 FFT and turned into per-bin levels and phases;
// synthesis runs the same way back. Both directions keep their tables and working arrays, so no
// frame allocates.
#include <cstdint>
#include <span>
#include <vector>

// One build of the loops over every point: Forward and Inverse of 2^Order points into Re and Im
// with the stage twiddle tables; Samples turns the N points of an inverse transform into 16-bit
// samples in the same (bit-reversed) order, or returns false, having written anything, when some
// point needs working out one by one. Every build gives the same bits; they differ in the
// vector width.
struct TTransformKernel {
  const char* Name;
  // The output is bit-reversed, and where N >= Tile x Tile, each tile of Tile x Tile points in it
  // is transposed (TFFTObject::OutputOrder has the result).
  std::int32_t Tile;
  // From is read once, in the first sweep, and may be Re and Im themselves.
  void (*Forward)(const double* from_re, const double* from_im, double* re, double* im, std::int32_t order,
                  const double* cosines, const double* sines);
  void (*Inverse)(const double* from_re, const double* from_im, double* re, double* im, std::int32_t order,
                  const double* cosines, const double* sines);
  bool (*Samples)(const double* re, const double* im, std::int32_t n, std::int16_t* samples);
  // The bins among the first Count that are not removed (level kRemovedLevel, phase pi / 2), in
  // order, into Coded; returns how many.
  std::size_t (*ListCoded)(const double* levels, const double* phases, std::size_t count, std::uint32_t* coded);
};

// The builds this processor runs, widest first; a new transform takes the first.
std::span<const TTransformKernel> TransformKernels();

class TFFTObject {
 public:
  static constexpr std::int32_t kMinOrder = 4;
  // Bit-reversed indexes are stored in unsigned 16 bits, which reach every point of 2^16.
  static constexpr std::int32_t kMaxOrder = 16;

  // The order is clamped into MinOrder..MaxOrder.
  explicit TFFTObject(std::int32_t order);

  std::int32_t Order() const { return order_; }
  std::int32_t N() const { return n_; }
  std::int32_t Half() const { return half_; }

  // Levels and phases of bins 0..Half-1 from Count samples stretched onto the N points. Bins
  // beyond the ends of Levels or Phases are not written. A frame of no samples is silence.
  void Analyse(const std::int16_t* samples, std::int32_t count, std::span<double> levels, std::span<double> phases);
  // Count samples from the levels and phases of bins 0..Half-1, synthesised at N points and
  // resampled to Count. Bins the arrays do not hold count as removed. Count <= 0 writes nothing.
  void Synthesize(std::int16_t* out, std::int32_t count, std::span<const double> levels,
                  std::span<const double> phases);

  // In place on Re and Im: natural order in; out, bin or sample k at OutputOrder()[k], which is
  // the bit-reversed order with the kernel's tiles transposed (see TTransformKernel). Forward
  // scales by 1/N, Inverse does not, so Inverse undoes Forward once the output is put back in
  // natural order.
  void Forward();
  void Inverse();
  // Another of TransformKernels(), for tests and benchmarks that compare the builds.
  void UseKernel(const TTransformKernel& kernel);
  const TTransformKernel& Kernel() const { return *kernel_; }

  std::span<double> Re() { return re_; }
  std::span<double> Im() { return im_; }
  std::span<const double> SinTable() const { return sin_table_; }
  std::span<const std::uint16_t> BitRev() const { return bit_rev_; }
  std::span<const std::uint16_t> OutputOrder() const { return output_order_; }
  std::span<const std::int16_t> SampleBuf() const { return sample_buf_; }

  // Linear interpolation with pinned ends: the first and last values map onto each other.
  // One output value takes the last input; one input value fills the whole output.
  static void ResampleIn(std::span<const std::int16_t> src, std::span<double> dst);
  static void ResampleOut(std::span<const std::int16_t> src, std::span<std::int16_t> dst);

 private:
  void BuildSineTable();
  void BuildStageTwiddles();
  void BuildBitReverse();
  void BuildOutputOrder();
  void AllocBuffers();
  void LoadSamples(const std::int16_t* samples, std::int32_t count);
  void LevelsPhases(std::span<double> levels, std::span<double> phases) const;
  void ToSamples();
  void BuildRemovedSpectrum();

  // Synthesis meets few distinct levels and phases: every removed bin carries 512 dB and pi/2,
  // and coded ones lie on the level grid and on the phase code steps. Their amplitudes and
  // cosines and sines are kept, keyed by the exact bits of the value, so each is worked out once.
  struct TAmplitude {
    std::uint64_t Level = 0;
    double Amplitude = 0;
    bool Used = false;
  };
  struct TRotation {
    std::uint64_t Phase = 0;
    double Cos = 0, Sin = 0;
    bool Used = false;
  };
  static constexpr std::size_t kCacheSize = 256;
  double Amplitude(double level);
  const TRotation& Rotation(double phase);

  std::int32_t order_;
  std::int32_t n_;
  std::int32_t half_;
  std::vector<double> sin_table_;
  const TTransformKernel* kernel_;
  std::vector<double> stage_cos_;  // the twiddles, stage by stage
  std::vector<double> stage_sin_;
  std::vector<std::uint16_t> bit_rev_;
  std::vector<std::uint16_t> output_order_;  // where each output lies in Re and Im
  std::vector<double> re_;
  std::vector<double> im_;
  std::vector<std::int16_t> sample_buf_;
  std::vector<std::int16_t> point_samples_;  // samples in the transform's bit-reversed order
  double removed_re_ = 0;                    // a removed bin
  double removed_im_ = 0;
  std::vector<double> spectrum_re_;        // synthesis input, all removed bins between frames;
  std::vector<double> spectrum_im_;        // made at the first synthesis
  std::vector<std::uint32_t> coded_bins_;  // the bins of a frame that are not removed
  std::vector<TAmplitude> amplitudes_;
  std::vector<TRotation> rotations_;
};

// The transform order of a frame of Count samples: Round(Log2(Count)), halves to even.
// Count must be at least 1.
std::int32_t TransformOrder(std::int32_t count);
