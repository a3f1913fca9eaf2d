// TSF6Stat: samples, frames, active bins and bits summed per frame kind.
#include "sound/codec/coder_statistics.h"

#include <algorithm>

// AddFrame sums each frame's samples and bits per kind, frames for kinds 1..3, and unremoved bins
// for spectral kinds; Clear zeroes every total.
void TSF6Stat::Clear() {
  Samples.fill(0);
  Frames.fill(0);
  Active.fill(0);
  Bits.fill(0);
}

void TSF6Stat::AddFrame(const TCodecFrame& frame, std::int32_t bits) {
  const std::uint8_t kind = frame.Kind;
  // Kinds above 3 have no slot in any of the arrays.
  if (kind > 3) return;
  Samples[kind] += frame.Count;
  Bits[kind] += bits;
  if (kind == 0) return;
  Frames[kind - 1] += 1;
  if (kind <= 2) Active[kind - 1] += CountActive(frame);
}

std::int32_t TSF6Stat::CountActive(const TCodecFrame& frame) {
  // Clamped to the size of Levels, so an NBins that is too large reads no further than the array.
  const std::int32_t last = std::min<std::int32_t>(frame.NBins, static_cast<std::int32_t>(frame.Levels.size()) - 1);
  std::int32_t active = 0;
  for (std::int32_t i = 1; i <= last; ++i) {
    if (frame.Levels[static_cast<std::size_t>(i)] < kRemovedLevel) ++active;
  }
  return active;
}
