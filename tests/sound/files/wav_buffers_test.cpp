/*
 * Tests the sample buffers and the WAV readers and writers built on them. A read buffer pulls
 * samples through its OnRead callback into a fixed window and, when a request runs past the
 * window, moves the unread tail to the front and refills behind it. Write buffers collect samples
 * and pass them to OnWrite or OnWriteStereo in blocks no larger than their capacity. The file
 * tests write the shared test signal into a scratch folder, read it back window by window, and
 * check positions, seeking, 8-bit conversion, and the exception type and message of each failure.
 */
#include "sound/files/wav_buffers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "sound/wav_test_files.h"

namespace {

using namespace wavtest;

// A read buffer over the endless sequence 0, 1, 2, ... that stops after `total` samples.
struct CountingStream {
  explicit CountingStream(std::int32_t total_samples) : total(total_samples) {}
  // Delivers min(count, total - next) values, each equal to its own index in the stream, so any
  // sample shows where it came from. Once next reaches total, every call returns 0.
  std::int32_t Read(std::int16_t* buffer, std::int32_t count) {
    const std::int32_t n = std::min(count, total - next);
    for (std::int32_t i = 0; i < n; ++i) buffer[i] = static_cast<std::int16_t>(next + i);
    next += n;
    requests.push_back(count);
    return n;
  }
  std::int32_t total;
  std::int32_t next = 0;
  // Every count asked of Read, in order, including calls that delivered nothing; tests use it to
  // see how large each refill was.
  std::vector<std::int32_t> requests;
};

TEST(ReadBuffer, WindowsRefillKeepingTheUnreadTail) {
  CountingStream stream(25);
  TReadBuffer buffer(10);
  buffer.OnRead = [&](std::int16_t* b, std::int32_t c) { return stream.Read(b, c); };
  // With 25 samples available, Reset fills the whole window of 10 in one request.
  buffer.Reset();
  EXPECT_EQ(buffer.Filled(), 10);

  const std::int16_t* p = nullptr;
  // 2 + 4 fits inside the 10 filled samples, so no refill happens and p points at window index 2.
  ASSERT_EQ(buffer.ReadAt(2, 4, p), 4);
  EXPECT_EQ(p[0], 2);
  // 6 + 6 passes the capacity: samples 6..9 move to the front and 6 more are read behind them.
  ASSERT_EQ(buffer.ReadRelative(4, 6, p), 6);
  // The shift puts the requested block at window index 0, which Position reports.
  EXPECT_EQ(buffer.Position(), 0);
  EXPECT_EQ(p[0], 6);
  EXPECT_EQ(p[5], 11);
  // The refill asks only for the 6 slots freed behind the 4 kept samples, not for a whole window.
  EXPECT_EQ(stream.requests, (std::vector<std::int32_t>{10, 6}));
  // The last window: fewer than asked, and the end flag.
  ASSERT_EQ(buffer.ReadRelative(6, 10, p), 10);
  EXPECT_EQ(p[0], 12);
  const std::int16_t* last = nullptr;
  // Advancing 10 reaches sample 22. Only 22..24 remain in the stream, so 3 samples come back and
  // the end flag is set.
  ASSERT_EQ(buffer.ReadRelative(10, 10, last), 3);
  EXPECT_EQ(last[0], 22);
  EXPECT_EQ(last[2], 24);
  EXPECT_TRUE(buffer.EndFlag());
  const std::int16_t* untouched = nullptr;
  EXPECT_EQ(buffer.ReadRelative(3, 10, untouched), 0);
  EXPECT_EQ(untouched, nullptr) << "after the end, P is left alone";

  // Rewinding the stream and calling Reset clears the end flag and refills from sample 0.
  stream.next = 0;
  buffer.Reset();
  EXPECT_FALSE(buffer.EndFlag());
  ASSERT_EQ(buffer.ReadAt(0, 1, p), 1);
  EXPECT_EQ(p[0], 0);
}

TEST(ReadBuffer, RequestsBeyondTheDataGiveNothingRatherThanNegativeCounts) {
  CountingStream stream(5);
  TReadBuffer buffer(10);
  buffer.OnRead = [&](std::int16_t* b, std::int32_t c) { return stream.Read(b, c); };
  buffer.Reset();
  const std::int16_t* p = nullptr;
  // Position 7 lies past the 5 samples the stream could give, and the stream has no more, so the
  // read returns 0 and sets the end flag.
  EXPECT_EQ(buffer.ReadAt(7, 2, p), 0) << "past the 5 filled samples";
  EXPECT_TRUE(buffer.EndFlag());

  stream.next = 0;
  buffer.Reset();
  // A negative position or count returns 0 without touching the end flag, which the next check
  // confirms.
  EXPECT_EQ(buffer.ReadAt(-1, 2, p), 0);
  EXPECT_EQ(buffer.ReadAt(0, -2, p), 0);
  EXPECT_FALSE(buffer.EndFlag());
  EXPECT_EQ(buffer.ReadAt(0, 25, p), 5) << "a request larger than the window gets what there is";

  // Without a callback, Reset fills nothing and the first read already reports the end.
  TReadBuffer unread(10);  // no OnRead: nothing to deliver
  unread.Reset();
  EXPECT_EQ(unread.ReadAt(0, 1, p), 0);
  EXPECT_TRUE(unread.EndFlag());
}

TEST(WriteBuffer, FlushesWhenFullAndSplitsBlocksLargerThanItself) {
  TWriteBuffer buffer(4);
  std::vector<std::int16_t> written;
  std::vector<std::int32_t> blocks;
  buffer.OnWrite = [&](const std::int16_t* s, std::int32_t c) {
    written.insert(written.end(), s, s + c);
    blocks.push_back(c);
  };
  const std::vector<std::int16_t> input = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  buffer.Write(input.data(), 3);
  buffer.Write(input.data() + 3, 2);  // 3 + 2 > 4: the first 3 go out first
  buffer.Write(input.data() + 5, 0);  // nothing
  buffer.Write(input.data() + 5, 7);  // longer than the buffer: out in pieces, not dropped
  buffer.Write(input.data() + 12, 1);
  buffer.Flush();
  buffer.Flush();  // nothing left: no call
  EXPECT_EQ(written, input);
  // Trace with capacity 4: 3 samples are held. Adding 2 would overflow, so the 3 go out and 2 are
  // held. Adding 7 overflows, so the 2 go out, then 4 of the 7 go out directly and 3 are held. The
  // last sample makes 4, which the first Flush sends out.
  EXPECT_EQ(blocks, (std::vector<std::int32_t>{3, 2, 4, 4}));

  buffer.Write(input.data(), 2);
  // Clear drops the 2 held samples, so the following Flush has nothing to pass on.
  buffer.Clear();
  buffer.Flush();
  EXPECT_EQ(blocks.size(), 4u) << "cleared samples are not written";
}

TEST(WriteBuffer, StereoPairsKeepAChannelWhoseArrayIsMissing) {
  TStereoWriteBuffer buffer(4);
  std::vector<std::int16_t> left, right;
  buffer.OnWriteStereo = [&](const std::int16_t* l, const std::int16_t* r, std::int32_t c) {
    left.insert(left.end(), l, l + c);
    right.insert(right.end(), r, r + c);
  };
  const std::int16_t a[] = {1, 2, 3, 4, 5, 6};
  const std::int16_t b[] = {-1, -2, -3, -4, -5, -6};
  buffer.WritePair(a, b, 2);
  buffer.WritePair(a + 2, nullptr, 2);  // the right array keeps what it held there (zeros)
  buffer.WritePair(a, b, 6);            // flushes, then goes out as 4 + 2
  buffer.Flush();
  // The first 4 pairs leave when the 6-pair write overflows. The 6 pairs follow as 4 and then 2,
  // the 2 on the explicit Flush.
  EXPECT_EQ(left, (std::vector<std::int16_t>{1, 2, 3, 4, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(right, (std::vector<std::int16_t>{-1, -2, 0, 0, -1, -2, -3, -4, -5, -6}));
}

class WavFileTest : public ::testing::Test {
 protected:
  // Writes `frames` frames of the test signal through a writer of the given kind.
  std::string WriteSignal(const std::string& file, std::uint16_t channels, std::uint16_t bytes_per_sample,
                          std::int32_t frames) {
    const std::string name = folder_.File(file);
    // Each writer buffer holds 1000 samples, and the pairs below arrive in blocks of 777. Block
    // ends therefore fall inside the buffer, and blocks are split across flushes.
    TStereoWavFileWriter writer(1000);
    writer.SetFormat(channels, bytes_per_sample, 16000);
    writer.Open(name);
    std::vector<std::int16_t> left(static_cast<std::size_t>(frames)), right(left.size());
    for (std::int32_t i = 0; i < frames; ++i) {
      left[static_cast<std::size_t>(i)] = TestSample(i, 0);
      right[static_cast<std::size_t>(i)] = TestSample(i, 1);
    }
    for (std::int32_t at = 0; at < frames; at += 777)
      writer.StereoBuffer().WritePair(left.data() + at, right.data() + at, std::min(777, frames - at));
    writer.UpdateHeader();
    writer.Close();
    return name;
  }

  // Reads a channel to its end through a read buffer, walking like the file coder does.
  static std::vector<std::int16_t> Drain(TReadBuffer& buffer, std::int32_t frame, std::int32_t overlap) {
    std::vector<std::int16_t> got;
    std::int32_t advance = 0;
    const std::int16_t* p = nullptr;
    for (;;) {
      const std::int32_t n = buffer.ReadRelative(advance, frame, p);
      if (n <= 0) break;
      const std::int32_t fresh = got.empty() ? n : n - overlap;
      if (fresh > 0) got.insert(got.end(), p + (n - fresh), p + n);
      advance = n == frame ? n - overlap : n;
    }
    return got;
  }

  ScratchFolder folder_;
};

TEST_F(WavFileTest, MonoReaderDeliversChannelZeroAndStereoReaderBothChannels) {
  const std::int32_t frames = 5000;  // several windows of 1000
  const std::string name = WriteSignal("stereo.wav", 2, 2, frames);

  // The mono reader reports the file's 2 channels but delivers channel 0 only.
  TWavFileReader mono(1000);
  mono.Open(name);
  EXPECT_EQ(mono.Channels(), 2);
  EXPECT_EQ(mono.BytesPerSample(), 2);
  EXPECT_EQ(mono.SampleRate(), 16000);
  EXPECT_EQ(mono.SampleCount(), frames);
  const std::vector<std::int16_t> channel0 = Drain(mono.Buffer(), 256, 64);
  ASSERT_EQ(channel0.size(), static_cast<std::size_t>(frames));
  for (std::int32_t i = 0; i < frames; ++i) ASSERT_EQ(channel0[static_cast<std::size_t>(i)], TestSample(i, 0)) << i;
  EXPECT_TRUE(mono.Eof());

  TStereoWavFileReader stereo(1000);
  stereo.Open(name);
  const std::vector<std::int16_t> right = Drain(stereo.RightBuffer(), 300, 0);
  // Reading channel 1 to its end leaves Eof false; Eof is asserted true only after channel 0 is
  // drained.
  EXPECT_FALSE(stereo.Eof()) << "channel 0 has not ended yet";
  const std::vector<std::int16_t> left = Drain(stereo.Buffer(), 512, 128);
  EXPECT_TRUE(stereo.Eof());
  ASSERT_EQ(right.size(), static_cast<std::size_t>(frames));
  for (std::int32_t i = 0; i < frames; ++i) {
    ASSERT_EQ(right[static_cast<std::size_t>(i)], TestSample(i, 1)) << i;
    ASSERT_EQ(left[static_cast<std::size_t>(i)], TestSample(i, 0)) << i;
  }
}

TEST_F(WavFileTest, PositionFollowsDeliveryAndSeekStartsOver) {
  const std::string name = WriteSignal("positions.wav", 2, 2, 3000);
  TStereoWavFileReader reader(1000);
  reader.Open(name);
  const std::int16_t* p = nullptr;
  EXPECT_EQ(reader.Position(), 0);
  // The first window is 0..599 out of the 1000 buffered. Advancing 600 and asking 600 more passes
  // 1000 and forces the refill.
  reader.Buffer().ReadRelative(0, 600, p);
  reader.Buffer().ReadRelative(600, 600, p);  // refills: the window now starts at sample 600
  EXPECT_EQ(reader.Position(), 600);
  EXPECT_EQ(p[0], TestSample(600, 0));
  reader.RightBuffer().ReadRelative(0, 10, p);
  reader.RightBuffer().ReadRelative(10, 10, p);
  // Position here is the file sample where the last delivered block starts. No refill was needed
  // for channel 1, yet it reports 10.
  EXPECT_EQ(reader.PositionRight(), 10);

  reader.Seek(0);
  reader.Buffer().ReadRelative(0, 1, p);
  EXPECT_EQ(p[0], TestSample(0, 0)) << "seeking to 0 delivers the first sample again";
  EXPECT_EQ(reader.Position(), 0);
  // Only 500 of the 3000 samples remain past 2500, so a request for 1000 returns 500.
  reader.Seek(2500);
  EXPECT_EQ(reader.Buffer().ReadRelative(0, 1000, p), 500);
  EXPECT_EQ(p[0], TestSample(2500, 0));
  EXPECT_EQ(reader.PositionRight(), 10) << "the seek moves channel 0 only";
  reader.RightBuffer().ReadRelative(10, 1, p);
  // The channel 1 buffer kept its place at 10, so advancing 10 from there delivers sample 20.
  EXPECT_EQ(p[0], TestSample(20, 1));

  reader.Seek(99999);  // kept within the data
  EXPECT_EQ(reader.Buffer().ReadRelative(0, 1, p), 0);
  reader.Seek(-5);
  // A negative seek lands on the first sample, so one sample comes back.
  EXPECT_EQ(reader.Buffer().ReadRelative(0, 1, p), 1);
  EXPECT_EQ(p[0], TestSample(0, 0));

  reader.Reset();  // after reading: from the first sample again
  EXPECT_EQ(reader.Buffer().ReadRelative(0, 1, p), 1);
  EXPECT_EQ(p[0], TestSample(0, 0));
}

TEST_F(WavFileTest, EmptyFileHasRiffSize36AndNoSamples) {
  const std::string name = folder_.File("empty.wav");
  {
    TWavFileWriter writer(65536);
    writer.SetFormat(1, 2, 8000);
    writer.Open(name);
    writer.UpdateHeader();
  }
  const Bytes file = ReadBytes(name);
  ASSERT_EQ(file.size(), 44u);
  // The RIFF size counts everything after its own 8 bytes: 44 - 8 = 36 with no data. The data size
  // at offset 40 is 0.
  EXPECT_EQ(Get32(file, 4), 36u);
  EXPECT_EQ(Get32(file, 40), 0u);
  TWavFileReader reader(65536);
  reader.Open(name);
  EXPECT_EQ(reader.SampleCount(), 0);
  const std::int16_t* p = nullptr;
  EXPECT_EQ(reader.Buffer().ReadRelative(0, 512, p), 0);
  EXPECT_TRUE(reader.Eof());
}

TEST_F(WavFileTest, MonoWriterFillsEveryChannelAndEightBitsRoundTrip) {
  const std::string name = folder_.File("dual.wav");
  const std::vector<std::int16_t> signal = {-32768, -256, -1, 0, 255, 256, 32767};
  {
    TWavFileWriter writer(4);  // the signal passes through a buffer smaller than itself
    writer.SetFormat(2, 1, 8000);
    writer.Open(name);
    writer.Buffer().Write(signal.data(), static_cast<std::int32_t>(signal.size()));
    writer.UpdateHeader();
    // 7 samples, each written to both channels at 1 byte: 14 bytes.
    EXPECT_EQ(writer.BytesWritten(), 14);
  }
  const Bytes file = ReadBytes(name);
  ASSERT_EQ(file.size(), 44u + 14u);
  // Each sample becomes floor(v / 256) + 128, once per channel. So -256 and -1 both give 127, 0
  // and 255 both give 128, and 256 gives 129.
  const Bytes expected = {0, 0, 127, 127, 127, 127, 128, 128, 128, 128, 129, 129, 255, 255};
  EXPECT_EQ(Bytes(file.begin() + 44, file.end()), expected);

  TStereoWavFileReader reader(16);
  reader.Open(name);
  const std::int16_t* p = nullptr;
  ASSERT_EQ(reader.RightBuffer().ReadRelative(0, 7, p), 7);
  // Reading maps byte b back to (b - 128) * 256, so the low byte is lost: -1 comes back as -256,
  // 255 as 0 and 32767 as 32512.
  EXPECT_EQ(std::vector<std::int16_t>(p, p + 7), (std::vector<std::int16_t>{-32768, -256, -256, 0, 0, 256, 32512}));
}

TEST_F(WavFileTest, MonoFileHasNoChannelOneInTheStereoReader) {
  const std::string name = WriteSignal("mono.wav", 1, 2, 100);
  TStereoWavFileReader reader(64);
  reader.Open(name);
  // A one-channel file gives the channel 1 buffer nothing to read, so its end flag is already set
  // after Open.
  EXPECT_TRUE(reader.RightBuffer().EndFlag()) << "set from the start";
  const std::int16_t* p = nullptr;
  EXPECT_EQ(reader.RightBuffer().ReadRelative(0, 10, p), 0);
  EXPECT_EQ(Drain(reader.Buffer(), 32, 0).size(), 100u);
  EXPECT_TRUE(reader.Eof());
}

TEST_F(WavFileTest, FailuresRaiseTheirMessages) {
  const std::string missing = folder_.File("missing.wav");
  TWavFileReader reader(64);
  try {
    reader.Open(missing);
    FAIL() << "opened a missing file";
  } catch (const EOpenWaveError& error) {
    EXPECT_EQ(error.Message(), "Can not open file!\r" + missing);
  }
  // Reset on a reader with no file open throws the same open error type.
  EXPECT_THROW(reader.Buffer().Reset(), EOpenWaveError) << "reading with no file open";
  try {
    reader.Seek(0);
    FAIL();
  } catch (const EOpenWaveError& error) {
    EXPECT_EQ(error.Message(), "Not open file!");
  }

  TWavFileWriter writer(64);
  writer.SetFormat(1, 2, 8000);
  const std::string nowhere = folder_.File("no/such/folder/out.wav");
  try {
    writer.Open(nowhere);
    FAIL();
  } catch (const ECreateWaveError& error) {
    EXPECT_EQ(error.Message(), "Can not create file!\r" + nowhere);
  }
  const std::int16_t sample = 1;
  // Buffering needs no file, so this Write succeeds; the failure comes when Flush tries to send
  // the sample out.
  writer.Buffer().Write(&sample, 1);
  try {
    writer.Buffer().Flush();
    FAIL();
  } catch (const EOpenWaveError& error) {
    EXPECT_EQ(error.Message(), "Not open file!");
  }
  EXPECT_EQ(writer.Buffer().Count(), 1) << "a failed write keeps the samples";

  // Layouts the conversions cannot write are refused before any file is made.
  const std::string six = folder_.File("six.wav");
  writer.SetFormat(6, 2, 8000);
  EXPECT_THROW(writer.Open(six), ECreateWaveError);
  // 6 channels and 3 bytes per sample are both refused by Open, and no file appears.
  writer.SetFormat(1, 3, 8000);
  EXPECT_THROW(writer.Open(six), ECreateWaveError);
  EXPECT_FALSE(std::filesystem::exists(six));
}

TEST_F(WavFileTest, WriteErrorsAreNotReportedAsSuccess) {
  // Writes to /dev/full fail with no space left, so a failing write can be tested without filling
  // a real disk.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TWavFileWriter writer(65536);
  writer.SetFormat(1, 2, 8000);
  writer.Open("/dev/full");
  std::vector<std::int16_t> samples(65536, 7);
  // Exactly 65536 samples fill the buffer without sending anything out yet.
  writer.Buffer().Write(samples.data(), 65536);
  try {
    writer.Buffer().Write(samples.data(), 1);  // the full buffer goes out and the disk is full
    writer.UpdateHeader();
    FAIL() << "writing to a full disk succeeded";
  } catch (const EWriteWaveError& error) {
    // The message starts with "Write" and carries the path after a carriage return; which call
    // throws is left open.
    EXPECT_EQ(error.Message().rfind("Write", 0), 0u) << error.Message();
    EXPECT_NE(error.Message().find("\r/dev/full"), std::string::npos);
  }
}

// Every broken file is refused at open by every reader, with the open error and nothing else.
TEST_F(WavFileTest, BrokenFilesAreRefusedByEveryReader) {
  for (const std::string& file : BrokenFiles()) {
    TWavFileReader mono(65536);
    TStereoWavFileReader stereo(65536);
    // Each file goes through both reader kinds. The check after each attempt shows a refused Open
    // leaves the reader closed.
    for (TWavFileReader* reader : {&mono, static_cast<TWavFileReader*>(&stereo)}) {
      try {
        reader->Open(file);
        ADD_FAILURE() << file << " was opened";
      } catch (const EOpenWaveError& error) {
        EXPECT_EQ(error.Message(), "Can not open file!\r" + file);
      }
      EXPECT_FALSE(reader->IsOpen()) << file;
    }
  }
}

}  // namespace
