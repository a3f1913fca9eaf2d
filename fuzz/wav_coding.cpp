// Fuzzes coding as a caller's sound reaches it: the first bytes of the input choose the coder
// settings (each within what the settings check accepts), the channels and the sample width;
// the rest is the data chunk of a PCM WAV file. Any such file must code to an SF6 file that
// decodes again to a WAV file of as many frames, with nothing else left in the folder. A
// refusal, a crash, a sanitizer report or a frame count that differs is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "sound/files/file_coding.h"

namespace {

void Put(std::vector<std::uint8_t>& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> WaveFile(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate,
                                   const std::uint8_t* data, std::uint32_t size) {
  const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
  std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
  Put(file, 36 + size, 4);
  for (const char c : std::string("WAVEfmt ")) file.push_back(static_cast<std::uint8_t>(c));
  Put(file, 16, 4);
  Put(file, 1, 2);
  Put(file, channels, 2);
  Put(file, rate, 4);
  Put(file, rate * align, 4);
  Put(file, align, 2);
  Put(file, bits, 2);
  for (const char c : std::string("data")) file.push_back(static_cast<std::uint8_t>(c));
  Put(file, size, 4);
  file.insert(file.end(), data, data + size);
  return file;
}

std::uint32_t Field(const std::vector<char>& wav, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(wav[at + static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzfile::ScratchFolder scratch("wav_coding");
  if (size < 6) return 0;
  TCoderSettings settings{};
  settings.FrameSize = 16 << (data[0] & 7);
  static constexpr double kOverlaps[8] = {0, 12.5, 25, 33.33, 50, 75, 87.5, 93.75};
  settings.Overlap = kOverlaps[data[0] >> 3 & 7];
  settings.GridOrder = data[1] & 15;
  settings.PhaseBits = 1 + (data[1] >> 4) % 15;
  settings.MaxPhases = data[2] & 1 ? 0 : data[2] >> 1;
  settings.LevelRange = 1 + data[3] % 255;
  settings.RelThreshold = static_cast<std::int8_t>(data[4]);
  settings.MaxComponents = data[5] & 63;
  settings.HighLimit = (data[5] >> 6) == 0 ? 0 : 1000 << (data[5] >> 6);
  const std::uint16_t channels = 1 + (data[2] >> 7 & 1);
  const std::uint16_t bits = (data[0] & 0x40) ? 8 : 16;
  const std::uint32_t rate = (data[0] & 0x80) ? 22050 : 8000;
  const auto pcm_size = static_cast<std::uint32_t>(size - 6);
  const std::vector<std::uint8_t> wav = WaveFile(channels, bits, rate, data + 6, pcm_size);

  const std::string in = scratch.path + "/in.wav";
  const std::string coded = scratch.path + "/coded.sf6";
  const std::string out = scratch.path + "/out.wav";
  std::filesystem::remove(coded);
  std::filesystem::remove(out);
  fuzzfile::WriteFile(in, wav.data(), wav.size());
  try {
    vwsf6dllmain::WavToSF6(settings, in, coded, {});
    TCoderSettings decoding{};
    vwsf6dllmain::SF6toWav(decoding, coded, out, {});
  } catch (const Exception& error) {
    std::fprintf(stderr, "refused: %s\n", error.what());
    std::abort();
  }
  fuzzfile::Check(fuzzfile::FilesIn(scratch.path) == 3);
  const std::vector<char> decoded = fuzzfile::ReadAll(out);
  fuzzfile::Check(decoded.size() >= 44);
  const std::uint32_t frames = pcm_size / (channels * bits / 8u);
  fuzzfile::Check(Field(decoded, 40) == frames * channels * 2u);
  fuzzfile::Check(Field(decoded, 40) + 44u == decoded.size());
  return 0;
}
