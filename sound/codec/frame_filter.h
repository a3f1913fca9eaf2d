#pragma once
// TFiltr: prunes a spectral frame before it is coded. Bins outside the band, bins too weak in
// absolute terms or against the frame's strongest bin, and the weakest bins beyond the
// component budget are removed (level 512, phase pi/2). Works in place on the frame.
#include <cstdint>
#include <vector>

#include "sound/codec/codec_frame.h"
#include "sound/codec/frame_stage.h"

class TFiltr {
 public:
  // Settings stay the caller's and must outlive the filter; all but HighLimit are read anew
  // for every frame, HighLimit once here.
  TFiltr(const TCoderSettings& settings, std::int32_t rate, std::int32_t channels, TFrameProc on_frame);

  // The four steps in order, then the next stage.
  void Process(std::int32_t channel, TCodecFrame& frame);

  // Bins 1..NBins whose frequency i x (Rate div Count) lies outside Low..High. A frame of no
  // samples (or longer than a second) has a bin spacing of 0 Hz and keeps every bin.
  void BandLimit(std::int32_t low, std::int32_t high, TCodecFrame& frame) const;
  // Bins 0..NBins above Threshold dB.
  static void AbsThreshold(std::int32_t threshold, TCodecFrame& frame);
  // Bins 0..NBins more than Threshold dB weaker than the strongest bin (or than 512 dB).
  static void RelThreshold(std::int32_t threshold, TCodecFrame& frame);
  // While more than Max of the bins 1..NBins lie at or below the settings' LevelRange, the
  // weakest remaining bin goes (the lower index first on equal levels). Bin 0 is exempt.
  void LimitCount(std::int32_t max, TCodecFrame& frame);

  std::int32_t Rate() const { return rate_; }
  std::int32_t Channels() const { return channels_; }
  std::int32_t LowLimit() const { return low_limit_; }
  std::int32_t HighLimit() const { return high_limit_; }

 private:
  const TCoderSettings* settings_;
  std::int32_t rate_;
  std::int32_t channels_;
  std::int32_t low_limit_ = 0;
  std::int32_t high_limit_;
  TFrameProc on_frame_;
  std::vector<std::int32_t> candidates_;  // reused by LimitCount
};
