// CoderSettingsFault, StoredOverlap: the checks of coder settings and channel configurations.
#include "sound/codec/coder_settings.h"

#include <cmath>

#include "sound/codec/rounding.h"
#include "sound/codec/sf6_codec.h"
#include "sound/codec/spectral_frame.h"

namespace {

constexpr std::int32_t kMaxOverlapHundredths = 9999;

}  // namespace

double StoredOverlap(double overlap) { return sf6::RoundHalfEven(overlap * 100) / 100; }

std::string CoderSettingsFault(const TCoderSettings& settings, const TChannelConfig* config, TSettingsUse use) {
  const auto text = [](auto value) { return std::to_string(value); };
  if (!sf6::IsPowerOfTwo(settings.FrameSize) || settings.FrameSize < 2 * kMinFrameBins ||
      settings.FrameSize > 2 * kMaxFrameBins) {
    return "the frame size " + text(settings.FrameSize) + " is not a power of two from " + text(2 * kMinFrameBins) +
           " to " + text(2 * kMaxFrameBins);
  }
  // The stream's overlap field holds at most 99.99 %; with 100 % or more the decoder's
  // cross-fade would reach in front of the previous frame.
  const double overlap = settings.Overlap;
  if (!std::isfinite(overlap) || overlap < 0 || overlap >= 100 ||
      sf6::RoundHalfEven(overlap * 100) > kMaxOverlapHundredths) {
    return "the overlap " + text(overlap) + " % is not from 0 to 99.99 %";
  }
  // Coding must move on: an overlap that swallows the whole frame would code the same samples
  // for ever. A decoder blends what it is given and needs no such rule.
  if (use == TSettingsUse::Coding && sf6::RoundHalfEven(static_cast<double>(settings.FrameSize) *
                                                        StoredOverlap(overlap) / 100) >= settings.FrameSize) {
    return "an overlap of " + text(overlap) + " % leaves frames of " + text(settings.FrameSize) +
           " samples no room to advance";
  }
  if (settings.GridOrder < 0 || settings.GridOrder > kMaxGridOrder) {
    return "the grid order " + text(settings.GridOrder) + " is outside 0.." + text(kMaxGridOrder);
  }
  if (settings.PhaseBits < 0 || settings.PhaseBits > kMaxPhaseBits) {
    return "the phase bits " + text(settings.PhaseBits) + " are outside 0.." + text(kMaxPhaseBits);
  }
  if (settings.MaxPhases < 0 || settings.MaxPhases > 65535)
    return "MaxPhases " + text(settings.MaxPhases) + " is outside 0..65535";
  if (settings.MaxPhases > 0 && settings.PhaseBits == 0) {
    return "phases are to be coded (MaxPhases " + text(settings.MaxPhases) + ") with no bits for them";
  }
  if (settings.LevelRange < 1 || settings.LevelRange > 255) {
    return "the level range " + text(settings.LevelRange) + " dB is outside 1..255";
  }
  if (settings.MaxComponents < 0) return "MaxComponents " + text(settings.MaxComponents) + " is negative";
  if (config == nullptr) return {};
  if (config->Channels < 1 || config->Channels > 255) return text(config->Channels) + " channels are not 1 to 255";
  // A block header carries the channel in Round(Log2(Channels)) bits.
  if (config->Channels - 1 >= (std::int32_t{1} << sf6::RoundLog2(config->Channels))) {
    return text(config->Channels) + " channels, which a block header cannot address";
  }
  if (config->Rate < 1 || config->Rate > 65535) return "the rate " + text(config->Rate) + " Hz is outside 1..65535";
  return {};
}
