// TFFTObject, TransformKernels, TransformOrder: the resampled radix-2 FFT and its kernels.
#include "sound/codec/transform.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "sound/codec/codec_frame.h"
#include "sound/codec/levels.h"
#include "sound/codec/rounding.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Linear interpolation with pinned ends, shared by both directions; Store converts the
// interpolated value into the destination's type.
template <typename Dst, typename Store>
void Resample(std::span<const std::int16_t> src, std::span<Dst> dst, Store store) {
  const std::size_t source_count = src.size();
  const std::size_t dest_count = dst.size();
  if (dest_count == 0) return;
  if (source_count == 0) {
    std::fill(dst.begin(), dst.end(), Dst{});
    return;
  }
  if (source_count == dest_count) {
    for (std::size_t i = 0; i < dest_count; ++i) dst[i] = store(static_cast<double>(src[i]));
    return;
  }
  if (dest_count == 1) {
    dst[0] = store(static_cast<double>(src[source_count - 1]));
    return;
  }
  if (source_count == 1) {
    std::fill(dst.begin(), dst.end(), store(static_cast<double>(src[0])));
    return;
  }
  dst[0] = store(static_cast<double>(src[0]));
  dst[dest_count - 1] = store(static_cast<double>(src[source_count - 1]));
  const double ratio = static_cast<double>(source_count - 1) / static_cast<double>(dest_count - 1);
  const std::size_t last_left = source_count - 2;
  for (std::size_t i = 1; i + 1 < dest_count; ++i) {
    const double position = static_cast<double>(i) * ratio;
    // i < D - 1 keeps the position below S - 1; the pin only guards against rounding.
    const std::size_t left = std::min(static_cast<std::size_t>(position), last_left);
    const double step = static_cast<double>(src[left + 1] - src[left]);
    dst[i] = store(step * (position - static_cast<double>(left)) + static_cast<double>(src[left]));
  }
}

// ---- The butterfly loops ------------------------------------------------------------------------
//
// Decimation in frequency, radix 2: stages h = N/2, N/4, ..., 1, each on groups of 2h points.
// For every pair of a group, upper u and lower l, with the twiddle (c, s) of its step k:
//   Forward: u' = (u + l) / 2, d = u' - l, l' = (d.re c - d.im s, d.im c + d.re s)
//   Inverse: u' = u + l,       d = u' - 2 l, l' = (d.re c + d.im s, d.im c - d.re s)
// Step 0, and with it the whole last stage, keeps d as it is: a turn by (1, 0) would make NaN
// of an infinite part (inf x 0) and could flip the sign of a zero. Every point goes through these IEEE operations in
// this order, whatever the vector width, and -ffp-contract=off keeps products and sums apart, so every width gives the
// same bits as the scalar loop did. Halving by * 0.5 is exact, as / 2 is.

// Vectors of Width doubles, and masks of the same shape.
template <int Width>
struct TVectors;
template <>
struct TVectors<2> {
  typedef double V __attribute__((vector_size(16)));
  typedef std::int64_t M __attribute__((vector_size(16)));
  typedef std::int32_t I __attribute__((vector_size(8)));
  typedef std::int16_t S __attribute__((vector_size(4)));
};
template <>
struct TVectors<4> {
  typedef double V __attribute__((vector_size(32)));
  typedef std::int64_t M __attribute__((vector_size(32)));
  typedef std::int32_t I __attribute__((vector_size(16)));
  typedef std::int16_t S __attribute__((vector_size(8)));
};
template <>
struct TVectors<8> {
  typedef double V __attribute__((vector_size(64)));
  typedef std::int64_t M __attribute__((vector_size(64)));
  typedef std::int32_t I __attribute__((vector_size(32)));
  typedef std::int16_t S __attribute__((vector_size(16)));
};

template <int Width, bool IsInverse>
struct TButterflies {
  using V = typename TVectors<Width>::V;
  using M = typename TVectors<Width>::M;

  static V Load(const double* from) {
    V value;
    __builtin_memcpy(&value, from, sizeof value);
    return value;
  }
  static void Store(double* to, V value) { __builtin_memcpy(to, &value, sizeof value); }

  // Width pairs at once; with Masked, the lanes set in Plain keep d untwiddled.
  template <bool Masked>
  static void Pairs(V& upper_re, V& upper_im, V& lower_re, V& lower_im, V c, V s, M plain) {
    V difference_re;
    V difference_im;
    V turned_re;
    V turned_im;
    if constexpr (IsInverse) {
      upper_re = upper_re + lower_re;
      difference_re = upper_re - 2 * lower_re;
      upper_im = upper_im + lower_im;
      difference_im = upper_im - 2 * lower_im;
      turned_re = difference_re * c + difference_im * s;
      turned_im = difference_im * c - difference_re * s;
    } else {
      upper_re = (upper_re + lower_re) * 0.5;
      difference_re = upper_re - lower_re;
      upper_im = (upper_im + lower_im) * 0.5;
      difference_im = upper_im - lower_im;
      turned_re = difference_re * c - difference_im * s;
      turned_im = difference_im * c + difference_re * s;
    }
    if constexpr (Masked) {
      lower_re = std::bit_cast<V>((std::bit_cast<M>(difference_re) & plain) | (std::bit_cast<M>(turned_re) & ~plain));
      lower_im = std::bit_cast<V>((std::bit_cast<M>(difference_im) & plain) | (std::bit_cast<M>(turned_im) & ~plain));
    } else {
      lower_re = turned_re;
      lower_im = turned_im;
    }
  }

