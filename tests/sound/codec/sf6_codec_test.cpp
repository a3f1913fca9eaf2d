/*
 * Tests the SF6 stream codec from end to end. The writer (a TSF6Codec built with settings, a
 * channel config and a bin count) queues frames for each channel. It writes a 120-bit header and
 * then blocks of frames to a transmitter that hands bit blocks to a TBlockSink. A reader gets the
 * stream back in one of two ways: a pull reader (CreateReader plus ReadFrame over a TModelReader
 * limited to some number of bits), or a push reader (TBlockDecoder, where each PutBlock on a
 * TMemReceiver runs DecodeAvailable, which passes frames to an OnFrame callback). The tests cover
 * the header layout and its checks, block headers, queueing and flushing, refusal of bad input,
 * and that both readers give the same frames however the stream is cut.
 */
#include "sound/codec/sf6_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>

#include "bit_transport_model.h"
#include "scratch_folder.h"
#include "sound/sf6_test_files.h"

namespace {

constexpr double Pi = std::numbers::pi;

// Builds a silence frame, which has only a sample count and a kind; its Levels and Phases stay
// empty.
TCodecFrame Silence(std::int32_t count) {
  TCodecFrame frame;
  frame.Count = count;
  frame.Kind = FrameSilence;
  return frame;
}

// Builds a spectral frame with nbins + 1 entries, so NBins is the highest bin index (127 gives 128
// entries). About three bins in four get the removed marker (level 512, phase Pi/2). The rest get
// a level in 0..70 and a phase in 0..2 Pi. Each call draws from the shared generator, so a seed
// fixes the whole sequence of frames.
TCodecFrame RandomSpectral(std::mt19937& random, std::int32_t nbins, std::int32_t count) {
  std::uniform_real_distribution<double> level(0.0, 70.0);
  std::uniform_real_distribution<double> phase(0.0, 2 * Pi);
  TCodecFrame frame;
  frame.Count = count;
  frame.Kind = FrameSpectral;
  frame.NBins = nbins;
  for (std::int32_t b = 0; b <= nbins; ++b) {
    // random() % 4 != 0 holds for three values out of four, so roughly a quarter of the bins carry
    // real data.
    const bool removed = random() % 4 != 0;
    frame.Levels.push_back(removed ? 512.0 : level(random));
    frame.Phases.push_back(removed ? Pi / 2 : phase(random));
  }
  return frame;
}

// Pairs a frame with the channel it was written to or read from.
struct TChannelFrame {
  std::int32_t Channel;
  TCodecFrame Frame;
};

// Compares two frame lists in order by channel, count, kind, levels and phases. NBins is not
// compared.
bool SameFrames(const std::vector<TChannelFrame>& a, const std::vector<TChannelFrame>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const TCodecFrame& x = a[i].Frame;
    const TCodecFrame& y = b[i].Frame;
    if (a[i].Channel != b[i].Channel || x.Count != y.Count || x.Kind != y.Kind || x.Levels != y.Levels ||
        x.Phases != y.Phases) {
      return false;
    }
  }
  return true;
}

// Writes frames through a writer into memory blocks.
TBlockSink WriteStream(const TCoderSettings& settings, const TChannelConfig& config, std::int32_t nbins,
                       const std::vector<TChannelFrame>& frames, TSF6Stat* stat = nullptr) {
  // The inner scope below destroys the writer and the transmitter before the sink is returned, so
  // anything they hand on when destroyed is already in it.
  TBlockSink sink;
  {
    TMemTransmiter transmitter(1024, &TBlockSink::Receive, &sink);
    TSF6Codec writer(settings, config, nbins, stat, transmitter);
    for (const TChannelFrame& item : frames) writer.PutFrame(item.Channel, item.Frame);
    writer.Finish();
  }
  return sink;
}

// Reads the first Limit bits like the file reader: frames until ReadFrame says no more.
// Ends, when given, gets the stream position after each frame.
std::vector<TChannelFrame> ReadWhole(const TBitModel& stream, std::int64_t limit = -1,
                                     std::vector<std::int64_t>* ends = nullptr) {
  // A negative limit means the whole stream. Otherwise the transport stops after limit bits, as a
  // file that was cut short would.
  TModelReader transport(stream, limit < 0 ? stream.Size() : limit);
  TCoderSettings settings{};
  TChannelConfig config{};
  auto reader = TSF6Codec::CreateReader(settings, config, transport);
  std::vector<TChannelFrame> frames;
  TChannelFrame item{};
  // One item is reused for every frame: the list keeps a copy, and the item's frame is freed
  // before the next read fills it again.
  while (reader->ReadFrame(item.Channel, item.Frame)) {
    frames.push_back(item);
    // Records the transport position after each complete frame. The cut test uses these positions
    // to work out how many frames a prefix holds.
    if (ends != nullptr) ends->push_back(transport.Position());
    FreeCodecFrame(item.Frame);
  }
  return frames;
}

