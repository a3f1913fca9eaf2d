#pragma once
// TCoderSettings, TChannelConfig, TCodecFrame, TFrameKind: the records shared by every stage of
// the codec. They are the coder settings that also cross the exported C interface, the channel
// configuration, and the frame passed from analysis through filter and stream coder to
// synthesis.
#include <cstddef>
#include <cstdint>
#include <vector>

#pragma pack(push, 1)
// 40 bytes, little-endian, exactly as callers of the exported functions lay it out.
struct TCoderSettings {
  std::int32_t FrameSize;      // analysis frame length in samples (a power of two)
  double Overlap;              // overlap of consecutive frames in percent
  std::int32_t GridOrder;      // the level grid has 2^GridOrder steps
  std::int32_t PhaseBits;      // bits of each coded phase, bin 0 excepted
  std::int32_t MaxPhases;      // at most this many phases per frame
  std::int32_t LevelRange;     // range of the level grid in dB; also the filter's absolute threshold
  std::int32_t RelThreshold;   // the filter's relative threshold in dB
  std::int32_t MaxComponents;  // most bins the filter keeps per frame
  std::int32_t HighLimit;      // highest frequency in Hz the filter keeps
};
#pragma pack(pop)
static_assert(sizeof(TCoderSettings) == 40);
static_assert(offsetof(TCoderSettings, Overlap) == 4);
static_assert(offsetof(TCoderSettings, GridOrder) == 12);
static_assert(offsetof(TCoderSettings, HighLimit) == 36);

struct TChannelConfig {
  std::int32_t Channels;  // 1..255
  std::int32_t Rate;      // samples per second per channel, 1..65535
  std::int32_t Reserved;  // carried along, never read
};
static_assert(sizeof(TChannelConfig) == 12);

// A removed bin carries this level and the phase pi/2.
inline constexpr double kRemovedLevel = 512.0;

enum TFrameKind : std::uint8_t { FrameSilence = 0, FrameSpectral = 1, FrameSpectral2 = 2, FrameNoBody = 3 };

// Levels and Phases hold NBins + 1 values for spectral frames (kinds 1 and 2) and are
// empty for the others. The vectors own their storage, so a copy is a deep copy.
struct TCodecFrame {
  std::int32_t Count = 0;  // samples the frame stands for
  std::uint8_t Kind = FrameSilence;
  std::vector<double> Levels;  // dB of attenuation below full scale
  std::vector<double> Phases;  // radians, 0 <= phase < 2 pi
  std::int32_t NBins = 0;      // the highest bin index

  bool IsSpectral() const { return Kind == FrameSpectral || Kind == FrameSpectral2; }
};

// Dest gets the whole record; spectral frames get their own copies of both arrays.
void CopyCodecFrame(const TCodecFrame& source, TCodecFrame& dest);
// Releases the arrays of a spectral frame; other kinds are left alone.
void FreeCodecFrame(TCodecFrame& frame);