  // Width pairs of step 0, which keep d untwiddled.
  static void PlainPairs(V& upper_re, V& upper_im, V& lower_re, V& lower_im) {
    if constexpr (IsInverse) {
      upper_re = upper_re + lower_re;
      lower_re = upper_re - 2 * lower_re;
      upper_im = upper_im + lower_im;
      lower_im = upper_im - 2 * lower_im;
    } else {
      upper_re = (upper_re + lower_re) * 0.5;
      lower_re = upper_re - lower_re;
      upper_im = (upper_im + lower_im) * 0.5;
      lower_im = upper_im - lower_im;
    }
  }

  // A stage whose groups hold whole vectors (h >= Width), its twiddles at Cosines and Sines.
  static void WideStage(const double* from_re, const double* from_im, double* re, double* im, int n, int h,
                        const double* cosines, const double* sines) {
    M first_lane{};
    first_lane[0] = -1;
    for (int base = 0; base < n; base += 2 * h) {
      double* const upper_re = re + base;
      double* const upper_im = im + base;
      double* const lower_re = upper_re + h;
      double* const lower_im = upper_im + h;
      for (int k = 0; k < h; k += Width) {
        V u_re = Load(from_re + base + k);
        V u_im = Load(from_im + base + k);
        V l_re = Load(from_re + base + h + k);
        V l_im = Load(from_im + base + h + k);
        if (k == 0) {
          Pairs<true>(u_re, u_im, l_re, l_im, Load(cosines), Load(sines), first_lane);
        } else {
          Pairs<false>(u_re, u_im, l_re, l_im, Load(cosines + k), Load(sines + k), M{});
        }
        Store(upper_re + k, u_re);
        Store(upper_im + k, u_im);
        Store(lower_re + k, l_re);
        Store(lower_im + k, l_im);
      }
    }
  }

  // Two stages in one sweep, h and h / 2 (h / 2 >= Width): the four quarters of each group of
  // 2h points are loaded once, go through both stages' butterflies and are stored once.
  static void WideStagePair(const double* from_re, const double* from_im, double* re, double* im, int n, int h,
                            const double* cosines, const double* sines) {
    const int quarter = h / 2;
    const double* const cos_first = cosines + (n - 2 * h);
    const double* const sin_first = sines + (n - 2 * h);
    const double* const cos_second = cosines + (n - h);
    const double* const sin_second = sines + (n - h);
    M first_lane{};
    first_lane[0] = -1;
    for (int base = 0; base < n; base += 2 * h) {
      double* const re0 = re + base;
      double* const im0 = im + base;
      const double* const from_re0 = from_re + base;
      const double* const from_im0 = from_im + base;
      for (int k = 0; k < quarter; k += Width) {
        V x0_re = Load(from_re0 + k);
        V x0_im = Load(from_im0 + k);
        V x1_re = Load(from_re0 + k + quarter);
        V x1_im = Load(from_im0 + k + quarter);
        V x2_re = Load(from_re0 + k + h);
        V x2_im = Load(from_im0 + k + h);
        V x3_re = Load(from_re0 + k + h + quarter);
        V x3_im = Load(from_im0 + k + h + quarter);
        const V c_first = Load(cos_first + k);
        const V s_first = Load(sin_first + k);
        const V c_second = Load(cos_second + k);
        const V s_second = Load(sin_second + k);
        if (k == 0) {
          Pairs<true>(x0_re, x0_im, x2_re, x2_im, c_first, s_first, first_lane);
        } else {
          Pairs<false>(x0_re, x0_im, x2_re, x2_im, c_first, s_first, M{});
        }
        Pairs<false>(x1_re, x1_im, x3_re, x3_im, Load(cos_first + k + quarter), Load(sin_first + k + quarter), M{});
        if (k == 0) {
          Pairs<true>(x0_re, x0_im, x1_re, x1_im, c_second, s_second, first_lane);
          Pairs<true>(x2_re, x2_im, x3_re, x3_im, c_second, s_second, first_lane);
        } else {
          Pairs<false>(x0_re, x0_im, x1_re, x1_im, c_second, s_second, M{});
          Pairs<false>(x2_re, x2_im, x3_re, x3_im, c_second, s_second, M{});
        }
        Store(re0 + k, x0_re);
        Store(im0 + k, x0_im);
        Store(re0 + k + quarter, x1_re);
        Store(im0 + k + quarter, x1_im);
        Store(re0 + k + h, x2_re);
        Store(im0 + k + h, x2_im);
        Store(re0 + k + h + quarter, x3_re);
        Store(im0 + k + h + quarter, x3_im);
      }
    }
  }

