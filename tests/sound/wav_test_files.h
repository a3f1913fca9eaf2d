/*
 * Supplies byte-level helpers for the WAV tests: whole-file reads and writes, little-endian
 * integer packing and unpacking, and assembly of RIFF files from chunks. Chunk wraps a body with
 * its id and size, FmtBody builds a format body, and Riff prefixes the joined chunks with "RIFF",
 * their total size and the form id; PcmWav chains these three for a plain file. TestSample gives a
 * repeatable 16-bit signal, and BrokenFiles lists a corpus folder's .wav files in sorted order.
 */
#pragma once
// Riff, Chunk, FmtBody, PcmWav: helpers for the WAV tests, a scratch folder, raw file access
// and a builder for RIFF bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace wavtest {

using Bytes = std::vector<std::uint8_t>;

using testutil::ScratchFolder;

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that cannot be opened yields an empty vector, not an error.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // trunc discards earlier content; open or write failures go unreported.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first, and bits above 16 are dropped: 0x12345 writes 0x45 then 0x23.
inline void Append16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void Append32(Bytes& out, std::uint32_t value) {
  // Low half then high half, so 0x01020304 is stored as 04 03 02 01.
  Append16(out, value & 0xFFFF);
  Append16(out, value >> 16);
}
inline void AppendText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

inline std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
inline std::int16_t GetSample(const Bytes& bytes, std::size_t at) {
  // The bytes promote to int before the shift; 0xFF, 0xFF gives 0xFFFF, which converts to -1.
  return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
}

// A chunk with its header and, for an odd size, its pad byte.
inline Bytes Chunk(const std::string& id, const Bytes& body) {
  Bytes out;
  AppendText(out, id);
  // The size counts the body only, never the pad byte added below.
  Append32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2) out.push_back(0);
  return out;
}

inline Bytes FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                     const Bytes& extra = {}) {
  Bytes body;
  // Two 16-bit channels give 4, so the byte rate at 22050 is 88200.
  const std::uint16_t block_align = static_cast<std::uint16_t>(channels * bits / 8);
  Append16(body, tag);
  Append16(body, channels);
  Append32(body, rate);
  Append32(body, rate * block_align);
  Append16(body, block_align);
  Append16(body, bits);
  body.insert(body.end(), extra.begin(), extra.end());
  return body;
}

inline Bytes Riff(const std::string& form, const std::vector<Bytes>& chunks) {
  Bytes body;
  AppendText(body, form);
  for (const Bytes& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
  Bytes out;
  AppendText(out, "RIFF");
  // Counts the form id and every chunk, which is the file length minus the 8 header bytes.
  Append32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes Samples16(const std::vector<std::int16_t>& samples) {
  Bytes out;
  for (std::int16_t s : samples) Append16(out, static_cast<std::uint16_t>(s));
  return out;
}

// A plain PCM file as other programs write it: "fmt " then "data".
inline Bytes PcmWav(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const Bytes& data) {
  return Riff("WAVE", {Chunk("fmt ", FmtBody(1, channels, rate, bits)), Chunk("data", data)});
}

// A test signal that differs from sample to sample and from channel to channel.
inline std::int16_t TestSample(std::int64_t index, int channel = 0) {
  // For non-negative arguments the value stays in -32768..32767; index 1, channel 0 gives 7919 -
  // 32768 = -24849.
  return static_cast<std::int16_t>((index * 7919 + channel * 12345) % 65536 - 32768);
}

inline std::string BrokenFolder() { return std::string(RUSQOR_TEST_DATA) + "/broken"; }

// The broken corpus, by full path.
inline std::vector<std::string> BrokenFiles() {
  std::vector<std::string> files;
  // Directory order is unspecified, hence the sort; a missing folder makes the iterator throw.
  for (const auto& entry : std::filesystem::directory_iterator(BrokenFolder()))
    if (entry.path().extension() == ".wav") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace wavtest
