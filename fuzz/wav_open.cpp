// Fuzzes the WAV opener and every reader on top of it. A file that opens must deliver exactly
// the samples its data chunk holds, through each reader and window size; a file that does not
// must be refused with the layer's own errors. Anything else (a crash, a sanitizer report, an
// exception of another kind, a wrong sample) is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "sound/files/sample_sources.h"
#include "sound/files/wav_buffers.h"

namespace {

// The sample of channel `channel` in frame `frame`, straight from the loaded data chunk.
std::int16_t Expected(const TWaveDescriptor& desc, std::int64_t frame, int channel) {
  const std::size_t at = static_cast<std::size_t>(frame * desc.FrameSize() + channel * desc.BytesPerSample);
  if (desc.BitsPerSample == 8) return static_cast<std::int16_t>((desc.Data[at] - 128) * 256);
  return static_cast<std::int16_t>(desc.Data[at] | desc.Data[at + 1] << 8);
}

// Walks one channel as the file coder does (frames overlapping by a quarter) and checks every
// sample it is given.
void WalkChannel(TSampleSource& source, int channel, std::int32_t frame, const TWaveDescriptor& desc,
                 std::int64_t frames) {
  const std::int32_t overlap = frame / 4;
  std::int64_t start = 0;
  std::int32_t advance = 0;
  const std::int16_t* p = nullptr;
  for (std::int64_t pass = 0; pass <= frames + 2; ++pass) {
    const std::int32_t n = source.Read(channel, p, advance, frame);
    if (n <= 0) break;
    fuzzfile::Check(n <= frame);
    start += advance;
    fuzzfile::Check(start + n <= frames);
    for (std::int32_t i = 0; i < n; ++i) fuzzfile::Check(p[i] == Expected(desc, start + i, channel));
    advance = n == frame ? frame - overlap : n;
  }
  fuzzfile::Check(start + advance == frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzfile::ScratchFile scratch("wav_open");
  fuzzfile::WriteFile(scratch.path, data, size);

  platform::RiffFile handle;
  TWaveDescriptor desc;
  const std::int32_t result = OpenWaveFile(scratch.path, handle, desc, true, true);
  fuzzfile::Check(!handle.IsOpen());
  if (result != 0) {
    fuzzfile::Check(result == kWaveFormatError || result == kWaveReadError);
    // Every reader refuses it too, with the open error.
    try {
      TStereoWavFileSource source;
      source.Open(scratch.path);
      std::abort();
    } catch (const EOpenWaveError&) {}
    return 0;
  }
  fuzzfile::Check(desc.Channels >= 1 && desc.Channels <= 2);
  fuzzfile::Check(desc.BitsPerSample == 8 || desc.BitsPerSample == 16);
  fuzzfile::Check(desc.DataOffset + desc.DataSize <= static_cast<std::int64_t>(size));
  fuzzfile::Check(desc.Data.size() == desc.DataSize);
  const std::int64_t frames = desc.DataSize / desc.FrameSize();

  try {
    // Small windows so that short files still go through many refills.
    for (std::int32_t window : {1, 7, 64}) {
      TStereoWavFileReader reader(window);
      reader.Open(scratch.path);
      fuzzfile::Check(reader.SampleCount() == frames);
      const std::int16_t* p = nullptr;
      std::int64_t got = 0;
      for (std::int32_t advance = 0;; advance = 1) {
        const std::int32_t n = reader.Buffer().ReadRelative(advance, 1, p);
        if (n <= 0) break;
        fuzzfile::Check(reader.Position() == got);
        fuzzfile::Check(p[0] == Expected(desc, got, 0));
        ++got;
      }
      fuzzfile::Check(got == frames && reader.Buffer().EndFlag());
      if (frames > 0) {
        reader.Seek(frames / 2);
        fuzzfile::Check(reader.Buffer().ReadRelative(0, 1, p) == 1 && p[0] == Expected(desc, frames / 2, 0));
      }
    }
    TWavFileSource mono;
    mono.Open(scratch.path);
    fuzzfile::Check(mono.Length() == frames && mono.TotalLength() == frames * desc.Channels);
    WalkChannel(mono, 0, 64, desc, frames);
    TStereoWavFileSource stereo;
    stereo.Open(scratch.path);
    WalkChannel(stereo, 0, 33, desc, frames);
    if (desc.Channels == 2) {
      WalkChannel(stereo, 1, 512, desc, frames);
    } else {
      const std::int16_t* p = nullptr;
      fuzzfile::Check(stereo.Read(1, p, 0, 10) == 0);
    }
  } catch (const EWaveFileError&) {
    // A file that opened once must keep opening and reading.
    std::abort();
  }
  return 0;
}
