// LevelToAmplitude, AmplitudeToLevel, LevelToSample, IntAbs, PowerOfTwo: the transform's level and
// integer helpers.
#include "sound/codec/levels.h"

#include <cmath>
#include <limits>

#include "platform/files/exception.h"
#include "sound/codec/rounding.h"

namespace vwUTILS {

std::int32_t IntAbs(std::int32_t x) {
  if (x == std::numeric_limits<std::int32_t>::min()) throw Exception("Integer overflow in IntAbs");
  return x < 0 ? -x : x;
}

std::int32_t PowerOfTwo(std::int32_t n) {
  return static_cast<std::int32_t>(std::uint32_t{1} << (static_cast<std::uint32_t>(n) & 31u));
}

double LevelToAmplitude(double amplitude, double level) { return amplitude * std::exp(-level / kDbFactor); }

double AmplitudeToLevel(double x, double ref) {
  if (x == 0.0) return kSilentLevel;
  return -std::log(std::fabs(x) / ref) * kDbFactor;
}

std::int16_t LevelToSample(std::int32_t n) {
  // A negative level is louder than full scale and has no 16-bit amplitude.
  if (n < 0) throw Exception("Level out of range in LevelToSample");
  return static_cast<std::int16_t>(sf6::RoundToInt32(kFullScale * std::exp(-static_cast<double>(n) / kDbFactor)));
}

}  // namespace vwUTILS