  // The stages with groups narrower than a vector run together on blocks of two vectors,
  // A (points 0..Width-1 of the block) and B (the next Width): shuffles gather the upper and
  // the lower points of the stage's pairs into one vector each and put them back afterwards.
  // Lane j of the gathered vectors is step j % h of group j / h.
  static constexpr std::int64_t UpperPoint(int h, std::size_t lane) {
    return static_cast<std::int64_t>(lane / static_cast<std::size_t>(h) * 2 * static_cast<std::size_t>(h) +
                                     lane % static_cast<std::size_t>(h));
  }
  // Where point p of the block lies in (upper, lower) after the gather.
  static constexpr std::int64_t GatheredLane(int h, std::size_t point) {
    const std::size_t group = point / (2 * static_cast<std::size_t>(h));
    const std::size_t within = point % (2 * static_cast<std::size_t>(h));
    const std::size_t hh = static_cast<std::size_t>(h);
    return static_cast<std::int64_t>(within < hh ? group * hh + within : Width + group * hh + within - hh);
  }
  // Shuffles of two vectors with lane indexes worked out at compile time (0..Width-1 from the
  // first, Width..2 Width-1 from the second).
  template <int H, std::size_t... Lane>
  static V GatherUpper(V first, V second, std::index_sequence<Lane...>) {
    return __builtin_shufflevector(first, second, UpperPoint(H, Lane)...);
  }
  template <int H, std::size_t... Lane>
  static V GatherLower(V first, V second, std::index_sequence<Lane...>) {
    return __builtin_shufflevector(first, second, (UpperPoint(H, Lane) + H)...);
  }
  template <int H, std::size_t Offset, std::size_t... Lane>
  static V PutBack(V upper, V lower, std::index_sequence<Lane...>) {
    return __builtin_shufflevector(upper, lower, GatheredLane(H, Offset + Lane)...);
  }
  template <int H, std::size_t... Lane>
  static M PlainMask(std::index_sequence<Lane...>) {
    return M{(Lane % H == 0 ? std::int64_t{-1} : std::int64_t{0})...};
  }

  struct TBlock {
    V a_re, b_re, a_im, b_im;
  };

  template <int H>
  static void NarrowStage(TBlock& block, const V* c, const V* s) {
    const auto lanes = std::make_index_sequence<Width>();
    V u_re = GatherUpper<H>(block.a_re, block.b_re, lanes);
    V u_im = GatherUpper<H>(block.a_im, block.b_im, lanes);
    V l_re = GatherLower<H>(block.a_re, block.b_re, lanes);
    V l_im = GatherLower<H>(block.a_im, block.b_im, lanes);
    if constexpr (H == 1) {
      // The last stage has no twiddles at all.
      PlainPairs(u_re, u_im, l_re, l_im);
    } else {
      Pairs<true>(u_re, u_im, l_re, l_im, *c, *s, PlainMask<H>(lanes));
    }
    block.a_re = PutBack<H, 0>(u_re, l_re, lanes);
    block.b_re = PutBack<H, Width>(u_re, l_re, lanes);
    block.a_im = PutBack<H, 0>(u_im, l_im, lanes);
    block.b_im = PutBack<H, Width>(u_im, l_im, lanes);
    if constexpr (H > 1) NarrowStage<H / 2>(block, c + 1, s + 1);
  }

  static void NarrowStages(double* re, double* im, int n, const double* cosines, const double* sines) {
    // Twiddles of stages Width/2, Width/4, ..., 2, lane j holding step j % h.
    V c[Width > 2 ? Width : 1]{};
    V s[Width > 2 ? Width : 1]{};
    int stage = 0;
    for (int h = Width / 2; h > 1; h /= 2, ++stage) {
      for (int lane = 0; lane < Width; ++lane) {
        c[stage][lane] = cosines[n - 2 * h + lane % h];
        s[stage][lane] = sines[n - 2 * h + lane % h];
      }
    }
    for (int i = 0; i < n; i += 2 * Width) {
      TBlock block{Load(re + i), Load(re + i + Width), Load(im + i), Load(im + i + Width)};
      NarrowStage<Width / 2>(block, c, s);
      Store(re + i, block.a_re);
      Store(re + i + Width, block.b_re);
      Store(im + i, block.a_im);
      Store(im + i + Width, block.b_im);
    }
  }

