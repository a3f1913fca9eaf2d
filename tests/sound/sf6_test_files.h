#pragma once
// TSound, TFileFrame: helpers for the conversion tests, with coder settings, WAV files made
// and read back in memory, recorded speech made with espeak-ng, and the frames of an SF6
// file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "reference_settings.h"
#include "sound/codec/bit_transport.h"
#include "sound/codec/sf6_codec.h"
#include "sound/wav_test_files.h"

namespace sf6test {

// Fields of the packed records are read by value: a reference would be misaligned.
template <typename T>
T Value(T field) {
  return field;
}

using wavtest::Bytes;

// The reference settings of an 8000 Hz speech coder.
inline TCoderSettings ReferenceSettings() { return testutil::ReferenceCoderSettings<TCoderSettings>(); }

// Every bin kept at the finest grid and phase steps: as close to the input as the format goes.
inline TCoderSettings TransparentSettings(std::int32_t frameSize, std::int32_t rate) {
  TCoderSettings settings{};
  settings.FrameSize = frameSize;
  settings.Overlap = 25.0;
  settings.GridOrder = 15;
  settings.PhaseBits = 15;
  settings.MaxPhases = frameSize / 2;
  settings.LevelRange = 255;
  settings.RelThreshold = 512;
  settings.MaxComponents = frameSize / 2;
  settings.HighLimit = rate;
  return settings;
}

// Interleaved 16-bit samples with their layout.
struct TSound {
  std::int32_t Rate = 0;
  std::int32_t Channels = 0;
  std::vector<std::int16_t> Samples;

  std::int64_t Frames() const { return Channels > 0 ? static_cast<std::int64_t>(Samples.size()) / Channels : 0; }
};

inline void WriteWav(const std::string& path, const TSound& sound) {
  wavtest::WriteBytes(
      path, wavtest::PcmWav(static_cast<std::uint16_t>(sound.Channels), static_cast<std::uint32_t>(sound.Rate), 16,
                            wavtest::Samples16(sound.Samples)));
}

// A 16-bit PCM file with its chunks in the usual order, as this engine and sox write them.
inline TSound ReadWav(const std::string& path) {
  const Bytes bytes = wavtest::ReadBytes(path);
  TSound sound;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    const std::uint32_t size = wavtest::Get32(bytes, at + 4);
    if (id == "fmt ") {
      sound.Channels = bytes[at + 10] | bytes[at + 11] << 8;
      sound.Rate = static_cast<std::int32_t>(wavtest::Get32(bytes, at + 12));
    } else if (id == "data") {
      const std::size_t end = std::min<std::size_t>(bytes.size(), at + 8 + size);
      for (std::size_t i = at + 8; i + 1 < end; i += 2) sound.Samples.push_back(wavtest::GetSample(bytes, i));
      break;
    }
    at += 8 + size + (size & 1);
  }
  return sound;
}

// Signal to noise ratio in dB of Decoded against Original, over the samples both have.
inline double Snr(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded) {
  double signal = 0, noise = 0;
  const std::size_t n = std::min(original.size(), decoded.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double error = static_cast<double>(original[i]) - decoded[i];
    signal += static_cast<double>(original[i]) * original[i];
    noise += error * error;
  }
  return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// Speech recorded with espeak-ng (22050 Hz mono), brought to Rate with sox when that differs
// (without dither, so that the same speech comes out every time).
inline std::string MakeSpeech(const wavtest::ScratchFolder& folder, const std::string& name, std::int32_t rate) {
  const std::string raw = folder.File(name + ".espeak.wav");
  const std::string out = folder.File(name);
  const std::string speak = "espeak-ng -v en -s 150 -w '" + raw +
                            "' 'Sound files are coded frame by frame, and each frame is a set of partials "
                            "with their levels and phases.' >/dev/null 2>&1";
  if (std::system(speak.c_str()) != 0) return {};
  const std::string convert =
      "sox -D '" + raw + "' -b 16 -c 1 -r " + std::to_string(rate) + " '" + out + "' >/dev/null 2>&1";
  if (std::system(convert.c_str()) != 0) return {};
  return out;
}

struct TFileFrame {
  std::int32_t Channel;
  std::int32_t Count;
  std::int64_t EndBit;  // the stream's bit count after the frame
};

// The frames of an SF6 file as the stream reader gives them, up to the first it cannot read.
inline std::vector<TFileFrame> ReadFrames(const std::string& path, TCoderSettings* header = nullptr) {
  TCoderSettings settings{};
  TChannelConfig config{};
  TFileTransiver transport(TTransiverMode::Reader, path);
  auto reader = TSF6Codec::CreateReader(settings, config, transport);
  std::vector<TFileFrame> frames;
  std::int32_t channel = 0;
  TCodecFrame frame;
  while (reader->ReadFrame(channel, frame)) frames.push_back({channel, frame.Count, reader->GetBitCount()});
  if (header != nullptr) *header = settings;
  return frames;
}

// The names in a folder, for checking that a failed conversion left nothing behind.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace sf6test
