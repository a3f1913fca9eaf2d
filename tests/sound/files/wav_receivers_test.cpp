/*
 * Tests receivers that take blocks of 16-bit samples through PutSamples or PutSample and write
 * them behind a 44-byte WAV header. It also tests the sources that read those files back. The mono
 * receiver sends each sample to every channel of the file. The stereo receiver holds each channel
 * until samples can be paired, writes the pairs interleaved with channel 0 first, and leaves out
 * unpaired samples when it closes. Results are checked against the header helper and against the
 * samples pulled straight from the file's bytes.
 */
#include "sound/files/wav_receivers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sound/files/sample_sources.h"
#include "sound/wav_test_files.h"

namespace {

using namespace wavtest;

class ReceiveTest : public ::testing::Test {
 protected:
  static std::vector<std::int16_t> Signal(std::int32_t count, int channel) {
    std::vector<std::int16_t> signal(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) signal[static_cast<std::size_t>(i)] = TestSample(i, channel);
    return signal;
  }
  // The samples of one channel of a 16-bit file, straight from its bytes.
  static std::vector<std::int16_t> Channel(const Bytes& file, int channels, int channel) {
    std::vector<std::int16_t> samples;
    // Starts at the channel's 2-byte slot after the header and steps one frame at a time; the at +
    // 1 bound stops before a lone trailing byte.
    for (std::size_t at = 44 + 2 * static_cast<std::size_t>(channel); at + 1 < file.size();
         at += 2 * static_cast<std::size_t>(channels))
      samples.push_back(GetSample(file, at));
    return samples;
  }