  // Transposes Width vectors of Width points in place: round D swaps the D x D blocks off the
  // diagonal at every scale.
  template <int D, std::size_t... Lane>
  static V SwapFirst(V top, V bottom, std::index_sequence<Lane...>) {
    return __builtin_shufflevector(top, bottom, static_cast<int>((Lane & D) != 0 ? Width + Lane - D : Lane)...);
  }
  template <int D, std::size_t... Lane>
  static V SwapSecond(V top, V bottom, std::index_sequence<Lane...>) {
    return __builtin_shufflevector(top, bottom, static_cast<int>((Lane & D) != 0 ? Width + Lane : Lane + D)...);
  }
  template <int D>
  static void Transpose(V* rows) {
    const auto lanes = std::make_index_sequence<Width>();
#pragma GCC unroll 8
    for (int i = 0; i < Width; ++i) {
      if ((i & D) != 0) continue;
      const V top = rows[i];
      const V bottom = rows[i + D];
      rows[i] = SwapFirst<D>(top, bottom, lanes);
      rows[i + D] = SwapSecond<D>(top, bottom, lanes);
    }
    if constexpr (D > 1) Transpose<D / 2>(rows);
  }

  // The stages with groups narrower than a vector, on tiles of Width x Width points: a tile's
  // Width runs of Width points are transposed, so that vector c holds point c of every run and
  // the pairs of a stage are whole vectors, with one twiddle each. The tile stays transposed:
  // the transform's output order says where each point went.
  static void NarrowStagesOnTiles(double* re, double* im, int n, const double* cosines, const double* sines) {
    // Twiddles of step k of stage h at index h + k, in every lane.
    V cos_steps[Width];
    V sin_steps[Width];
    for (int h = Width / 2; h > 1; h /= 2) {
      for (int k = 1; k < h; ++k) {
        cos_steps[h + k] = V{} + cosines[n - 2 * h + k];
        sin_steps[h + k] = V{} + sines[n - 2 * h + k];
      }
    }
    for (int base = 0; base < n; base += Width * Width) {
      V x_re[Width];
      V x_im[Width];
#pragma GCC unroll 8
      for (int c = 0; c < Width; ++c) {
        x_re[c] = Load(re + base + c * Width);
        x_im[c] = Load(im + base + c * Width);
      }
      Transpose<Width / 2>(x_re);
      Transpose<Width / 2>(x_im);
#pragma GCC unroll 4
      for (int h = Width / 2; h >= 1; h /= 2) {
#pragma GCC unroll 8
        for (int c = 0; c < Width; ++c) {
          if ((c & h) != 0) continue;
          const int k = c & (h - 1);
          if (k == 0) {
            PlainPairs(x_re[c], x_im[c], x_re[c + h], x_im[c + h]);
          } else {
            Pairs<false>(x_re[c], x_im[c], x_re[c + h], x_im[c + h], cos_steps[h + k], sin_steps[h + k], M{});
          }
        }
      }
#pragma GCC unroll 8
      for (int c = 0; c < Width; ++c) {
        Store(re + base + c * Width, x_re[c]);
        Store(im + base + c * Width, x_im[c]);
      }
    }
  }

  // Stage h keeps its twiddles at offset N - 2h of the stage tables.
  // The first sweep reads From and writes Re and Im (From may be Re and Im themselves); every
  // later one works in place. A transform of 2 x Width points or more starts with a wide stage.
  static void Transform(const double* from_re, const double* from_im, double* re, double* im, std::int32_t order,
                        const double* cosines, const double* sines) {
    const int n = 1 << order;
    int h = n / 2;
    // An odd number of wide stages starts with one alone; the rest go in pairs.
    if ((std::countr_zero(static_cast<unsigned>(h)) - std::countr_zero(static_cast<unsigned>(Width)) + 1) % 2 != 0) {
      WideStage(from_re, from_im, re, im, n, h, cosines + (n - 2 * h), sines + (n - 2 * h));
      h /= 2;
      from_re = re;
      from_im = im;
    }
    for (; h >= 2 * Width; h /= 4) {
      WideStagePair(from_re, from_im, re, im, n, h, cosines, sines);
      from_re = re;
      from_im = im;
    }
    if (n >= Width * Width) {
      NarrowStagesOnTiles(re, im, n, cosines, sines);
    } else {
      NarrowStages(re, im, n, cosines, sines);
    }
  }
};

// The sample of one point of the inverse transform: the magnitude with the sign of the real
// part, or the real part itself when there is no imaginary part; -32767, not -32768, since the
// scale is symmetric about zero.
std::int16_t PointSample(double r, double m) {
  double value = r;
  if (m != 0.0) {
    value = std::sqrt(r * r + m * m);
    if (r < 0.0) value = -value;
  }
  return static_cast<std::int16_t>(sf6::RoundClamped(value, -32767, 32767));
}

// Square roots of every lane in one instruction. Each overload is compiled for the instruction
// set its width needs and is only inlined into the build made for that set.
#if defined(__x86_64__)
inline void SquareRoots(TVectors<2>::V& values) { values = _mm_sqrt_pd(values); }
__attribute__((target("avx2"))) inline void SquareRoots(TVectors<4>::V& values) { values = _mm256_sqrt_pd(values); }
// The masked form with every lane set: the plain one reads an undefined vector that GCC warns of.
__attribute__((target("avx512f"))) inline void SquareRoots(TVectors<8>::V& values) {
  values = _mm512_mask_sqrt_pd(values, 0xff, values);
}
#else
template <typename Vector>
void SquareRoots(Vector& values) {
  for (std::size_t lane = 0; lane < sizeof values / sizeof values[0]; ++lane) values[lane] = std::sqrt(values[lane]);
}
#endif

