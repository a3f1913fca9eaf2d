// TFiltr: pruning the bins of a spectral frame before it is coded.
#include "sound/codec/frame_filter.h"

#include <algorithm>
#include <numbers>
#include <utility>

namespace {

// The highest bin index the frame's arrays really hold: NBins, unless the arrays are shorter.
std::int32_t LastBin(const TCodecFrame& frame) {
  const std::size_t held = std::min(frame.Levels.size(), frame.Phases.size());
  return std::min<std::int64_t>(frame.NBins, static_cast<std::int64_t>(held) - 1);
}

void RemoveBin(TCodecFrame& frame, std::int32_t bin) {
  frame.Levels[static_cast<std::size_t>(bin)] = kRemovedLevel;
  frame.Phases[static_cast<std::size_t>(bin)] = std::numbers::pi / 2;
}

}  // namespace

TFiltr::TFiltr(const TCoderSettings& settings, std::int32_t rate, std::int32_t channels, TFrameProc on_frame)
    : settings_(&settings),
      rate_(rate),
      channels_(channels),
      high_limit_(settings.HighLimit),
      on_frame_(std::move(on_frame)) {}

void TFiltr::Process(std::int32_t channel, TCodecFrame& frame) {
  BandLimit(low_limit_, high_limit_, frame);
  AbsThreshold(settings_->LevelRange, frame);
  RelThreshold(settings_->RelThreshold, frame);
  LimitCount(settings_->MaxComponents, frame);
  if (on_frame_) on_frame_(channel, frame);
}

void TFiltr::BandLimit(std::int32_t low, std::int32_t high, TCodecFrame& frame) const {
  const std::int64_t spacing = frame.Count > 0 ? rate_ / frame.Count : 0;
  const std::int32_t last = LastBin(frame);
  for (std::int32_t i = 1; i <= last; ++i) {
    const std::int64_t frequency = i * spacing;
    if (frequency < low || frequency > high) RemoveBin(frame, i);
  }
}

void TFiltr::AbsThreshold(std::int32_t threshold, TCodecFrame& frame) {
  const std::int32_t last = LastBin(frame);
  for (std::int32_t i = 0; i <= last; ++i) {
    if (frame.Levels[static_cast<std::size_t>(i)] > threshold) RemoveBin(frame, i);
  }
}

void TFiltr::RelThreshold(std::int32_t threshold, TCodecFrame& frame) {
  const std::int32_t last = LastBin(frame);
  double strongest = kRemovedLevel;
  for (std::int32_t i = 0; i <= last; ++i) strongest = std::min(strongest, frame.Levels[static_cast<std::size_t>(i)]);
  const double limit = strongest + threshold;
  for (std::int32_t i = 0; i <= last; ++i) {
    if (frame.Levels[static_cast<std::size_t>(i)] > limit) RemoveBin(frame, i);
  }
}

// Removing the weakest bin and counting again until the count fits takes one scan per removed
// bin. The same bins go in one pass: removal never changes another bin, so the bins removed
// are the first ones in the order "weaker first, lower index first on equal levels", and how
// many of them go follows from how the count drops along that order.
void TFiltr::LimitCount(std::int32_t max, TCodecFrame& frame) {
  const std::int32_t last = LastBin(frame);
  const std::int32_t level_range = settings_->LevelRange;
  const std::vector<double>& levels = frame.Levels;
  auto level = [&levels](std::int32_t bin) { return levels[static_cast<std::size_t>(bin)]; };

  std::int64_t counted = 0;
  for (std::int32_t i = 1; i <= last; ++i) {
    if (level(i) <= level_range) ++counted;
  }
  if (counted <= max) return;

  if (kRemovedLevel <= level_range) {
    // A removed bin still counts, so the count never drops: every removable bin goes.
    for (std::int32_t i = 1; i <= last; ++i) {
      if (level(i) < kRemovedLevel) RemoveBin(frame, i);
    }
    return;
  }

  // Bins above the range are weaker than every counted bin, so they go first, and removing
  // them leaves the count as it is. Then the counted bins go, weakest first, one per unit of
  // excess.
  candidates_.clear();
  for (std::int32_t i = 1; i <= last; ++i) {
    const double value = level(i);
    if (value <= level_range) {
      candidates_.push_back(i);
    } else if (value < kRemovedLevel) {
      RemoveBin(frame, i);
    }
  }
  const std::int64_t excess = counted - max;
  auto remove_begin = candidates_.begin();
  auto remove_end = candidates_.end();
  if (excess < static_cast<std::int64_t>(candidates_.size())) {
    remove_end = candidates_.begin() + static_cast<std::ptrdiff_t>(excess);
    // Counted levels are never NaN, so this is a strict total order on the bins.
    std::nth_element(remove_begin, remove_end, candidates_.end(), [&level](std::int32_t a, std::int32_t b) {
      const double level_a = level(a);
      const double level_b = level(b);
      return level_a > level_b || (level_a == level_b && a < b);
    });
  }
  for (auto it = remove_begin; it != remove_end; ++it) RemoveBin(frame, *it);
}