  ScratchFolder folder_;
};

TEST_F(ReceiveTest, MonoReceiverWritesItsSamplesBehindThe44ByteHeader) {
  const std::string name = folder_.File("mono.wav");
  const std::vector<std::int16_t> signal = Signal(100000, 0);
  TWavFileReceive receive;
  // Arguments after the name are the rate, the channel count and the bytes per sample.
  receive.Open(name, 22050, 1, 2);
  EXPECT_EQ(receive.Rate(), 22050);
  EXPECT_EQ(receive.PutSamples(0, signal.data(), 1000), 1000);
  // One block longer than the writer's buffer of 65536 samples: written, not dropped.
  EXPECT_EQ(receive.PutSamples(5, signal.data() + 1000, 98999), 98999);
  receive.PutSample(0, signal.back());
  // Position counts the samples taken so far: 1000 + 98999 + 1.
  EXPECT_EQ(receive.Position(), 100000);
  receive.Close();

  const Bytes file = ReadBytes(name);
  ASSERT_EQ(file.size(), 44u + 200000u);
  // 100000 samples of 2 bytes give a data size of 200000 in the header.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 44), WaveHeaderBytes(1, 22050, 2, 200000));
  EXPECT_EQ(Channel(file, 1, 0), signal);
}

TEST_F(ReceiveTest, MonoRoundTripThroughSourceAndReceiver) {
  const std::string first = folder_.File("first.wav");
  const std::string second = folder_.File("second.wav");
  {
    TWavFileReceive receive;
    receive.Open(first, 8000, 1, 2);
    const std::vector<std::int16_t> signal = Signal(80000, 0);
    receive.PutSamples(0, signal.data(), 80000);
  }  // the destructor closes and patches the header
  TWavFileSource source;
  source.Open(first);
  TWavFileReceive copy;
  copy.Open(second, source.Rate(), static_cast<std::uint16_t>(source.Channels()), 2);
  const std::int16_t* p = nullptr;
  std::int32_t advance = 0;
  while (!source.Eof()) {
    // Each window is consumed whole by passing its size back as the next advance. The copy must
    // match the first file byte for byte, header included.
    const std::int32_t n = source.Read(0, p, advance, 4000);
    if (n > 0) copy.PutSamples(0, p, n);
    advance = n;
  }
  copy.Close();
  EXPECT_EQ(ReadBytes(second), ReadBytes(first));
}

TEST_F(ReceiveTest, EightBitAndTwoChannelFilesFromTheMonoReceiver) {
  const std::string name = folder_.File("dual8.wav");
  const std::vector<std::int16_t> signal = {-32768, -129, 0, 127, 128, 32767};
  TWavFileReceive receive;
  receive.Open(name, 11025, 2, 1);
  receive.PutSamples(0, signal.data(), 6);
  receive.Close();
  const Bytes file = ReadBytes(name);
  ASSERT_EQ(file.size(), 44u + 12u);
  // Every sample is written twice, once per channel, as floor(v / 256) + 128. -129 gives 127,
  // while 0, 127 and 128 all give 128.
  EXPECT_EQ(Bytes(file.begin() + 44, file.end()), (Bytes{0, 0, 127, 127, 128, 128, 128, 128, 128, 128, 255, 255}));
  // RIFF size is 12 data bytes + 36.
  EXPECT_EQ(Get32(file, 4), 12u + 36u);
}

TEST_F(ReceiveTest, StereoRoundTripInterleavesChannelZeroFirst) {
  const std::string name = folder_.File("stereo.wav");
  const std::int32_t frames = 50000;
  const std::vector<std::int16_t> left = Signal(frames, 0), right = Signal(frames, 1);
  {
    TStereoWavFileReceive receive;
    receive.Open(name, 16000, 2, 2);
    // The decoder hands over blocks of uneven sizes, one channel ahead of the other.
    std::int32_t at_left = 0, at_right = 0, block = 1;
    while (at_left < frames || at_right < frames) {
      // Block sizes run from 1 to 3000 for channel 0 and from 1 to 2000 for channel 1. Their
      // different patterns let one channel get ahead of the other.
      const std::int32_t n_left = std::min(block * 97 % 3000 + 1, frames - at_left);
      if (n_left > 0) {
        EXPECT_EQ(receive.PutSamples(0, left.data() + at_left, n_left), n_left);
      }
      at_left += n_left;
      const std::int32_t n_right = std::min(block * 53 % 2000 + 1, frames - at_right);
      if (n_right > 0) receive.PutSamples(1, right.data() + at_right, n_right);
      at_right += n_right;
      ++block;
    }
    EXPECT_EQ(receive.Position(), 0) << "the stereo receiver does not count";
    receive.Close();
  }
  const Bytes file = ReadBytes(name);
  ASSERT_EQ(file.size(), 44u + 4u * frames);
  EXPECT_EQ(Channel(file, 2, 0), left);
  EXPECT_EQ(Channel(file, 2, 1), right);

  TStereoWavFileSource source;
  source.Open(name);
  const std::int16_t* p = nullptr;
  // The stereo source reads channel 1 on its own.
  ASSERT_EQ(source.Read(1, p, 0, 1000), 1000);
  EXPECT_EQ(std::vector<std::int16_t>(p, p + 1000), std::vector<std::int16_t>(right.begin(), right.begin() + 1000));
}

TEST_F(ReceiveTest, StereoReceiverWritesPairsAtTheThresholdAndDropsTheUnpairedTail) {
  const std::string name = folder_.File("uneven.wav");
  const std::vector<std::int16_t> left = Signal(20000, 0), right = Signal(10000, 1);
  TStereoWavFileReceive receive;
  receive.Open(name, 8000, 2, 2);
  receive.PutSamples(0, left.data(), 20000);
  receive.PutSamples(1, right.data(), 10000);
  EXPECT_EQ(receive.Writer().Buffer().Count(), 0) << "10000 pairs stay below the threshold of 16384";
  EXPECT_EQ(receive.Writer().BytesWritten(), 0);
  // Close writes the 10000 complete pairs; the other 10000 channel-0 samples have no partner and
  // are not in the file.
  receive.Close();
  const Bytes file = ReadBytes(name);
  ASSERT_EQ(file.size(), 44u + 4u * 10000u);
  EXPECT_EQ(Channel(file, 2, 0), std::vector<std::int16_t>(left.begin(), left.begin() + 10000));
  EXPECT_EQ(Channel(file, 2, 1), right);

  // At the threshold the pairs go to the writer's buffer.
  TStereoWavFileReceive second;
  second.Open(folder_.File("threshold.wav"), 8000, 2, 2);
  second.PutSamples(0, left.data(), 16384);
  EXPECT_EQ(second.Writer().Buffer().Count(), 0);
  for (std::int32_t i = 0; i < 16384; ++i) second.PutSample(1, right[static_cast<std::size_t>(i % 10000)]);
  // Each channel-1 sample completes a pair; at 16384 pairs the whole run goes to the writer's
  // buffer.
  EXPECT_EQ(second.Writer().Buffer().Count(), 16384);
}

TEST_F(ReceiveTest, StereoReceiverOnAOneChannelFileWritesChannelZeroOnly) {
  const std::string name = folder_.File("one.wav");
  const std::vector<std::int16_t> left = Signal(30000, 0), right = Signal(30000, 1);
  TStereoWavFileReceive receive;
  receive.Open(name, 8000, 1, 2);
  // On a one-channel file, channel 1 samples are accepted and counted but never reach the file,
  // which holds 30000 samples * 2 bytes.
  EXPECT_EQ(receive.PutSamples(1, right.data(), 30000), 30000);
  EXPECT_EQ(receive.PutSamples(0, left.data(), 30000), 30000);
  EXPECT_EQ(receive.PutSamples(2, left.data(), 10), 0) << "no channel 2";
  EXPECT_EQ(receive.PutSamples(0, left.data(), 0), 0);
  EXPECT_EQ(receive.PutSamples(0, left.data(), -3), -3);
  receive.Close();
  const Bytes file = ReadBytes(name);
  ASSERT_EQ(file.size(), 44u + 60000u);
  EXPECT_EQ(Channel(file, 1, 0), left);
}

TEST_F(ReceiveTest, CreateFailuresRaiseAndLeaveNoFile) {
  TStereoWavFileReceive receive;
  const std::string nowhere = folder_.File("no/folder/out.wav");
  try {
    receive.Open(nowhere, 8000, 2, 2);
    FAIL();
  } catch (const ECreateWaveError& error) {
    EXPECT_EQ(error.Message(), "Can not create file!\r" + nowhere);
  }
  const std::string six = folder_.File("six.wav");
  // Both the channel count and the sample size are checked before any file is created.
  EXPECT_THROW(receive.Open(six, 8000, 6, 2), ECreateWaveError);
  EXPECT_THROW(receive.Open(six, 8000, 2, 3), ECreateWaveError);
  EXPECT_FALSE(std::filesystem::exists(six));
  receive.Close();  // closing a receiver that never opened is harmless
}

}  // namespace
