#pragma once
// RoundHalfEven, RoundToInt32, RoundToInt64, RoundClamped, RoundLog2, IsPowerOfTwo: the engine's
// rounding rules. Stream fields (the overlap, silence runs, phase codes, transform orders) depend
// on them bit for bit, so every unit rounds through here.
#include <cfenv>
#include <cmath>
#include <cstdint>

namespace sf6 {

// Nearest integer, halves to the even neighbour (the default rounding mode).
inline double RoundHalfEven(double value) { return std::nearbyint(value); }
inline long double RoundHalfEven(long double value) { return std::nearbyintl(value); }

inline std::int64_t RoundToInt64(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }
inline std::int32_t RoundToInt32(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

// Nearest integer (halves to even), pinned into [low, high]. Sample and length fields are
// clamped before the conversion, so no out-of-range value reaches an integer cast; a NaN,
// which has no nearest integer, gives 0 (pinned into the range).
inline std::int32_t RoundClamped(double value, std::int32_t low, std::int32_t high) {
  // Every synthesised sample comes through here, and nearbyint is a library call on baseline
  // x86-64. Below 2^31 in magnitude, adding 1.5 x 2^52 leaves no fraction bits in the sum, so the
  // addition itself rounds to the nearest integer, halves to even, exactly as nearbyint does.
  if (value > -0x1p31 && value < 0x1p31) {
    constexpr double kShift = 0x1.8p52;
    const double rounded = (value + kShift) - kShift;
    if (rounded <= static_cast<double>(low)) return low;
    if (rounded >= static_cast<double>(high)) return high;
    return static_cast<std::int32_t>(rounded);
  }
  if (std::isnan(value)) value = 0.0;
  const double rounded = std::nearbyint(value);
  if (rounded <= static_cast<double>(low)) return low;
  if (rounded >= static_cast<double>(high)) return high;
  return static_cast<std::int32_t>(rounded);
}

// Frame sizes and bin counts of the format are powers of two.
inline bool IsPowerOfTwo(std::int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// Round(Log2(x)) for x > 0: the transform order of a frame size, the channel-bit width.
inline std::int32_t RoundLog2(double value) { return RoundToInt32(std::log2(value)); }

}  // namespace sf6
