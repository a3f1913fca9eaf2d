#pragma once
// WriteMonoWav: 16-bit mono samples as a WAV file with the engine's own header: the demo's word
// sounds and the phonetics view's tests and benchmark make their files with it.
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/files/wav_file.h"

inline void WriteMonoWav(const std::string& path, const std::vector<std::int16_t>& samples, std::int32_t rate) {
  std::vector<std::uint8_t> bytes = WaveHeaderBytes(1, rate, 2, static_cast<std::uint32_t>(samples.size() * 2));
  bytes.reserve(bytes.size() + samples.size() * 2);
  for (const std::int16_t sample : samples) {
    const auto bits = static_cast<std::uint16_t>(sample);
    bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}