// The block decoder's road: pieces of the stream handed to a receiver one after the other.
class TBlockDecoder {
 public:
  // Wires a push reader to the receiver. Each data arrival calls DecodeAvailable, so frames are
  // decoded inside PutBlock and collected by the OnFrame callback in stream order. The members are
  // public so that tests can inspect the receiver's block count.
  TBlockDecoder() {
    reader_ = TSF6Codec::CreateReaderEx(settings_, config_, receiver_);
    reader_->SetOnFrame([this](std::int32_t channel, const TCodecFrame& frame) {
      TChannelFrame item{channel, {}};
      // The callback only gets a const reference, so the frame is copied into an owned item before
      // it is stored.
      CopyCodecFrame(frame, item.Frame);
      Frames.push_back(item);
    });
    receiver_.SetOnData([this](std::int64_t available) { reader_->DecodeAvailable(available); });
  }

  // Bits From..From+Count of the stream as one block, with garbage after its last bit.
  void Feed(const TBitModel& stream, std::int64_t from, std::int64_t count) {
    // Words start filled with a nonzero pattern, so any bits past Count in the last word are
    // garbage that the decoder must ignore.
    std::vector<std::uint32_t> words(static_cast<std::size_t>((count + 31) / 32), 0x5A5A5A5A);
    for (std::int64_t i = 0; i < count; ++i) {
      std::uint32_t& word = words[static_cast<std::size_t>(i / 32)];
      // Bits go MSB first. Stream bit from + 33, for example, lands in word 1 under mask 1 << 30.
      const std::uint32_t mask = 1u << (31 - i % 32);
      word = stream.Bits[static_cast<std::size_t>(from + i)] ? word | mask : word & ~mask;
    }
    receiver_.PutBlock(words.data(), static_cast<std::int32_t>(count));
  }
  // Feeds consecutive pieces that start at bit 0. The pieces are expected to add up to at most the
  // stream size.
  void FeedPieces(const TBitModel& stream, const std::vector<std::int64_t>& pieces) {
    std::int64_t at = 0;
    for (const std::int64_t piece : pieces) {
      Feed(stream, at, piece);
      at += piece;
    }
  }

  std::vector<TChannelFrame> Frames;
  TCoderSettings settings_{};
  TChannelConfig config_{};
  TMemReceiver receiver_;
  std::unique_ptr<TSF6Codec> reader_;
};

// A stream built field by field.
TBitModel Header(std::uint64_t rate, std::uint64_t nbins, std::uint64_t channels, std::uint64_t overlap,
                 std::uint64_t maxPhases, std::uint64_t phaseBits, std::uint64_t gridOrder, std::uint64_t levelRange) {
  // Field widths are 32 + 16 + 16 + 8 + 16 + 16 + 4 + 4 + 8 = 120 bits, the header size the other
  // tests count from. Overlap is given in hundredths of a percent (2500 reads back as 25.0, and
  // 9999 is 99.99 %).
  TBitModel model;
  model.Append(0x00364653, 32);
  model.Append(rate, 16);
  model.Append(nbins, 16);
  model.Append(channels, 8);
  model.Append(overlap, 16);
  model.Append(maxPhases, 16);
  model.Append(phaseBits, 4);
  model.Append(gridOrder, 4);
  model.Append(levelRange, 8);
  return model;
}

std::vector<TChannelFrame> MixedFrames(std::int32_t channels, std::int32_t nbins, int perChannel, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<TChannelFrame> frames;
  for (int i = 0; i < perChannel; ++i) {
    for (std::int32_t channel = 0; channel < channels; ++channel) {
      if (i % 5 == 3) {
        frames.push_back({channel, Silence(static_cast<std::int32_t>(random() % 90000))});
      } else {
        frames.push_back(
            {channel, RandomSpectral(random, nbins, 1 + static_cast<std::int32_t>(random() % (2 * (nbins + 1))))});
      }
    }
  }
  return frames;
}

}  // namespace

// ---- the header -----------------------------------------------------------------------------

