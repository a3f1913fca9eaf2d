#pragma once
// The engine's rounding rules. Stream fields (the overlap, silence runs, phase codes,
// transform orders) depend on them bit for bit, so every unit rounds through here.
#include <cfenv>
#include <cmath>
#include <cstdint>

namespace sf6 {

// Nearest integer, halves to the even neighbour (the default rounding mode).
inline double RoundHalfEven(double value) { return std::nearbyint(value); }
inline long double RoundHalfEven(long double value) { return std::nearbyintl(value); }

inline std::int64_t RoundToInt64(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }
inline std::int32_t RoundToInt32(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

// Truncation toward zero.
inline std::int64_t TruncToInt64(double value) { return static_cast<std::int64_t>(std::trunc(value)); }

// Round(Log2(x)) for x > 0: the transform order of a frame size, the channel-bit width.
inline std::int32_t RoundLog2(double value) { return RoundToInt32(std::log2(value)); }

}  // namespace sf6
