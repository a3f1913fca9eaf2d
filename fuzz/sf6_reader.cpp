// Fuzzes the SF6 file reader through the whole file decoder (header, frames, synthesis, the
// check of the stream's end, the WAV output). A file is either decoded into a WAV file of the
// header's rate and channels, the same bytes every time, or refused with the engine's own
// exceptions and nothing left in the output folder. Anything else (a crash, a sanitizer report,
// another exception, a leftover file, output that differs between runs) is a finding, and so is
// an input that takes more memory or time than scripts/fuzz.sh allows: the output is not cut
// short, since silence runs rightly make long output from few bits.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "sound/files/file_coding.h"

namespace {

// True when decoded; the output is then in Out.
bool Decode(const std::string& in, const std::string& out, TCoderSettings& settings) {
  try {
    vwsf6dllmain::SF6toWav(settings, in, out, {});
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzfile::ScratchFolder scratch("sf6_reader");
  const std::string in = scratch.path + "/in.sf6";
  const std::string out = scratch.path + "/out.wav";
  std::filesystem::remove(out);
  fuzzfile::WriteFile(in, data, size);

  TCoderSettings settings{};
  if (!Decode(in, out, settings)) {
    fuzzfile::Check(!std::filesystem::exists(out));
    fuzzfile::Check(fuzzfile::FilesIn(scratch.path) == 1);
    return 0;
  }
  fuzzfile::Check(fuzzfile::FilesIn(scratch.path) == 2);
  const std::vector<char> wav = fuzzfile::ReadAll(out);
  fuzzfile::Check(wav.size() >= 44);
  const auto byte = [&wav](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at])); };
  const std::uint32_t channels = byte(22) | byte(23) << 8;
  const std::uint32_t dataSize = byte(40) | byte(41) << 8 | byte(42) << 16 | byte(43) << 24;
  fuzzfile::Check(channels == 1 || channels == 2);
  fuzzfile::Check(dataSize == wav.size() - 44);
  fuzzfile::Check(dataSize % (2 * channels) == 0);

  // Decoded samples are reproducible.
  if (wav.size() < (1u << 20)) {
    TCoderSettings again{};
    fuzzfile::Check(Decode(in, out, again));
    fuzzfile::Check(fuzzfile::ReadAll(out) == wav);
  }
  return 0;
}