TEST(SF6Codec, AFileWithNoFrameIsTheSixteenHeaderBytes) {
  const testutil::ScratchFolder folder;
  const std::filesystem::path path = folder.File("empty.sf6");
  TCoderSettings settings = sf6test::ReferenceSettings();
  const TChannelConfig config{1, 8000, 0};
  {
    TFileTransiver transport(TTransiverMode::Writer, path.string());
    {
      TSF6Codec writer(settings, config, 127, nullptr, transport);
      // The bit count is already 120 right after construction, so the writer puts out the header
      // before any frame arrives.
      EXPECT_EQ(writer.GetBitCount(), 120);
      EXPECT_EQ(writer.GetChannelBits(), 0);
    }
    // The file holds 16 bytes, which is 128 bits: the 120 header bits plus padding to a whole
    // number of bytes.
    transport.Close();
  }
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, std::string("\x53\x46\x36\x00\x7F\x00\x40\x1F\x00\xC4\x09\x01\x00\x3C\x45\x14", 16));

  TFileTransiver transport(TTransiverMode::Reader, path.string());
  // Fields that the header does not carry (FrameSize, and Reserved in the config) are preset to
  // odd values to show that the reader leaves them alone.
  TCoderSettings read{};
  read.FrameSize = 1234;
  TChannelConfig readConfig{0, 0, 77};
  auto reader = TSF6Codec::CreateReader(read, readConfig, transport);
  ASSERT_TRUE(reader->HeaderRead());
  EXPECT_EQ(reader->GetNBins(), 127);
  const double overlap = read.Overlap;  // a packed field: no reference to it
  EXPECT_EQ(overlap, 25.0);
  EXPECT_EQ(read.MaxPhases, 20);
  EXPECT_EQ(read.PhaseBits, 4);
  EXPECT_EQ(read.GridOrder, 5);
  EXPECT_EQ(read.LevelRange, 60);
  EXPECT_EQ(read.FrameSize, 1234);  // not a header field
  EXPECT_EQ(readConfig.Channels, 1);
  EXPECT_EQ(readConfig.Rate, 8000);
  EXPECT_EQ(readConfig.Reserved, 77);
  std::int32_t channel = 0;
  TCodecFrame frame;
  EXPECT_FALSE(reader->ReadFrame(channel, frame));  // the padding runs out before a block header
}

// Cases that are accepted and refused mark the limits of the header checks. The bin count plus one
// must be a power of two, with a frame of 2 (nbins + 1) samples from 16 (nbins 7) to 2048 (nbins
// 1023). There must be 1 to 255 channels, overlap below 10000 hundredths, and phase bits whenever
// phases are allowed.
TEST(SF6Codec, HeadersThatDescribeNoUsableStreamAreRefused) {
  struct Case {
    const char* What;
    TBitModel Stream;
    bool Refused;
  };
  const Case cases[] = {
      {"valid", Header(8000, 127, 1, 2500, 20, 4, 5, 60), false},
      {"smallest frame", Header(8000, 7, 1, 2500, 20, 4, 5, 60), false},
      {"largest frame", Header(8000, 1023, 2, 0, 20, 4, 5, 60), false},
      {"no phases, no phase bits", Header(8000, 127, 1, 2500, 0, 0, 0, 60), false},
      {"overlap 99.99 %", Header(8000, 127, 1, 9999, 20, 4, 5, 60), false},
      {"finest grid, 255 channels", Header(8000, 127, 255, 2500, 20, 15, 15, 255), false},
      {"bins not a power of two", Header(8000, 100, 1, 2500, 20, 4, 5, 60), true},
      {"frame below 16 samples", Header(8000, 3, 1, 2500, 20, 4, 5, 60), true},
      {"frame above 2048 samples", Header(8000, 2047, 1, 2500, 20, 4, 5, 60), true},
      {"65536 bins", Header(8000, 65535, 1, 2500, 20, 4, 5, 60), true},
      {"no channel", Header(8000, 127, 0, 2500, 20, 4, 5, 60), true},
      {"phases without bits", Header(8000, 127, 1, 2500, 1, 0, 5, 60), true},
      {"overlap 100 %", Header(8000, 127, 1, 10000, 20, 4, 5, 60), true},
      {"overlap 655 %", Header(8000, 127, 1, 65535, 20, 4, 5, 60), true},
  };
  for (const Case& c : cases) {
    TCoderSettings settings{};
    TChannelConfig config{};
    TModelReader transport(c.Stream, c.Stream.Size());
    if (c.Refused) {
      EXPECT_THROW(TSF6Codec::CreateReader(settings, config, transport), ESF6StreamError) << c.What;
      // A refused header must leave the caller's config untouched, so Channels keeps its zero
      // initial value.
      EXPECT_EQ(config.Channels, 0) << c.What << ": nothing is taken from a refused header";
      // The block decoder refuses it as it arrives, and every block after.
      TBlockDecoder decoder;
      EXPECT_THROW(decoder.Feed(c.Stream, 0, c.Stream.Size()), ESF6StreamError) << c.What;
      // A second feed after the failure must throw again rather than pick up from the middle of a
      // bad stream.
      EXPECT_THROW(decoder.Feed(c.Stream, 0, 32), ESF6StreamError) << c.What;
    } else {
      EXPECT_TRUE(TSF6Codec::CreateReader(settings, config, transport)->HeaderRead()) << c.What;
    }
  }
}

