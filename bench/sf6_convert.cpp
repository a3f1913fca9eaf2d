// The engine's own file conversions as a command, for timing SF6 beside the command-line tools
// of other codecs (bench/decode_vs_peers.sh):
//
//   bench_sf6_convert encode <in.wav> <out.sf6>   speech settings for 22050 Hz: 512-sample frames
//                                                 overlapping by 25 %, components up to 11025 Hz
//   bench_sf6_convert decode <in.sf6> <out.wav>
//
// A plain program rather than a Google Benchmark one: the script times the whole process, as it
// times the peers' decoders.
#include <cstdio>
#include <exception>
#include <string>

#include "sound/files/file_coding.h"

namespace {

TCoderSettings SpeechSettings() {
  TCoderSettings settings{};
  settings.FrameSize = 512;
  settings.Overlap = 25.0;
  settings.GridOrder = 5;
  settings.PhaseBits = 4;
  settings.MaxPhases = 20;
  settings.LevelRange = 60;
  settings.RelThreshold = 40;
  settings.MaxComponents = 30;
  settings.HighLimit = 11025;
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s encode <in.wav> <out.sf6> | decode <in.sf6> <out.wav>\n", argv[0]);
    return 2;
  }
  const std::string job = argv[1];
  try {
    if (job == "encode") {
      vwsf6dllmain::WavToSF6(SpeechSettings(), argv[2], argv[3], {});
    } else if (job == "decode") {
      TCoderSettings header{};
      vwsf6dllmain::SF6toWav(header, argv[2], argv[3], {});
    } else {
      std::fprintf(stderr, "%s: unknown job \"%s\"\n", argv[0], job.c_str());
      return 2;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
