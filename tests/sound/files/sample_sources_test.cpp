/*
 * Tests the sample sources that feed the coder: the u-law expansion, and the u-law, mono WAV and
 * stereo WAV file sources. They drive Read(channel, pointer, advance, count) as the coder does.
 * Each call moves the start by advance from the previous read's start, asks for count samples,
 * sets the pointer to them, and returns how many there are. The loops therefore step by the frame
 * size less the overlap after a full read, and by n after a short one. They also check Eof,
 * Position, the window handling for files larger than 64 KB, and what a source is left as when
 * Open fails.
 */
#include "sound/files/sample_sources.h"

#include <gtest/gtest.h>

#include "sound/files/wav_receivers.h"
#include "sound/wav_test_files.h"

namespace {

using namespace wavtest;

// G.711 u-law expansion written from the segment formula, independently of the bias table:
// the 14-bit magnitude is ((2 x mantissa + 33) << exponent) - 33, scaled by 4.
int ReferenceULaw(int code) {
  // u-law codes are stored with all bits inverted, and a set top bit in the code means positive.
  // For 0x80, inverted is 0x7F, so exponent 7 and mantissa 15 give ((30 + 33) << 7) - 33 = 8031,
  // times 4 = 32124. For 0xFF the result is 0.
  const int inverted = ~code & 0xFF;
  const int exponent = (inverted >> 4) & 7;
  const int mantissa = inverted & 15;
  const int magnitude = (((2 * mantissa + 33) << exponent) - 33) * 4;
  return (code & 0x80) ? magnitude : -magnitude;
}

TEST(ULawToLinear, KnownCodesAndAllCodesAgainstTheReference) {
  EXPECT_EQ(ULawToLinear(0xFF), 0);
  EXPECT_EQ(ULawToLinear(0x80), 32124);
  EXPECT_EQ(ULawToLinear(0x00), -32124);
  EXPECT_EQ(ULawToLinear(0x7F), 0);
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(ULawToLinear(static_cast<std::uint8_t>(code)), ReferenceULaw(code)) << "code " << code;
}

class SourceTest : public ::testing::Test {
 protected:
  std::string ULawFile(const std::string& file, std::size_t size) {
    Bytes bytes(size);
    // A deterministic byte pattern, so the tests can compare each sample with ULawToLinear of the
    // byte read back.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + i / 251) & 0xFF);
    const std::string name = folder_.File(file);
    WriteBytes(name, bytes);
    return name;
  }
  // 8-bit data is unsigned, i + 50 * c truncated to a byte, and 16-bit data comes from TestSample,
  // all at 11025 Hz.
  std::string WavFile(const std::string& file, std::uint16_t channels, std::uint16_t bits, std::int32_t frames) {
    Bytes data;
    for (std::int32_t i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) {
        if (bits == 8)
          data.push_back(static_cast<std::uint8_t>(i + 50 * c));
        else
          Append16(data, static_cast<std::uint16_t>(TestSample(i, c)));
      }
    const std::string name = folder_.File(file);
    WriteBytes(name, PcmWav(channels, 11025, bits, data));
    return name;
  }

  ScratchFolder folder_;
};

TEST_F(SourceTest, ULawTenByteFileReadsAsTheCoderWalksIt) {
  const std::string name = ULawFile("ten.ul", 10);
  const Bytes bytes = ReadBytes(name);
  TULawFileSource source;
  source.Open(name);
  EXPECT_EQ(source.Rate(), 8000);
  EXPECT_EQ(source.Channels(), 1);
  EXPECT_EQ(source.BytesPerSample(), 1);
  EXPECT_EQ(source.TotalLength(), 10);
  EXPECT_EQ(source.Length(), 0);

  const std::int16_t* p = nullptr;
  EXPECT_EQ(source.Read(0, p, 0, 8), 0) << "nothing before Eof has been asked once";
  EXPECT_FALSE(source.Eof());
  ASSERT_EQ(source.Read(0, p, 0, 8), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], ULawToLinear(bytes[static_cast<std::size_t>(i)]));
  // Advance 8 moves the start to byte 8, where only bytes 8 and 9 are left.
  ASSERT_EQ(source.Read(0, p, 8, 8), 2);
  EXPECT_EQ(p[0], ULawToLinear(bytes[8]));
  EXPECT_EQ(p[1], ULawToLinear(bytes[9]));
  // Advance 2 moves to the end of the ten bytes, so nothing is read and Eof becomes true.
  EXPECT_EQ(source.Read(0, p, 2, 8), 0);
  EXPECT_TRUE(source.Eof());
  EXPECT_EQ(source.Position(0), 0);

