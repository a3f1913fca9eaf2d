/*
 * Tests the free functions that create, open, write, patch, seek and read WAV files through a
 * platform::RiffFile handle, and report results as integer codes: 0 on success, or the format,
 * open or read error code. It also checks the conversions of positions between units, and of raw
 * file bytes to and from 16-bit samples. The expected files are assembled byte by byte with the
 * shared test helpers, or taken from the corpus of broken files.
 */
#include "sound/files/wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "sound/wav_test_files.h"

namespace {

using namespace wavtest;

TEST(WaveFileRoutines, CreateWritesTheFixed44ByteHeaderAndUpdatePatchesItsSizes) {
  ScratchFolder folder;
  const std::string name = folder.File("new.wav");
  platform::RiffFile handle;
  // Arguments are 2 channels at 22050 Hz with 2 bytes per sample. Passing false keeps the handle
  // open, while passing true closes it after creating, as a later test checks.
  ASSERT_EQ(CreateWaveFile(name, handle, 2, 22050, 2, false), 0);
  const Bytes samples = Samples16({1, -1, 300, -300, 32767, -32768});
  // The return is the number of bytes written: 6 samples of 2 bytes are 12.
  ASSERT_EQ(WriteWaveFile(handle, samples.data(), static_cast<std::int64_t>(samples.size())), 12);
  ASSERT_EQ(UpdateWaveHeader(handle, 12), 0);
  // The patch leaves the position at the end, so writing can go on after it.
  ASSERT_EQ(WriteWaveFile(handle, samples.data(), 4), 4);
  ASSERT_EQ(UpdateWaveHeader(handle, 16), 0);
  ASSERT_EQ(CloseWaveFile(handle), 0);
  EXPECT_FALSE(handle.IsOpen());

  // Builds the 44-byte header byte by byte. The RIFF size is data + 36, the byte rate is 22050 * 2
  // channels * 2 bytes, the block align is 4 and the data size is 16 bytes.
  Bytes expected;
  AppendText(expected, "RIFF");
  Append32(expected, 16 + 36);
  AppendText(expected, "WAVEfmt ");
  Append32(expected, 16);
  Append16(expected, 1);
  Append16(expected, 2);
  Append32(expected, 22050);
  Append32(expected, 22050 * 4);
  Append16(expected, 4);
  Append16(expected, 16);
  AppendText(expected, "data");
  Append32(expected, 16);
  expected.insert(expected.end(), samples.begin(), samples.end());
  expected.insert(expected.end(), samples.begin(), samples.begin() + 4);
  EXPECT_EQ(ReadBytes(name), expected);
  EXPECT_EQ(WaveHeaderBytes(2, 22050, 2, 16), Bytes(expected.begin(), expected.begin() + 44));
}

TEST(WaveFileRoutines, UnpatchedHeaderHoldsSizes36AndZero) {
  ScratchFolder folder;
  const std::string name = folder.File("empty.wav");
  platform::RiffFile handle;
  // One channel of 1 byte at 8000 Hz, closed right after creating, with no sizes patched.
  ASSERT_EQ(CreateWaveFile(name, handle, 1, 8000, 1, true), 0);
  EXPECT_FALSE(handle.IsOpen()) << "closed after creating";
  const Bytes file = ReadBytes(name);
  ASSERT_EQ(file.size(), 44u);
  EXPECT_EQ(Get32(file, 4), 36u);
  EXPECT_EQ(Get32(file, 28), 8000u);
  EXPECT_EQ(Get32(file, 40), 0u);
  // Offset 34 holds the bits per sample: 8 for 1 byte.
  EXPECT_EQ(file[34], 8);
}

TEST(WaveFileRoutines, CreateRefusesLayoutsTheConversionsCannotWrite) {
  ScratchFolder folder;
  struct Case {
    std::uint16_t channels;
    std::uint16_t bytes_per_sample;
  };
  // Refused layouts are 0, 3 or 6 channels, 0 or 3 bytes per sample, and 2 channels of 4 bytes.
  // Each is rejected with the format code before any file exists.
  for (const Case c : {Case{0, 2}, Case{3, 2}, Case{6, 2}, Case{1, 0}, Case{1, 3}, Case{2, 4}}) {
    const std::string name = folder.File("refused.wav");
    platform::RiffFile handle;
    EXPECT_EQ(CreateWaveFile(name, handle, c.channels, 8000, c.bytes_per_sample, false), kWaveFormatError)
        << c.channels << " channels of " << c.bytes_per_sample << " bytes";
    EXPECT_FALSE(std::filesystem::exists(name)) << "no file is left behind";
  }
  platform::RiffFile handle;
  EXPECT_EQ(CreateWaveFile(folder.File("no/such/folder.wav"), handle, 1, 8000, 2, false), kWaveOpenError);
}

TEST(WaveFileRoutines, OpenReadsTheFormatAndFindsTheDataPastOtherChunks) {
  ScratchFolder folder;
  const std::string name = folder.File("chunks.wav");
  // An odd-sized chunk before "fmt ", a format chunk of 18 bytes (a PCM format with its
  // extension size) and a "LIST" chunk between "fmt " and "data", as editors write them.
  const Bytes data = Samples16({5, -5, 6, -6});
  WriteBytes(name, Riff("WAVE", {Chunk("junk", {1, 2, 3}), Chunk("fmt ", FmtBody(1, 2, 44100, 16, {0, 0})),
                                 Chunk("LIST", {'I', 'N', 'F', 'O'}), Chunk("data", data)}));
  platform::RiffFile handle;
  TWaveDescriptor desc;
  // Passing true loads the sample bytes into desc.Data, and passing false keeps the handle open.
  // The second call below swaps both.
  ASSERT_EQ(OpenWaveFile(name, handle, desc, true, false), 0);
  EXPECT_TRUE(handle.IsOpen());
  EXPECT_EQ(desc.Format.FormatTag, 1);
  EXPECT_EQ(desc.Channels, 2);
  EXPECT_EQ(desc.BitsPerSample, 16);
  EXPECT_EQ(desc.SampleRate, 44100);
  EXPECT_EQ(desc.BytesPerSample, 2);
  EXPECT_EQ(desc.FrameSize(), 4);
  EXPECT_EQ(desc.DataSize, 8u);
  // 12 bytes of RIFF header, then 12 for the junk chunk (8 of header plus 3 of body padded to 4).
  // Then 26 for the 18-byte format chunk, 12 for the LIST chunk, and 8 for the data chunk's own
  // header: data starts at 70.
  EXPECT_EQ(desc.DataOffset, 12 + 12 + 26 + 12 + 8);
  EXPECT_EQ(desc.Data, data);
  // Positioned at the data after loading it.
  std::int16_t first[2] = {};
  std::int64_t got = 0;
  // Data-byte position 0 converts to the file offset of the data, which the seek returns.
  ASSERT_EQ(SeekWaveFile(handle, desc, 0, kWaveUnitDataBytes), desc.DataOffset);
  // One frame in frame units is 4 bytes; got counts frames, and first[1] is channel 1 of that
  // frame.
  EXPECT_EQ(ReadWaveFile(handle, desc, first, 1, got, kWaveUnitFrames), 4);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(first[1], -5);

  ASSERT_EQ(OpenWaveFile(name, handle, desc, false, true), 0);
  EXPECT_FALSE(handle.IsOpen()) << "closed after opening when asked";
  EXPECT_TRUE(desc.Data.empty());
}

// Each broken file is refused with the code that names what is wrong with it.
TEST(WaveFileRoutines, BrokenFilesAreRefusedWithTheirCodes) {
  const std::vector<std::pair<std::string, std::int32_t>> expected = {
      {"bits12.wav", kWaveFormatError},
      {"bits24_stereo.wav", kWaveFormatError},
      {"bits32.wav", kWaveFormatError},
      {"blockalign0.wav", kWaveFormatError},
      {"blockalign_mismatch.wav", kWaveFormatError},
      {"channels0.wav", kWaveFormatError},
      {"channels3_16bit.wav", kWaveFormatError},
      {"channels6.wav", kWaveFormatError},
      {"data_before_fmt.wav", kWaveFormatError},
      {"data_past_end.wav", kWaveFormatError},
      {"data_size_ffffffff.wav", kWaveFormatError},
      {"empty.wav", kWaveFormatError},
      {"float_tag3.wav", kWaveFormatError},
      {"fmt_short.wav", kWaveFormatError},
      {"no_data.wav", kWaveFormatError},
      {"no_fmt.wav", kWaveFormatError},
      {"not_riff.wav", kWaveFormatError},
      {"riff_not_wave.wav", kWaveFormatError},
      {"riff_size_small.wav", kWaveFormatError},
      {"text.wav", kWaveFormatError},
      {"truncated_03.wav", kWaveFormatError},
      {"truncated_08.wav", kWaveFormatError},
      {"truncated_11.wav", kWaveFormatError},
      {"truncated_15.wav", kWaveFormatError},
      {"truncated_20.wav", kWaveReadError},
      {"truncated_30.wav", kWaveReadError},
      {"truncated_36.wav", kWaveFormatError},
      {"truncated_40.wav", kWaveFormatError},
      {"truncated_43.wav", kWaveFormatError},
  };
  // The size check fails if a file is added to the corpus without an entry in this table.
  ASSERT_EQ(BrokenFiles().size(), expected.size()) << "every file of the corpus has its expected code here";
  for (const auto& [file, code] : expected) {
    platform::RiffFile handle;
    TWaveDescriptor desc;
    EXPECT_EQ(OpenWaveFile(BrokenFolder() + "/" + file, handle, desc, true, false), code) << file;
    // Whatever the code, the handle is closed again and no data stays loaded.
    EXPECT_FALSE(handle.IsOpen()) << file << ": a refused file is closed";
    EXPECT_TRUE(desc.Data.empty()) << file;
  }
  platform::RiffFile handle;
  TWaveDescriptor desc;
  EXPECT_EQ(OpenWaveFile(BrokenFolder() + "/missing.wav", handle, desc, false, false), kWaveOpenError);
}

TEST(WaveFileRoutines, PositionUnitsConvertBothWays) {
  TWaveDescriptor stereo;
  stereo.Channels = 2;
  stereo.BytesPerSample = 2;
  stereo.SampleRate = 22050;
  stereo.DataOffset = 44;
  struct Case {
    std::int64_t pos;
    std::uint8_t unit;
    std::int64_t offset;
  };
  for (const Case c : {Case{100, kWaveUnitFileBytes, 100}, Case{100, kWaveUnitDataBytes, 144},
                       Case{3, kWaveUnitFrames, 3 * 4 + 44}, Case{1000, kWaveUnitMs, 88200 + 44}}) {
    EXPECT_EQ(WaveToBytes(stereo, c.pos, c.unit), c.offset) << int(c.unit);
    EXPECT_EQ(WaveFromBytes(stereo, c.offset, c.unit), c.pos) << int(c.unit);
    // The length forms leave out the data offset. For file bytes, unit 0, the value is unchanged
    // both ways.
    EXPECT_EQ(WaveLengthToBytes(stereo, c.pos, c.unit), c.unit == 0 ? c.pos : c.offset - 44) << int(c.unit);
    EXPECT_EQ(WaveBytesToLength(stereo, c.unit == 0 ? c.pos : c.offset - 44, c.unit), c.pos) << int(c.unit);
  }
  // 7 data bytes are 1.75 frames of 4 bytes, which round down to 1.
  EXPECT_EQ(WaveFromBytes(stereo, 44 + 7, kWaveUnitFrames), 1) << "frames round down";
  EXPECT_EQ(WaveFromBytes(stereo, 500, 9), 0) << "an unknown unit";

  // Milliseconds round to the nearest byte, ties to even, then up to a whole frame.
  TWaveDescriptor mono = stereo;
  mono.Channels = 1;
  mono.SampleRate = 8250;  // 1 ms = 16.5 bytes
  // 16.5 bytes round to the even 16, already a whole frame of 2 bytes.
  EXPECT_EQ(WaveToBytes(mono, 1, kWaveUnitMs), 16 + 44);
  EXPECT_EQ(WaveToBytes(mono, 3, kWaveUnitMs), 50 + 44);  // 49.5 -> 50
  mono.BytesPerSample = 1;
  mono.SampleRate = 2500;  // 1 ms = 2.5 bytes of 8-bit mono: frames of 1 byte need no aligning
  // 2.5 bytes round to the even 2.
  EXPECT_EQ(WaveToBytes(mono, 1, kWaveUnitMs), 2 + 44);
  stereo.SampleRate = 8250;  // 1 ms = 33 bytes, raised to the frame boundary 36
  EXPECT_EQ(WaveToBytes(stereo, 1, kWaveUnitMs), 36 + 44);
  // AlignToFrame rounds up to a multiple of the 4-byte frame, and a value already on a boundary
  // stays.
  EXPECT_EQ(AlignToFrame(stereo, 33), 36);
  EXPECT_EQ(AlignToFrame(stereo, 36), 36);
  EXPECT_EQ(WaveFromBytes(stereo, 44 + 66, kWaveUnitMs), 2);  // 16.5 frames = 2.0 ms
  stereo.SampleRate = 0;
  EXPECT_EQ(WaveFromBytes(stereo, 44 + 400, kWaveUnitMs), 0) << "no rate, no time";
}

TEST(WaveFileRoutines, EightBitBytesMapToSignedSamplesForAllValues) {
  TWaveDescriptor desc;
  desc.Channels = 1;
  desc.BytesPerSample = 1;
  desc.BitsPerSample = 8;
  Bytes raw(256);
  for (int b = 0; b < 256; ++b) raw[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  std::vector<std::int16_t> samples(256);
  // The return is the size in bytes of the 16-bit samples put into each array: 256 samples make
  // 512.
  EXPECT_EQ(WaveBytesToSamples(raw.data(), samples.data(), nullptr, 256, desc), 512);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(samples[static_cast<std::size_t>(b)], (b - 128) * 256) << b;

  // Every 16-bit value goes to the byte of its floor(v / 256) + 128.
  std::vector<std::int16_t> all(65536);
  for (int v = -32768; v <= 32767; ++v) all[static_cast<std::size_t>(v + 32768)] = static_cast<std::int16_t>(v);
  Bytes out(65536);
  // The input length is given in bytes of 16-bit samples (65536 * 2), and the return is the 65536
  // file bytes written.
  EXPECT_EQ(SamplesToWaveBytes(all.data(), nullptr, out.data(), 65536 * 2, desc), 65536);
  for (int v = -32768; v <= 32767; ++v)
    ASSERT_EQ(out[static_cast<std::size_t>(v + 32768)], static_cast<int>(std::floor(v / 256.0)) + 128) << v;
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[32768], 128);
  EXPECT_EQ(out[65535], 255);
}

TEST(WaveFileRoutines, SixteenBitSamplesRoundTripAndChannelsSeparate) {
  TWaveDescriptor desc;
  desc.Channels = 2;
  desc.BytesPerSample = 2;
  desc.BitsPerSample = 16;
  std::vector<std::int16_t> left(65536), right(65536);
  for (int v = 0; v < 65536; ++v) {
    left[static_cast<std::size_t>(v)] = static_cast<std::int16_t>(v - 32768);
    right[static_cast<std::size_t>(v)] = static_cast<std::int16_t>(32767 - v);
  }
  Bytes raw(65536 * 4 + 2);
  ASSERT_EQ(SamplesToWaveBytes(left.data(), right.data(), raw.data(), 65536 * 2, desc), 65536 * 4);
  // The frames are interleaved with channel 0 first: the left -32768 at offset 0, then the right
  // 32767 at offset 2.
  EXPECT_EQ(GetSample(raw, 0), -32768);
  EXPECT_EQ(GetSample(raw, 2), 32767);

  std::vector<std::int16_t> back_left(65536), back_right(65536);
  // Two stray bytes after the last frame are half a frame: not a sample.
  EXPECT_EQ(WaveBytesToSamples(raw.data(), back_left.data(), back_right.data(), 65536 * 4 + 2, desc), 65536 * 2);
  EXPECT_EQ(back_left, left);
  EXPECT_EQ(back_right, right);

  // One array for both channels keeps channel 1; no right array takes channel 0 only.
  std::vector<std::int16_t> both(65536);
  WaveBytesToSamples(raw.data(), both.data(), both.data(), 65536 * 4, desc);
  EXPECT_EQ(both, right);
  WaveBytesToSamples(raw.data(), both.data(), nullptr, 65536 * 4, desc);
  EXPECT_EQ(both, left);

  // Written without a right array, a two-channel file gets the left signal in both.
  Bytes dual(8);
  // 4 bytes of input are 2 samples. With no right array, each is written to both channels, giving
  // 2 frames of 8 bytes.
  SamplesToWaveBytes(left.data() + 100, nullptr, dual.data(), 4, desc);
  EXPECT_EQ(GetSample(dual, 0), left[100]);
  EXPECT_EQ(GetSample(dual, 2), left[100]);
  EXPECT_EQ(GetSample(dual, 4), left[101]);
  EXPECT_EQ(GetSample(dual, 6), left[101]);
}

}  // namespace