TEST(SF6Codec, AShortHeaderIsNotReadYet) {
  const TBitModel stream = Header(8000, 127, 1, 2500, 20, 4, 5, 60);
  // Every limit here is below the 120 header bits. Such a reader is neither refused nor ready, and
  // ReadFrame simply reports no frame.
  for (std::int64_t limit : {0, 1, 100, 119}) {
    TCoderSettings settings{};
    TChannelConfig config{};
    TModelReader transport(stream, limit);
    auto reader = TSF6Codec::CreateReader(settings, config, transport);
    EXPECT_FALSE(reader->HeaderRead()) << limit;
    std::int32_t channel = 0;
    TCodecFrame frame;
    EXPECT_FALSE(reader->ReadFrame(channel, frame));
  }
}

// ---- blocks ---------------------------------------------------------------------------------

TEST(SF6Codec, BlockHeadersCarryAsManyChannelBitsAsTheChannelCountNeeds) {
  // The channel field is as wide as needed to hold channels - 1: 1 channel takes 0 bits, 3 and 4
  // take 2, and 255 takes 8.
  const std::pair<std::int32_t, int> cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {6, 3}, {8, 3}, {255, 8}};
  for (const auto& [channels, channelBits] : cases) {
    const TBlockSink sink = WriteStream(sf6test::ReferenceSettings(), TChannelConfig{channels, 8000, 0}, 127,
                                        {{channels - 1, Silence(100)}});
    // The size is the header plus the channel field, a 2-bit kind, a 6-bit frame count and one
    // 16-bit silence run. For 3 channels that is 120 + 2 + 2 + 6 + 16 = 146 bits.
    EXPECT_EQ(sink.Stream.Size(), 120 + channelBits + 2 + 6 + 16) << channels << " channels";
    EXPECT_EQ(sink.Stream.Field(120, channelBits), static_cast<std::uint64_t>(channels - 1));
    const auto frames = ReadWhole(sink.Stream);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Channel, channels - 1);
  }
}

TEST(SF6Codec, SilenceIsMergedIntoRunsOfAtMost65535UnderHeadersOfAtMost63Runs) {
  struct Case {
    std::vector<std::int32_t> Frames;
    std::vector<std::vector<std::int64_t>> Blocks;  // the runs under each block header
  };
  // With a 6-bit count and 16-bit runs, one block holds at most 63 runs of 65535 samples.
  std::vector<std::int64_t> full63(63, 65535);
  // Adjacent silence on one channel is summed and then split into runs. For example, 200000 = 3 x
  // 65535 + 3395, and 100000 + 0 + 99999 + 1 gives the same 200000.
  const Case cases[] = {
      {{65535}, {{65535}}},
      {{131070}, {{65535, 65535}}},
      {{200000}, {{65535, 65535, 65535, 3395}}},
      {{100000, 0, 99999, 1}, {{65535, 65535, 65535, 3395}}},
      {{63 * 65535 + 1}, {full63, {1}}},
      {{7}, {{7}}},
  };
  for (const Case& c : cases) {
    std::vector<TChannelFrame> frames;
    for (const std::int32_t count : c.Frames) frames.push_back({0, Silence(count)});
    TSF6Stat stat(8000);
    const TBlockSink sink = WriteStream(sf6test::ReferenceSettings(), TChannelConfig{1, 8000, 0}, 127, frames, &stat);
    std::vector<std::vector<std::int64_t>> blocks;
    // Walks the blocks by hand. There is one channel, so the channel field is empty and each block
    // is a 2-bit kind, a 6-bit count and then that many 16-bit runs.
    std::int64_t at = 120;
    std::int64_t total = 0;
    while (at < sink.Stream.Size()) {
      EXPECT_EQ(sink.Stream.Field(at, 2), 0u);  // kind 0
      const auto count = static_cast<std::int64_t>(sink.Stream.Field(at + 2, 6));
      at += 8;
      blocks.emplace_back();
      for (std::int64_t i = 0; i < count; ++i, at += 16) {
        blocks.back().push_back(static_cast<std::int64_t>(sink.Stream.Field(at, 16)));
        total += blocks.back().back();
      }
    }
    EXPECT_EQ(blocks, c.Blocks) << c.Frames[0];
    // One statistics record for the whole queue, carrying all its bits.
    EXPECT_EQ(stat.Samples[0], total);
    EXPECT_EQ(stat.Bits[0], sink.Stream.Size() - 120);

    const auto read = ReadWhole(sink.Stream);
    std::size_t runs = 0;
    for (const auto& block : c.Blocks) runs += block.size();
    // On reading, each silence run comes back as its own frame, so the frame count equals the
    // total number of runs.
    EXPECT_EQ(read.size(), runs);
  }
}