  TULawFileSource again;
  again.Open(name);
  ASSERT_FALSE(again.Eof());
  // p is preset to a pointer that is not null, so the check below shows that a read returning 0
  // sets it to nullptr.
  p = reinterpret_cast<const std::int16_t*>(&again);
  EXPECT_EQ(again.Read(0, p, 11, 8), 0) << "an advance past the bytes left";
  EXPECT_EQ(p, nullptr);
}

TEST_F(SourceTest, ULawFramesStayWholeAcrossTheFileWindow) {
  // Larger than the 64 KB window several times over; frames of 512 that overlap by 128.
  const std::size_t size = 200000;
  const std::string name = ULawFile("long.ul", size);
  const Bytes bytes = ReadBytes(name);
  TULawFileSource source;
  source.Open(name);
  std::int64_t start = 0;
  std::int32_t advance = 0;
  int short_frames = 0;
  const std::int16_t* p = nullptr;
  // As the file coder does: a read that brings nothing keeps its advance for the next pass.
  while (!source.Eof()) {
    const std::int32_t n = source.Read(0, p, advance, 512);
    // A read that returns nothing keeps advance unchanged, so the next pass moves from the same
    // start.
    if (n <= 0) continue;
    start += advance;
    for (std::int32_t i = 0; i < n; ++i)
      ASSERT_EQ(p[i], ULawToLinear(bytes[static_cast<std::size_t>(start + i)])) << "sample " << start + i;
    if (n < 512) ++short_frames;
    // After a full frame the next one starts 384 later, keeping 128 samples of overlap. After a
    // short frame advance is n, so start + advance reaches the end of the file.
    advance = n == 512 ? 512 - 128 : n;
  }
  EXPECT_EQ(start + advance, static_cast<std::int64_t>(size)) << "every byte was walked over";
  EXPECT_EQ(short_frames, 1) << "only the last frame is short";
}

TEST_F(SourceTest, ULawMissingFileRaises) {
  TULawFileSource source;
  const std::string name = folder_.File("missing.ul");
  try {
    source.Open(name);
    FAIL();
  } catch (const Exception& error) {
    // The message is the fixed text, a carriage return, and then the file name.
    EXPECT_EQ(error.Message(), "Can not open file!\r" + name);
  }
  // A failed Open leaves the source at end, so a coding loop on it ends at once.
  EXPECT_TRUE(source.Eof());
}

TEST_F(SourceTest, WavSourceReadsWindowsAndReportsTheFile) {
  const std::int32_t frames = 150000;  // more than the source's window of 65536
  const std::string name = WavFile("mono.wav", 1, 16, frames);
  TWavFileSource source;
  source.Open(name);
  EXPECT_EQ(source.Rate(), 11025);
  EXPECT_EQ(source.Channels(), 1);
  EXPECT_EQ(source.BytesPerSample(), 2);
  EXPECT_EQ(source.Length(), frames);
  EXPECT_EQ(source.TotalLength(), frames);

  std::int64_t start = 0;
  std::int32_t advance = 0;
  const std::int16_t* p = nullptr;
  while (!source.Eof()) {
    const std::int32_t n = source.Read(0, p, advance, 1024);
    if (n <= 0) break;
    start += advance;
    // Position reports the start of the latest read, not its end.
    EXPECT_EQ(source.Position(0), start);
    ASSERT_EQ(p[0], TestSample(start)) << start;
    ASSERT_EQ(p[n - 1], TestSample(start + n - 1)) << start;
    // The step is 1024 - 256 = 768 after a full window.
    advance = n == 1024 ? 1024 - 256 : n;
  }
  EXPECT_EQ(start + advance, frames);

  // The phonetics view's way in: seek the reader, then read a stretch.
  source.Reader().Seek(70000);
  ASSERT_EQ(source.Read(0, p, 0, 100), 100);
  EXPECT_EQ(p[99], TestSample(70099));
}