// PointSample on Width points at a time, in two ways.
//
// Bounded, without a root: where m != 0, PointSample rounds v = sqrt(r r + m m) as worked out in
// doubles. Each of those four operations is off by at most u = 2^-53 of its result, so v lies
// within [|r| (1 - 4u), (|r| + |m|) (1 + 8u)]; the factors leave room for the roundings of the
// bounds themselves, and an underflow in r r or m m moves v by far less than a rounding step.
// With m = 0 PointSample rounds r itself, which lies within the same bounds. Rounding is
// monotone, so when both ends round to the same integer v does too, and the sign and the pins
// are symmetric about zero. The inverse transform of a spectrum that is conjugate-symmetric
// but for its bin 0 leaves m at the level of rounding noise plus bin 0's imaginary part, so
// the ends agree for every point of a frame whose bin 0 is removed or has a real phase; the
// others go the exact way.
//
// Exact, lane by lane the same operations as PointSample: the root, the sign, the choice of
// the real part, RoundClamped's 1.5 x 2^52 rounding and its pins. A frame with a value outside
// that rounding's range (none that decoding meets) goes point by point instead: Convert
// returns false.
//
// The checks are kept as doubles rather than masks, which some instruction sets would take
// lane by lane.
template <int Width>
struct TSampleConversion {
  using V = typename TVectors<Width>::V;
  using M = typename TVectors<Width>::M;
  using I = typename TVectors<Width>::I;
  using S = typename TVectors<Width>::S;

  static void Store(std::int16_t* to, V whole) {
    const S narrow = __builtin_convertvector(__builtin_convertvector(whole, I), S);
    __builtin_memcpy(to, &narrow, sizeof narrow);
  }

  static bool Bounded(const double* re, const double* im, std::int32_t n, std::int16_t* samples) {
    const M magnitude_bits = M{} + std::numeric_limits<std::int64_t>::max();
    const V zero{};
    const V shift = zero + 0x1.8p52;
    const V full = zero + 32767.0;
    // The sum of the gaps between the rounded ends (a NaN or an infinity stays in it), and the
    // largest upper end, which must lie below 2^31 for the rounding to hold.
    V gaps{};
    V top{};
    for (std::int32_t j = 0; j < n; j += Width) {
      V r;
      V m;
      __builtin_memcpy(&r, re + j, sizeof r);
      __builtin_memcpy(&m, im + j, sizeof m);
      const V a = std::bit_cast<V>(std::bit_cast<M>(r) & magnitude_bits);
      const V b = std::bit_cast<V>(std::bit_cast<M>(m) & magnitude_bits);
      const V low = (a * (1 - 0x1p-51) + shift) - shift;
      const V high_end = (a + b) * (1 + 0x1p-50);
      gaps += ((high_end + shift) - shift) - low;
      top = high_end > top ? high_end : top;
      // Pinned before the sign, as the pins are symmetric; a NaN lane takes full scale.
      const V pinned = low < full ? low : full;
      // r < 0 takes the sign, as in PointSample: a -0 stays positive.
      Store(samples + j, r < zero ? -pinned : pinned);
    }
    for (int lane = 0; lane < Width; ++lane) {
      if (!(gaps[lane] == 0.0 && top[lane] < 0x1p31)) return false;
    }
    return true;
  }

  static bool Exact(const double* re, const double* im, std::int32_t n, std::int16_t* samples) {
    const V zero{};
    const V shift = zero + 0x1.8p52;
    const V low = zero - 32767.0;
    const V high = zero + 32767.0;
    // The largest magnitude met, and a sum that a NaN or an infinity turns to NaN.
    V largest{};
    V not_finite{};
    for (std::int32_t j = 0; j < n; j += Width) {
      V r;
      V m;
      __builtin_memcpy(&r, re + j, sizeof r);
      __builtin_memcpy(&m, im + j, sizeof m);
      V root = r * r + m * m;
      SquareRoots(root);
      const V signed_root = r < zero ? -root : root;
      const V value = m != zero ? signed_root : r;
      const V magnitude = value < zero ? -value : value;
      largest = magnitude > largest ? magnitude : largest;
      not_finite += value * zero;
      const V rounded = (value + shift) - shift;
      // Pinned so that even a lane going the other way converts within range (a NaN to low).
      V pinned = rounded > low ? rounded : low;
      Store(samples + j, pinned < high ? pinned : high);
    }
    for (int lane = 0; lane < Width; ++lane) {
      if (!(largest[lane] < 0x1p31 && not_finite[lane] == 0.0)) return false;
    }
    return true;
  }