// A silence of zero samples must write nothing that ends the stream, so the second spectral frame
// is still read.
TEST(SF6Codec, SilenceOfNoSamplesDoesNotEndTheStream) {
  std::mt19937 random(1);
  const std::vector<TChannelFrame> frames = {
      {0, RandomSpectral(random, 127, 256)}, {0, Silence(0)}, {0, RandomSpectral(random, 127, 256)}};
  const TBlockSink sink = WriteStream(sf6test::ReferenceSettings(), TChannelConfig{1, 8000, 0}, 127, frames);
  const auto read = ReadWhole(sink.Stream);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].Frame.Count, 256);
}

TEST(SF6Codec, QueuesAreWrittenOutWhenFullOrWhenTheKindChanges) {
  std::mt19937 random(2);
  TBlockSink sink;
  TMemTransmiter transmitter(1024, &TBlockSink::Receive, &sink);
  TSF6Stat stat(8000);
  const TCoderSettings settings = sf6test::ReferenceSettings();
  TSF6Codec writer(settings, TChannelConfig{2, 8000, 0}, 127, &stat, transmitter);
  // Thirty-two spectral frames fill channel 0's queue without writing anything, so the bit count
  // stays at the header's 120.
  for (int i = 0; i < 32; ++i) writer.PutFrame(0, RandomSpectral(random, 127, 256));
  EXPECT_EQ(writer.GetBitCount(), 120);
  // The 33rd frame forces the full queue of 32 out as one block and starts a new queue.
  writer.PutFrame(0, RandomSpectral(random, 127, 256));  // the 33rd
  const std::int64_t afterFirstBlock = writer.GetBitCount();
  EXPECT_GT(afterFirstBlock, 120);
  EXPECT_EQ(stat.Frames[0], 32);

  writer.PutFrame(1, RandomSpectral(random, 127, 256));
  EXPECT_EQ(writer.GetBitCount(), afterFirstBlock);  // another channel's queue
  // A change of kind on a channel flushes that channel's pending queue before the new frame is
  // queued.
  writer.PutFrame(1, Silence(10));                   // another kind: channel 1's frame goes out now
  EXPECT_GT(writer.GetBitCount(), afterFirstBlock);
  EXPECT_EQ(stat.Frames[0], 33);
  // Finish flushes the queues that remain.
  writer.Finish();
  EXPECT_EQ(stat.Frames[0], 34);
  EXPECT_EQ(stat.Samples[0], 10);
  // Every bit after the header is some frame's; block headers count with the first frame after them.
  EXPECT_EQ(stat.Bits[0] + stat.Bits[1] + stat.Bits[2], writer.GetBitCount() - 120);
  EXPECT_EQ(stat.Bits[2], 0);  // blocks are labelled kind 2, the statistics keep the frames' own kind
}

