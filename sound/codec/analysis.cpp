// TAnalizator: the samples of a frame turned into the levels and phases of its bins.
#include "sound/codec/analysis.h"

#include <utility>

TAnalizator::TAnalizator(const TCoderSettings& settings, std::int32_t channels, std::int32_t rate, TFrameProc on_frame)
    : on_frame_(std::move(on_frame)), fft_(TransformOrder(settings.FrameSize)), channels_(channels) {
  (void)rate;
}

void TAnalizator::Analyse(std::int32_t channel, const std::int16_t* samples, TCodecFrame& frame) {
  if (frame.Kind == FrameSilence || frame.Kind > FrameNoBody) return;
  const auto bins = static_cast<std::size_t>(fft_.Half());
  // A frame that already has arrays of the right size is analysed into them as they are.
  if (frame.Levels.size() != bins) frame.Levels.resize(bins);
  if (frame.Phases.size() != bins) frame.Phases.resize(bins);
  frame.NBins = fft_.Half() - 1;
  fft_.Analyse(samples, frame.Count, frame.Levels, frame.Phases);
  if (on_frame_) on_frame_(channel, frame);
}