  static bool Convert(const double* re, const double* im, std::int32_t n, std::int16_t* samples) {
    // Where bin 0's phase is not real, its imaginary part lies on every point and the bounds
    // cannot settle them: such a frame goes the exact way at once.
    if (!(std::fabs(im[0]) < 0x1p-20)) return Exact(re, im, n, samples);
    return Bounded(re, im, n, samples) || Exact(re, im, n, samples);
  }
};

// The smallest transform, 2^MinOrder points, holds two blocks of the widest vectors.
static_assert((1 << TFFTObject::kMinOrder) >= 2 * 8);

// The bins among the first Count that are not removed, in order, into Coded (numbered from
// First); returns how many.
// A removed bin has level kRemovedLevel and phase pi / 2 exactly; neither is zero or NaN, so
// equality of the doubles is equality of the bits.
std::size_t ListCodedFrom(const double* levels, const double* phases, std::size_t count, std::uint32_t* coded,
                          std::size_t first) {
  const auto removed_level = std::bit_cast<std::uint64_t>(kRemovedLevel);
  const auto removed_phase = std::bit_cast<std::uint64_t>(std::numbers::pi / 2);
  std::size_t listed = 0;
  // Without a branch per bin: decoded frames mix the two kinds in no order a branch predictor
  // could learn.
  for (std::size_t bin = 0; bin < count; ++bin) {
    coded[listed] = static_cast<std::uint32_t>(first + bin);
    listed += static_cast<std::size_t>((std::bit_cast<std::uint64_t>(levels[bin]) ^ removed_level) |
                                       (std::bit_cast<std::uint64_t>(phases[bin]) ^ removed_phase)) != 0;
  }
  return listed;
}

std::size_t ListCodedBaseline(const double* levels, const double* phases, std::size_t count, std::uint32_t* coded) {
  return ListCodedFrom(levels, phases, count, coded, 0);
}

bool SamplesBaseline(const double* re, const double* im, std::int32_t n, std::int16_t* samples) {
  return TSampleConversion<2>::Convert(re, im, n, samples);
}
void ForwardBaseline(const double* from_re, const double* from_im, double* re, double* im, std::int32_t order,
                     const double* cosines, const double* sines) {
  TButterflies<2, false>::Transform(from_re, from_im, re, im, order, cosines, sines);
}
void InverseBaseline(const double* from_re, const double* from_im, double* re, double* im, std::int32_t order,
                     const double* cosines, const double* sines) {
  TButterflies<2, true>::Transform(from_re, from_im, re, im, order, cosines, sines);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define RUSQOR_FFT_WIDE_KERNELS 1
// The same template built for wider vectors; flatten inlines it here, so that its code is
// compiled for the wider instructions and only runs where the processor has them.
__attribute__((target("avx2"), flatten)) void ForwardAvx2(const double* from_re, const double* from_im, double* re,
                                                          double* im, std::int32_t order, const double* cosines,
                                                          const double* sines) {
  TButterflies<4, false>::Transform(from_re, from_im, re, im, order, cosines, sines);
}
__attribute__((target("avx2"), flatten)) void InverseAvx2(const double* from_re, const double* from_im, double* re,
                                                          double* im, std::int32_t order, const double* cosines,
                                                          const double* sines) {
  TButterflies<4, true>::Transform(from_re, from_im, re, im, order, cosines, sines);
}
__attribute__((target("avx2"), flatten)) bool SamplesAvx2(const double* re, const double* im, std::int32_t n,
                                                          std::int16_t* samples) {
  return TSampleConversion<4>::Convert(re, im, n, samples);
}
__attribute__((target("avx512f"), flatten)) bool SamplesAvx512(const double* re, const double* im, std::int32_t n,
                                                               std::int16_t* samples) {
  return TSampleConversion<8>::Convert(re, im, n, samples);
}
__attribute__((target("avx512f"), flatten)) void ForwardAvx512(const double* from_re, const double* from_im, double* re,
                                                               double* im, std::int32_t order, const double* cosines,
                                                               const double* sines) {
  TButterflies<8, false>::Transform(from_re, from_im, re, im, order, cosines, sines);
}
__attribute__((target("avx512f"), flatten)) void InverseAvx512(const double* from_re, const double* from_im, double* re,
                                                               double* im, std::int32_t order, const double* cosines,
                                                               const double* sines) {
  TButterflies<8, true>::Transform(from_re, from_im, re, im, order, cosines, sines);
}
#endif

#if defined(RUSQOR_FFT_WIDE_KERNELS)
// Sixteen bins at a time: the compares give a mask of the coded ones, and their indexes are
// stored packed.
__attribute__((target("avx512f,popcnt"))) std::size_t ListCodedAvx512(const double* levels, const double* phases,
                                                                      std::size_t count, std::uint32_t* coded) {
  const __m512d removed_level = _mm512_set1_pd(kRemovedLevel);
  const __m512d removed_phase = _mm512_set1_pd(std::numbers::pi / 2);
  const __m512i sixteen = _mm512_set1_epi32(16);
  __m512i indexes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  std::size_t listed = 0;
  std::size_t bin = 0;
  for (; bin + 16 <= count; bin += 16) {
    const __mmask8 front = _mm512_cmp_pd_mask(_mm512_loadu_pd(levels + bin), removed_level, _CMP_EQ_OQ) &
                           _mm512_cmp_pd_mask(_mm512_loadu_pd(phases + bin), removed_phase, _CMP_EQ_OQ);
    const __mmask8 back = _mm512_cmp_pd_mask(_mm512_loadu_pd(levels + bin + 8), removed_level, _CMP_EQ_OQ) &
                          _mm512_cmp_pd_mask(_mm512_loadu_pd(phases + bin + 8), removed_phase, _CMP_EQ_OQ);
    const auto removed = static_cast<unsigned>(front) | static_cast<unsigned>(back) << 8;
    const auto wanted = static_cast<__mmask16>(~removed & 0xffffu);
    _mm512_mask_compressstoreu_epi32(coded + listed, wanted, indexes);
    listed += static_cast<std::size_t>(_mm_popcnt_u32(wanted));
    indexes = _mm512_add_epi32(indexes, sixteen);
  }
  return listed + ListCodedFrom(levels + bin, phases + bin, count - bin, coded + listed, bin);
}
#endif

std::vector<TTransformKernel> RunnableKernels() {
  std::vector<TTransformKernel> kernels;
#if defined(RUSQOR_FFT_WIDE_KERNELS)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt")) {
    kernels.push_back({"avx512", 8, ForwardAvx512, InverseAvx512, SamplesAvx512, ListCodedAvx512});
  }
  if (__builtin_cpu_supports("avx2")) {
    kernels.push_back({"avx2", 4, ForwardAvx2, InverseAvx2, SamplesAvx2, ListCodedBaseline});
  }
#endif
  kernels.push_back({"baseline", 2, ForwardBaseline, InverseBaseline, SamplesBaseline, ListCodedBaseline});
  return kernels;
}

}  // namespace

