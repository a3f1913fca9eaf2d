#pragma once
// TSF6Stat: what the stream coder wrote, summed per frame kind, the coder's own report of its
// rate.
#include <array>
#include <cstdint>

#include "sound/codec/codec_frame.h"

class TSF6Stat {
 public:
  explicit TSF6Stat(std::int32_t rate) : Rate(rate) {}

  void Clear();
  void AddFrame(const TCodecFrame& frame, std::int32_t bits);
  // Bins 1..NBins that were not removed.
  static std::int32_t CountActive(const TCodecFrame& frame);

  std::int32_t Rate;
  std::array<std::int64_t, 4> Samples{};  // per kind 0..3
  std::array<std::int64_t, 3> Frames{};   // kinds 1..3, index 0 is kind 1
  std::array<std::int64_t, 2> Active{};   // kinds 1 and 2
  std::array<std::int64_t, 4> Bits{};     // per kind 0..3
};
