#pragma once
// TAnalizator: turns a frame of 16-bit samples into the levels and phases of its bins and hands
// the frame on to the next stage of the coder.
#include <cstdint>

#include "sound/codec/codec_frame.h"
#include "sound/codec/frame_stage.h"
#include "sound/codec/transform.h"

class TAnalizator {
 public:
  // Only the frame size is read, once, for the transform order. Rate is not needed: a bin
  // stands for whatever frequency the frame's own Count gives it.
  TAnalizator(const TCoderSettings& settings, std::int32_t channels, std::int32_t rate, TFrameProc on_frame);

  // Frame.Count samples at Samples. Silence frames are not analysed and not passed on; other
  // frames get arrays of NBins + 1 values when they lack them.
  void Analyse(std::int32_t channel, const std::int16_t* samples, TCodecFrame& frame);
  // The highest bin index of every analysed frame.
  std::int32_t GetNBins() const { return fft_.Half() - 1; }
  std::int32_t Channels() const { return channels_; }

 private:
  TFrameProc on_frame_;
  TFFTObject fft_;
  std::int32_t channels_;
};