TEST_F(SourceTest, ReadSampleStartsWithTheFirstSample) {
  const std::string name = WavFile("short.wav", 1, 16, 10);
  TWavFileSource source;
  source.Open(name);
  // Each call returns the next sample, beginning at frame 0.
  EXPECT_EQ(source.ReadSample(0), TestSample(0));
  EXPECT_EQ(source.ReadSample(0), TestSample(1));
  EXPECT_EQ(source.ReadSample(0), TestSample(2));
}

TEST_F(SourceTest, MonoSourceTakesChannelZeroOfAStereoFile) {
  const std::string name = WavFile("stereo8.wav", 2, 8, 300);
  TWavFileSource source;
  source.Open(name);
  EXPECT_EQ(source.Channels(), 2);
  // TotalLength counts samples over all channels (300 * 2), while Length counts frames.
  EXPECT_EQ(source.TotalLength(), 600);
  EXPECT_EQ(source.Length(), 300);
  const std::int16_t* p = nullptr;
  // The mono source returns channel 0 no matter which channel is asked for.
  ASSERT_EQ(source.Read(1, p, 0, 300), 300) << "whatever the channel asked for";
  // 8-bit samples are unsigned. Subtracting 128 and scaling by 256 gives a signed 16-bit value:
  // byte 0 becomes -32768 and byte 200 becomes 72 * 256 = 18432.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], (static_cast<std::uint8_t>(i) - 128) * 256) << i;
}

TEST_F(SourceTest, StereoSourceGivesEachChannelItsOwnWindow) {
  const std::int32_t frames = 70000;
  const std::string name = WavFile("stereo.wav", 2, 16, frames);
  TStereoWavFileSource source;
  source.Open(name);
  const std::int16_t* p = nullptr;
  std::int32_t advance[2] = {0, 0};
  std::int64_t start[2] = {0, 0};
  // Each channel keeps its own start and advance, so the two reads of a pass need not be at the
  // same frame.
  while (!source.Eof()) {
    for (int c = 0; c < 2; ++c) {
      const std::int32_t n = source.Read(c, p, advance[c], 4096);
      if (n <= 0) continue;
      start[c] += advance[c];
      ASSERT_EQ(source.Position(c), start[c]);
      ASSERT_EQ(p[0], TestSample(start[c], c));
      ASSERT_EQ(p[n - 1], TestSample(start[c] + n - 1, c));
      advance[c] = n == 4096 ? 4096 - 1024 : n;
    }
  }
  EXPECT_EQ(start[0] + advance[0], frames);
  EXPECT_EQ(start[1] + advance[1], frames);
  // A channel beyond the file's count gives no samples and position 0.
  EXPECT_EQ(source.Read(2, p, 0, 10), 0) << "no channel 2";
  EXPECT_EQ(source.Position(2), 0);
}

TEST_F(SourceTest, StereoSourceOnAMonoFileHasNoChannelOne) {
  const std::string name = WavFile("mono.wav", 1, 16, 50);
  TStereoWavFileSource source;
  source.Open(name);
  const std::int16_t* p = nullptr;
  EXPECT_EQ(source.Read(1, p, 0, 10), 0);
  // Eof stays false until channel 0 has been read to its end.
  EXPECT_FALSE(source.Eof()) << "channel 0 still has its samples";
  EXPECT_EQ(source.Read(0, p, 0, 100), 50);
  EXPECT_TRUE(source.Eof());
}

TEST_F(SourceTest, EveryWavSourceRefusesTheBrokenFiles) {
  for (const std::string& file : BrokenFiles()) {
    TWavFileSource mono;
    TStereoWavFileSource stereo;
    // Both sources are driven through the base pointer, so the stereo source's Open and Read are
    // checked the same way.
    for (TWavFileSource* source : {&mono, static_cast<TWavFileSource*>(&stereo)}) {
      try {
        source->Open(file);
        ADD_FAILURE() << file << " was opened";
      } catch (const EOpenWaveError& error) {
        EXPECT_EQ(error.Message(), "Can not open file!\r" + file);
      }
      // What is left behind is a source with nothing to give, not a half-open file.
      const std::int16_t* p = nullptr;
      // After a failed Open, reads on either channel return 0 and Eof is true.
      EXPECT_EQ(source->Read(0, p, 0, 512), 0) << file;
      EXPECT_EQ(source->Read(1, p, 0, 512), 0) << file;
      EXPECT_TRUE(source->Eof()) << file;
    }
  }
}

}  // namespace