TEST(SF6Codec, SpectralBlocksAreReadWithTheBlocksKind) {
  std::mt19937 random(3);
  const TBlockSink sink = WriteStream(sf6test::ReferenceSettings(), TChannelConfig{1, 8000, 0}, 127,
                                      {{0, RandomSpectral(random, 127, 200)}});
  // The writer labels a spectral block with wire code 3. It reads back as FrameSpectral2 below.
  EXPECT_EQ(sink.Stream.Field(120, 2), 3u);  // wire code of kind 2
  EXPECT_EQ(sink.Stream.Field(122, 6), 1u);
  // After the 6-bit frame count comes each frame's 12-bit sample count, here 200.
  EXPECT_EQ(sink.Stream.Field(128, 12), 200u);
  const auto read = ReadWhole(sink.Stream);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Frame.Kind, FrameSpectral2);
  EXPECT_EQ(read[0].Frame.NBins, 127);
  EXPECT_EQ(read[0].Frame.Levels.size(), 128u);

  // A block coded kind 1 reads as kind 1; kind 3 and count 0 end the reading.
  for (const auto& [code, kind, frames] :
       {std::tuple{1u, FrameSpectral, 1u}, {2u, FrameNoBody, 0u}, {3u, FrameSpectral2, 1u}}) {
    // A hand-built stream: 8 bins, no phases, then one block of one 16-sample frame followed by a
    // block whose count is zero.
    TBitModel stream = Header(8000, 7, 1, 0, 0, 0, 0, 60);
    stream.Append(code, 2);
    stream.Append(1, 6);
    stream.Append(16, 12);
    stream.Append(0, 4);  // no coded bin
    stream.Append(0, 8);  // a block of count 0
    const auto frames2 = ReadWhole(stream);
    ASSERT_EQ(frames2.size(), frames) << code;
    if (frames > 0) {
      EXPECT_EQ(frames2[0].Frame.Kind, kind);
    }
  }
}

TEST(SF6Codec, FramesAndBlocksThatDoNotFitTheHeaderAreRefused) {
  struct Case {
    const char* What;
    std::uint64_t Channels, Channel, Count;
    bool Refused;
  };
  // 8 bins: a frame stands for 1 to 16 samples.
  const Case cases[] = {
      {"16 samples", 1, 0, 16, false},    {"1 sample", 1, 0, 1, false},  {"17 samples", 1, 0, 17, true},
      {"4095 samples", 1, 0, 4095, true}, {"no samples", 1, 0, 0, true}, {"channel 2 of 3", 3, 2, 16, false},
      {"channel 3 of 3", 3, 3, 16, true},
  };
  for (const Case& c : cases) {
    TBitModel stream = Header(8000, 7, c.Channels, 0, 0, 0, 0, 60);
    // One channel needs no channel field. Three channels need 2 bits, which can also carry the
    // out-of-range value 3.
    stream.Append(c.Channel, c.Channels == 1 ? 0 : 2);
    stream.Append(3, 2);
    stream.Append(1, 6);
    stream.Append(c.Count, 12);
    stream.Append(0, 4);
    if (c.Refused) {
      EXPECT_THROW(ReadWhole(stream), ESF6StreamError) << c.What;
      TBlockDecoder decoder;
      EXPECT_THROW(decoder.Feed(stream, 0, stream.Size()), ESF6StreamError) << c.What;
      // A frame that fails the checks is not delivered to the callback.
      EXPECT_TRUE(decoder.Frames.empty());
    } else {
      EXPECT_EQ(ReadWhole(stream).size(), 1u) << c.What;
    }
  }
}

