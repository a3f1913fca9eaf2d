#pragma once
// LevelToAmplitude, AmplitudeToLevel, LevelToSample, IntAbs, PowerOfTwo: small helpers of the
// transform, the level/amplitude conversion in dB of attenuation below full scale, and the
// integer helpers that go with them.
#include <cstdint>

namespace vwUTILS {

inline constexpr double kFullScale = 32767.0;
// 20 / ln 10 to six figures; stored levels were made with this factor, so it stays as it is.
inline constexpr double kDbFactor = 8.68589;
// The level a zero amplitude gets.
inline constexpr double kSilentLevel = 255.0;

// |X|; the one value without a positive counterpart (-2^31) is refused.
std::int32_t IntAbs(std::int32_t x);
// 1 shl N, the shift count taken modulo 32 as the 32-bit shift instruction does.
std::int32_t PowerOfTwo(std::int32_t n);
// A x e^(-Level / kDbFactor).
double LevelToAmplitude(double amplitude, double level);
// kSilentLevel for X = 0, else -ln(|X| / Ref) x kDbFactor.
double AmplitudeToLevel(double x, double ref);
// Round(32767 x e^(-N / kDbFactor)): the 16-bit amplitude of a whole number of dB (N >= 0).
std::int16_t LevelToSample(std::int32_t n);

}  // namespace vwUTILS