std::span<const TTransformKernel> TransformKernels() {
  static const std::vector<TTransformKernel> kKernels = RunnableKernels();
  return kKernels;
}

std::int32_t TransformOrder(std::int32_t count) {
  if (count < 1) return 0;
  return sf6::RoundLog2(static_cast<double>(count));
}

TFFTObject::TFFTObject(std::int32_t order)
    : order_(std::clamp(order, kMinOrder, kMaxOrder)),
      n_(std::int32_t{1} << order_),
      half_(n_ / 2),
      kernel_(&TransformKernels().front()) {
  BuildSineTable();
  BuildStageTwiddles();
  BuildBitReverse();
  BuildOutputOrder();
  AllocBuffers();
}

void TFFTObject::BuildSineTable() {
  sin_table_.resize(static_cast<std::size_t>(n_));
  for (std::int32_t i = 0; i < n_; ++i) {
    sin_table_[static_cast<std::size_t>(i)] = std::sin(kTwoPi * static_cast<double>(i) / static_cast<double>(n_));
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
  point_samples_.assign(static_cast<std::size_t>(n_), 0);
}

void TFFTObject::Forward() {
  kernel_->Forward(re_.data(), im_.data(), re_.data(), im_.data(), order_, stage_cos_.data(), stage_sin_.data());
}

void TFFTObject::Inverse() {
  kernel_->Inverse(re_.data(), im_.data(), re_.data(), im_.data(), order_, stage_cos_.data(), stage_sin_.data());
}

void TFFTObject::UseKernel(const TTransformKernel& kernel) {
  kernel_ = &kernel;
  BuildOutputOrder();
}

void TFFTObject::BuildOutputOrder() {
  // Bit-reversed, and within each tile the kernel's runs of Tile points transposed.
  const std::int32_t tile = kernel_->Tile;
  output_order_.assign(bit_rev_.begin(), bit_rev_.end());
  if (n_ < tile * tile) return;
  for (std::uint16_t& position : output_order_) {
    const std::int32_t within = position % (tile * tile);
    const std::int32_t run = within / tile;
    const std::int32_t point = within % tile;
    position = static_cast<std::uint16_t>(position - within + point * tile + run);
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
    const double re = re_[output_order_[i]];
    const double im = im_[output_order_[i]];
    if (i < levels.size()) levels[i] = vwUTILS::AmplitudeToLevel(std::sqrt(re * re + im * im), vwUTILS::kFullScale);
    if (i >= phases.size()) continue;
    double phase;
    if (re != 0.0) {
      phase = std::atan(im / re);
      if (re > 0.0 && im < 0.0) phase += kTwoPi;
      if (re < 0.0) phase += std::numbers::pi;
      // An angle a hair below zero lands on 2 pi itself once 2 pi is added; the coder's
      // phase field only holds angles below 2 pi, and 2 pi is the angle 0.
      if (phase >= kTwoPi) phase = 0.0;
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
  const std::size_t n = sample_buf_.size();
  std::int16_t* const points = point_samples_.data();
  if (!kernel_->Samples(re_.data(), im_.data(), n_, points)) {
    for (std::size_t j = 0; j < n; ++j) points[j] = PointSample(re_[j], im_[j]);
  }
  const std::uint16_t* const order = output_order_.data();
  std::int16_t* const out = sample_buf_.data();
  for (std::size_t i = 0; i < n; ++i) out[i] = points[order[i]];
}

void TFFTObject::BuildRemovedSpectrum() {
  // What the loop over the bins gives a removed bin, so the same bits.
  const double amplitude = Amplitude(kRemovedLevel);
  const TRotation& rotation = Rotation(std::numbers::pi / 2);
  removed_re_ = amplitude * rotation.Cos;
  removed_im_ = amplitude * rotation.Sin;
  const std::size_t bins = static_cast<std::size_t>(half_);
  const std::size_t n = static_cast<std::size_t>(n_);
  spectrum_re_.assign(n, removed_re_);
  spectrum_im_.assign(n, removed_im_);
  spectrum_re_[bins] = 0.0;
  spectrum_im_[bins] = 0.0;
  for (std::size_t i = 1; i < bins; ++i) spectrum_im_[n - i] = -removed_im_;
  coded_bins_.assign(bins, 0);
}

void TFFTObject::Synthesize(std::int16_t* out, std::int32_t count, std::span<const double> levels,
                            std::span<const double> phases) {
  if (count <= 0 || out == nullptr) return;
  const std::size_t bins = static_cast<std::size_t>(half_);
  const std::size_t n = static_cast<std::size_t>(n_);
  // Most bins of a decoded frame are removed ones, and every removed bin is the same point: the
  // spectrum is kept as all removed bins between frames, and only the others are written into it
  // and afterwards put back. The inverse transform reads it and writes Re and Im.
  if (spectrum_re_.empty()) BuildRemovedSpectrum();
  double* const spectrum_re = spectrum_re_.data();
  double* const spectrum_im = spectrum_im_.data();
  const auto removed_level = std::bit_cast<std::uint64_t>(kRemovedLevel);
  const auto removed_phase = std::bit_cast<std::uint64_t>(std::numbers::pi / 2);
  const std::size_t given = std::min(std::max(levels.size(), phases.size()), bins);
  // The bins that are not removed are listed first. Decoded frames give both arrays whole; the
  // bins both hold need no bounds checks.
  std::uint32_t* const coded_bins = coded_bins_.data();
  std::size_t bin = std::min({levels.size(), phases.size(), bins});
  std::size_t coded = kernel_->ListCoded(levels.data(), phases.data(), bin, coded_bins);
  for (; bin < given; ++bin) {
    const double level = bin < levels.size() ? levels[bin] : kRemovedLevel;
    const double phase = bin < phases.size() ? phases[bin] : std::numbers::pi / 2;
    coded_bins[coded] = static_cast<std::uint32_t>(bin);
    coded += static_cast<std::size_t>(std::bit_cast<std::uint64_t>(level) != removed_level) |
             static_cast<std::size_t>(std::bit_cast<std::uint64_t>(phase) != removed_phase);
  }
  for (std::size_t k = 0; k < coded; ++k) {
    const std::size_t i = coded_bins[k];
    const double amplitude = Amplitude(i < levels.size() ? levels[i] : kRemovedLevel);
    const TRotation& rotation = Rotation(i < phases.size() ? phases[i] : std::numbers::pi / 2);
    spectrum_re[i] = amplitude * rotation.Cos;
    spectrum_im[i] = amplitude * rotation.Sin;
    if (i > 0) {
      spectrum_re[n - i] = spectrum_re[i];
      spectrum_im[n - i] = -spectrum_im[i];
    }
  }
  kernel_->Inverse(spectrum_re, spectrum_im, re_.data(), im_.data(), order_, stage_cos_.data(), stage_sin_.data());
  for (std::size_t k = 0; k < coded; ++k) {
    const std::size_t i = coded_bins[k];
    spectrum_re[i] = removed_re_;
    spectrum_im[i] = removed_im_;
    if (i > 0) {
      spectrum_re[n - i] = removed_re_;
      spectrum_im[n - i] = -removed_im_;
    }
  }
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
  if (amplitudes_.empty()) amplitudes_.resize(kCacheSize);
  TAmplitude& slot = amplitudes_[CacheSlot(bits, kCacheSize)];
  if (!slot.Used || slot.Level != bits) {
    slot.Level = bits;
    slot.Amplitude = vwUTILS::LevelToAmplitude(vwUTILS::kFullScale, level);
    slot.Used = true;
  }
  return slot.Amplitude;
}

const TFFTObject::TRotation& TFFTObject::Rotation(double phase) {
  const auto bits = std::bit_cast<std::uint64_t>(phase);
  if (rotations_.empty()) rotations_.resize(kCacheSize);
  TRotation& slot = rotations_[CacheSlot(bits, kCacheSize)];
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