TEST(SF6Codec, TheWriterRefusesWhatTheStreamCannotHold) {
  struct Case {
    const char* What;
    TCoderSettings Settings;
    TChannelConfig Config;
    std::int32_t NBins;
  };
  const TCoderSettings good = sf6test::ReferenceSettings();
  auto with = [&](auto change) {
    TCoderSettings settings = good;
    change(settings);
    return settings;
  };
  // Each case is refused at construction. The limits are 1 to 255 channels, a rate that fits 16
  // bits and is not 0, a legal bin count, overlap in 0 up to below 99.99, and grid order and phase
  // bits of at most 15. Phase bits may not be 0 while phases are allowed, phases must number fewer
  // than 65536, and the level range must be 1..255.
  const Case cases[] = {
      {"no channel", good, {0, 8000, 0}, 127},
      {"5 channels in 2 bits", good, {5, 8000, 0}, 127},
      {"256 channels", good, {256, 8000, 0}, 127},
      {"rate 0", good, {1, 0, 0}, 127},
      {"rate 65536", good, {1, 65536, 0}, 127},
      {"bins not a power of two", good, {1, 8000, 0}, 100},
      {"frame of 4096 samples", good, {1, 8000, 0}, 2047},
      {"overlap 100", with([](TCoderSettings& s) { s.Overlap = 100; }), {1, 8000, 0}, 127},
      {"overlap 99.999", with([](TCoderSettings& s) { s.Overlap = 99.999; }), {1, 8000, 0}, 127},
      {"negative overlap", with([](TCoderSettings& s) { s.Overlap = -1; }), {1, 8000, 0}, 127},
      {"overlap not a number", with([](TCoderSettings& s) { s.Overlap = NAN; }), {1, 8000, 0}, 127},
      {"grid order 16", with([](TCoderSettings& s) { s.GridOrder = 16; }), {1, 8000, 0}, 127},
      {"phase bits 16", with([](TCoderSettings& s) { s.PhaseBits = 16; }), {1, 8000, 0}, 127},
      {"phases without bits", with([](TCoderSettings& s) { s.PhaseBits = 0; }), {1, 8000, 0}, 127},
      {"65536 phases", with([](TCoderSettings& s) { s.MaxPhases = 65536; }), {1, 8000, 0}, 127},
      {"level range 0", with([](TCoderSettings& s) { s.LevelRange = 0; }), {1, 8000, 0}, 127},
      {"level range 256", with([](TCoderSettings& s) { s.LevelRange = 256; }), {1, 8000, 0}, 127},
  };
  for (const Case& c : cases) {
    TBlockSink sink;
    TMemTransmiter transmitter(1024, &TBlockSink::Receive, &sink);
    EXPECT_THROW(TSF6Codec(c.Settings, c.Config, c.NBins, nullptr, transmitter), ESF6WriteError) << c.What;
    // Nothing reaches the transmitter from a refused writer; in particular the header is not
    // written.
    EXPECT_EQ(transmitter.GetBitCount(), 0) << c.What;
  }

  std::mt19937 random(4);
  TBlockSink sink;
  TMemTransmiter transmitter(1024, &TBlockSink::Receive, &sink);
  TSF6Codec writer(good, TChannelConfig{2, 8000, 0}, 127, nullptr, transmitter);
  // Each refused frame fails on its own: a channel outside 0..1, a negative count, a bin count
  // that differs from the writer's 127, a count above 256 or equal to 0 for a spectral frame, a
  // NaN phase, and an unknown kind.
  EXPECT_THROW(writer.PutFrame(2, Silence(10)), ESF6WriteError);
  EXPECT_THROW(writer.PutFrame(-1, Silence(10)), ESF6WriteError);
  EXPECT_THROW(writer.PutFrame(0, Silence(-1)), ESF6WriteError);
  EXPECT_THROW(writer.PutFrame(0, RandomSpectral(random, 63, 128)), ESF6WriteError);
  EXPECT_THROW(writer.PutFrame(0, RandomSpectral(random, 127, 257)), ESF6WriteError);
  EXPECT_THROW(writer.PutFrame(0, RandomSpectral(random, 127, 0)), ESF6WriteError);
  TCodecFrame noNumber = RandomSpectral(random, 127, 256);
  noNumber.Phases[5] = NAN;
  EXPECT_THROW(writer.PutFrame(0, noNumber), ESF6WriteError);
  TCodecFrame unknownKind = Silence(5);
  unknownKind.Kind = 4;
  EXPECT_THROW(writer.PutFrame(0, unknownKind), ESF6WriteError);
  // A refused PutFrame leaves the writer in a state that still accepts valid frames.
  writer.PutFrame(0, RandomSpectral(random, 127, 256));  // still usable
}

// ---- reading a stream in pieces ------------------------------------------------------------

TEST(SF6Codec, AStreamReadsBackTheSameWholeOrInAnyPieces) {
  for (const std::int32_t channels : {1, 2}) {
    // The channel count doubles as the seed, so the two rounds use different frames.
    const auto written = MixedFrames(channels, 127, 12, static_cast<unsigned>(channels));
    const TBlockSink sink = WriteStream(sf6test::ReferenceSettings(), TChannelConfig{channels, 11025, 0}, 127, written);
    const TBitModel& stream = sink.Stream;
    const auto whole = ReadWhole(stream);

    // Each channel's frames come back in order, with their counts; silence runs split long silence.
    for (std::int32_t channel = 0; channel < channels; ++channel) {
      // Totals are compared rather than frames, because long silence comes back split into runs of
      // at most 65535 samples.
      std::int64_t writtenSamples = 0, readSamples = 0;
      for (const auto& item : written) writtenSamples += item.Channel == channel ? item.Frame.Count : 0;
      for (const auto& item : whole) readSamples += item.Channel == channel ? item.Frame.Count : 0;
      EXPECT_EQ(readSamples, writtenSamples) << "channel " << channel;
    }

    TBlockDecoder allAtOnce;
    allAtOnce.Feed(stream, 0, stream.Size());
    EXPECT_TRUE(SameFrames(allAtOnce.Frames, whole));

    // Split at every word boundary.
    for (std::int64_t split = 32; split < stream.Size(); split += 32) {
      TBlockDecoder decoder;
      decoder.FeedPieces(stream, {split, stream.Size() - split});
      ASSERT_TRUE(SameFrames(decoder.Frames, whole)) << "split at bit " << split;
    }

    // Word by word, and in pieces of any size (blocks that end inside a word included).
    std::mt19937 random(99);
    for (int round = 0; round < 4; ++round) {
      std::vector<std::int64_t> pieces;
      for (std::int64_t left = stream.Size(); left > 0;) {
        // Round 0 feeds 32-bit words. Later rounds feed random sizes of 1 to round x 50 bits, so
        // blocks often end inside a word.
        const std::int64_t piece = std::min<std::int64_t>(left, round == 0 ? 32 : 1 + random() % (round * 50));
        pieces.push_back(piece);
        left -= piece;
      }
      TBlockDecoder decoder;
      decoder.FeedPieces(stream, pieces);
      EXPECT_TRUE(SameFrames(decoder.Frames, whole)) << "round " << round;
    }
  }
}

