// Writes the crafted SF6 files of the broken-file corpus with the engine's own stream writer,
// which writes any frames it is given as long as the header is one the format allows:
//
//   silent_channel1.sf6  two channels, but every block is channel 0's: long silence runs, so
//                        that a few kilobytes stand for millions of samples of one channel.
//   grid15_budget.sf6    the finest level grid (2^15 steps, 2048-sample frames) and a phase
//                        budget of one, with two cells per frame far apart: a decoder that
//                        cleared its whole level map per frame spent seconds on 16 KB.
//
// The files are committed; after a change, build and run this from the source tree:
//   g++ -std=c++20 -I. tests/data/broken/make_sf6.cpp build/rel/sound/libsound.a \
//       build/rel/platform/libplatform.a -o /tmp/make_sf6 && /tmp/make_sf6 tests/data/broken
#include <numbers>
#include <string>

#include "sound/codec/sf6_codec.h"
#include "sound/codec/bit_transport.h"

namespace {

TCoderSettings Settings(std::int32_t gridOrder, std::int32_t maxPhases, std::int32_t levelRange) {
  TCoderSettings settings{};
  settings.FrameSize = 2048;
  settings.Overlap = 0;
  settings.GridOrder = gridOrder;
  settings.PhaseBits = 1;
  settings.MaxPhases = maxPhases;
  settings.LevelRange = levelRange;
  return settings;
}

void SilentChannel1(const std::string& path) {
  const TCoderSettings settings = Settings(5, 20, 60);
  const TChannelConfig config{2, 8000, 0};
  TFileTransiver file(TTransiverMode::Writer, path);
  {
    TSF6Codec writer(settings, config, 1023, nullptr, file);
    TCodecFrame silence;
    silence.Kind = FrameSilence;
    silence.Count = 2048;
    // 32 frames make one block of 65536 samples in two runs, about 48 bits.
    for (int i = 0; i < 32 * 1250; ++i) writer.PutFrame(0, silence);
    writer.Finish();
  }
  file.Close();
}

void Grid15Budget(const std::string& path) {
  const TCoderSettings settings = Settings(15, 1, 255);
  const TChannelConfig config{1, 8000, 0};
  TFileTransiver file(TTransiverMode::Writer, path);
  {
    TSF6Codec writer(settings, config, 1023, nullptr, file);
    TCodecFrame frame;
    frame.Kind = FrameSpectral;
    frame.Count = 16;
    frame.NBins = 1023;
    frame.Levels.assign(1024, kRemovedLevel);
    frame.Phases.assign(1024, std::numbers::pi / 2);
    frame.Levels[3] = 0;       // the lowest step takes the one phase
    frame.Levels[1000] = 254;  // a cell on one of the last steps stays set after the phase pass
    for (int i = 0; i < 1400; ++i) writer.PutFrame(0, frame);
    writer.Finish();
  }
  file.Close();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  SilentChannel1(folder + "/silent_channel1.sf6");
  Grid15Budget(folder + "/grid15_budget.sf6");
  return 0;
}