TEST(SF6Codec, AStreamCutAtAnyBitGivesItsCompleteFramesAndThenNoMore) {
  const auto written = MixedFrames(2, 63, 4, 17);
  TCoderSettings settings = sf6test::ReferenceSettings();
  // A smaller MaxPhases keeps frames short, so the loop over every cut bit stays affordable.
  settings.MaxPhases = 6;
  const TBlockSink sink = WriteStream(settings, TChannelConfig{2, 8000, 0}, 63, written);
  const TBitModel& stream = sink.Stream;
  std::vector<std::int64_t> ends;
  const auto whole = ReadWhole(stream, -1, &ends);
  ASSERT_EQ(ends.size(), whole.size());

  // Every cut from 0 to the full size is tried, including cuts inside the header.
  for (std::int64_t cut = 0; cut <= stream.Size(); ++cut) {
    // ends is ascending, and upper_bound counts the frames whose end is at or before the cut. With
    // ends {200, 350}, for instance, a cut at 349 gives 1 and a cut at 350 gives 2.
    const std::size_t complete =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
    const auto read = ReadWhole(stream, cut);
    ASSERT_EQ(read.size(), complete) << "cut at bit " << cut;
    ASSERT_TRUE(SameFrames(
        read, std::vector<TChannelFrame>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(complete))));

    // The block decoder delivers the same, and the rest once the remaining bits arrive.
    TBlockDecoder decoder;
    decoder.Feed(stream, 0, cut);
    ASSERT_EQ(decoder.Frames.size(), complete) << "cut at bit " << cut;
    // The rest of the stream arrives as a second block, and the decoder must finish the partly
    // read frame from it.
    decoder.Feed(stream, cut, stream.Size() - cut);
    ASSERT_TRUE(SameFrames(decoder.Frames, whole)) << "cut at bit " << cut;
  }
}

TEST(SF6Codec, CommittedFramesReleaseTheBlocksBehindThem) {
  const auto written = MixedFrames(1, 127, 10, 23);
  const TBlockSink sink = WriteStream(sf6test::ReferenceSettings(), TChannelConfig{1, 8000, 0}, 127, written);
  TBlockDecoder decoder;
  std::size_t most = 0;
  for (std::int64_t at = 0; at < sink.Stream.Size(); at += 32) {
    decoder.Feed(sink.Stream, at, std::min<std::int64_t>(32, sink.Stream.Size() - at));
    // The header is read whole or not at all, so its blocks wait for it.
    if (at >= 128) most = std::max(most, decoder.receiver_.GetBlockCount());
  }
  EXPECT_EQ(decoder.Frames.size(), ReadWhole(sink.Stream).size());
  EXPECT_LE(decoder.receiver_.GetBlockCount(), 1u);
  // A frame that is partly decoded keeps what it has, so at most the current block and one more
  // are held at any time.
  EXPECT_LE(most, 2u);  // a frame half read keeps what it has, not the blocks it came in
}

TEST(SF6Codec, TheCoderHandsOnBlocksOf8160Bits) {
  const auto written = MixedFrames(1, 255, 30, 31);
  const TBlockSink sink = WriteStream(sf6test::ReferenceSettings(), TChannelConfig{1, 8000, 0}, 255, written);
  ASSERT_GT(sink.BlockBits.size(), 2u);
  // Every block except the last carries exactly 8160 bits, and the last may be shorter.
  for (std::size_t i = 0; i + 1 < sink.BlockBits.size(); ++i) EXPECT_EQ(sink.BlockBits[i], 8160);
  EXPECT_LE(sink.BlockBits.back(), 8160);
}
