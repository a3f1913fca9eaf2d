/*
 * Tests the block codec's handle interface: coders and decoders opened from one shared table of
 * handles, refusal of settings the stream cannot hold, and coded words that must match the file
 * coder's pipeline bit for bit. Helpers build a synthetic voiced signal, collect callback output
 * in sinks, and run round trips of CodStart, CodeChannelBlock and CodecDone, then DecStart, Decode
 * and CodecDone. Later tests feed malformed streams, use callbacks that call back in or throw, run
 * many threads at once, and load the same six entry points from the shared library. Each test
 * closes every handle it opens, because others expect handle 1 to be free when they start.
 */
#include "sound/codec/block_codec.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <numbers>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bit_transport_model.h"
#include "reference_settings.h"
#include "scratch_folder.h"
#include "sound/codec/block_codec_table.h"
#include "sound/codec/rounding.h"

namespace {

using namespace blockcodec;

constexpr double Pi = std::numbers::pi;

// Every test starts from this record and changes single fields. The cases below show its frame
// size is 512: at 50 % overlap a whole frame consumes 256 samples, and 511 samples count as a
// short frame.
TCoderSettings VoiceSettings() { return testutil::VoiceCoderSettings<TCoderSettings>(); }

// A voiced sound with a wandering pitch and a swelling envelope, different per seed.
std::vector<std::int16_t> Voice(std::int32_t count, std::int32_t rate, std::uint32_t seed) {
  // Deterministic for a given seed, so two runs of any test code identical input.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  // The base pitch takes seven values 17 Hz apart, for example 110 + 17 × 2 = 144 Hz for seed 2.
  const double pitch = 110.0 + 17.0 * (seed % 7);
  for (std::int32_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The envelope swings between 0.55 − 0.45 = 0.1 and 1.0, so the level changes from frame to
    // frame.
    const double envelope = 0.55 + 0.45 * std::sin(2 * Pi * (1.5 + 0.1 * (seed % 3)) * t);
    // Adds a ±5 % vibrato at 2 Hz, so the pitch is never steady over a frame.
    const double f0 = pitch * (1.0 + 0.05 * std::sin(2 * Pi * 2.0 * t));
    double value = 0;
    // Six harmonics with amplitudes 1/h add up to at most 2.45. The peak is then 9000 × 1.0 × 2.45
    // ≈ 22050, which stays inside the int16 range, so the cast below never wraps.
    for (int harmonic = 1; harmonic <= 6; ++harmonic) {
      value += std::sin(2 * Pi * f0 * harmonic * t + seed) / harmonic;
    }
    samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(9000.0 * envelope * value));
  }
  return samples;
}

// ---- what the callbacks deliver -----------------------------------------------------------

struct TWordSink {
  // All delivered words, concatenated in the order the callback received them.
  std::vector<std::uint32_t> Words;
  // The bit count of each callback, which shows where block boundaries fall.
  std::vector<std::int32_t> BlockBits;
  // The running total of bits, which gives the stream length for decoding.
  std::int64_t Bits = 0;

  // Rounds the bit count up to whole words: 8160 bits are 255 words and a 120-bit header is 4
  // words, the last one only partly used.
  static void Receive(void* ctx, const std::uint32_t* words, std::int32_t nbits) {
    auto* sink = static_cast<TWordSink*>(ctx);
    // Every block but the last carries whole words, so the blocks simply follow each other.
    sink->Words.insert(sink->Words.end(), words, words + (nbits + 31) / 32);
    sink->BlockBits.push_back(nbits);
    sink->Bits += nbits;
  }
};

// Collects decoded samples per channel and records the channel order of the calls, so tests can
// compare both what was delivered and when.
struct TSampleSink {
  // Indexed by channel number and grown on demand, so a channel's vector exists only once that
  // channel, or a higher one, has been delivered.
  std::vector<std::vector<std::int16_t>> Channels;
  std::vector<std::int32_t> Calls;  // the channel of each delivery

  // Receives one block of samples for one channel and appends it to that channel's vector.
  static void Receive(void* ctx, const std::int16_t* samples, std::int32_t count, std::int32_t channel) {
    auto* sink = static_cast<TSampleSink*>(ctx);
    // Grows to channel + 1 entries, so channel 1 arriving first also creates an empty channel 0.
    if (sink->Channels.size() <= static_cast<std::size_t>(channel))
      sink->Channels.resize(static_cast<std::size_t>(channel) + 1);
    sink->Channels[static_cast<std::size_t>(channel)].insert(sink->Channels[static_cast<std::size_t>(channel)].end(),
                                                             samples, samples + count);
    sink->Calls.push_back(channel);
  }
};

// ---- round trips through the handle functions ----------------------------------------------

// Feeds every channel the way a file is coded: each call gets all that is left of the channel,
// and the channel moves on by what the coder consumed.
void FeedCoder(std::int32_t handle, const std::vector<std::vector<std::int16_t>>& channels) {
  // Each channel keeps its own read position, because channels of different lengths run out in
  // different rounds.
  std::vector<std::size_t> position(channels.size(), 0);
  for (bool more = true; more;) {
    more = false;
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const std::size_t left = channels[c].size() - position[c];
      if (left == 0) continue;
      // Each call offers everything that is left and the coder decides how much to take. For a
      // frame of 512 at 50 % overlap it takes 256 from a long tail, or the whole tail when fewer
      // than 512 samples are left.
      const std::int32_t consumed = CodeChannelBlock(handle, channels[c].data() + position[c],
                                                     static_cast<std::int32_t>(left), static_cast<std::int32_t>(c));
      // A zero result would never advance the position and the loop would spin. The ASSERT returns
      // from FeedCoder only, so the caller goes on to CodecDone.
      ASSERT_GT(consumed, 0);
      position[c] += static_cast<std::size_t>(consumed);
      more = true;
    }
  }
}

TWordSink EncodeBlocks(const TCoderSettings& settings, std::int32_t rate,
                       const std::vector<std::vector<std::int16_t>>& channels) {
  TWordSink sink;
  // The channel count and rate come from the input. The third field is left at 0 as in every test
  // here.
  const TChannelConfig config{static_cast<std::int32_t>(channels.size()), rate, 0};
  // The settings size must be exactly 40; other sizes are refused (see
  // ASettingsRecordOfAnotherSizeUsesNoSlot).
  const std::int32_t handle = CodStart(&TWordSink::Receive, &sink, &settings, 40, &config);
  EXPECT_GE(handle, 1);
  FeedCoder(handle, channels);
  // Closing flushes the last, possibly short, block to the sink, so the sink is complete only
  // after this call.
  EXPECT_EQ(CodecDone(handle), 0);
  return sink;
}

// Holds what a decoder writes: samples through the callback, and the header's fields into Settings
// and Config.
struct TDecoded {
  TSampleSink Sink;
  // Value-initialised, so any field the header does not carry stays 0 (see the FrameSize check in
  // the first decoder test).
  TCoderSettings Settings{};
  TChannelConfig Config{};
};

// Feeds the stream in pieces of PieceBits (the whole stream at once for 0).
TDecoded DecodeBlocks(const TWordSink& stream, std::int64_t pieceBits) {
  // Each decode uses a fresh handle, so several decodings of one stream are independent.
  TDecoded decoded;
  const std::int32_t handle = DecStart(&TSampleSink::Receive, &decoded.Sink, &decoded.Settings, 40, &decoded.Config);
  EXPECT_GE(handle, 1);
  // Every piece size used here is a multiple of 32, so each piece starts on a word boundary and at
  // / 32 points at its first word.
  const std::int64_t step = pieceBits > 0 ? pieceBits : stream.Bits;
  for (std::int64_t at = 0; at < stream.Bits; at += step) {
    // The last piece takes only the bits that are left: a 300-bit stream fed by words ends with a
    // 12-bit piece.
    const auto piece = static_cast<std::int32_t>(std::min(step, stream.Bits - at));
    // Decode reports the bits it accepted, and a healthy stream accepts every piece whole.
    EXPECT_EQ(Decode(handle, stream.Words.data() + at / 32, piece), piece);
  }
  EXPECT_EQ(CodecDone(handle), 0);
  return decoded;
}

// ---- the file coder's pipeline, for comparison ---------------------------------------------

std::vector<std::uint32_t> ReadWords(const std::filesystem::path& path) {
  // Reads the coded file back into words in the order the block coder would deliver them.
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint32_t> words;
  unsigned char bytes[4];
  // A trailing group of fewer than four bytes fails the read and is dropped. The test checks that
  // the file holds exactly the stream's whole words.
  while (file.read(reinterpret_cast<char*>(bytes), 4)) {
    // Assembles each word little-endian: the first byte in the file becomes the lowest 8 bits.
    words.push_back(static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                    static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
  }
  return words;
}

// Source -> analysis -> filter -> stream writer -> file, channel by channel per round, each
// channel moving on by a whole frame less the overlap, or by a short last frame.
std::vector<std::uint32_t> EncodeFile(const TCoderSettings& settings, std::int32_t rate,
                                      const std::vector<std::vector<std::int16_t>>& channels) {
  const testutil::ScratchFolder folder;
  const std::filesystem::path path = folder.File("coded.sf6");
  const TChannelConfig config{static_cast<std::int32_t>(channels.size()), rate, 0};
  const std::int32_t frameSize = settings.FrameSize;
  // The overlap in samples, rounded half to even: 512 × 50 / 100 = 256, and 512 × 25 / 100 = 128.
  const auto overlap = static_cast<std::int32_t>(sf6::RoundHalfEven(frameSize * settings.Overlap / 100));
  {
    TSF6Stat stat(rate);
    TFileTransiver transport(TTransiverMode::Writer, path.string());
    {
      // For the 512-sample voice frame this gives 255, the value HeaderModel below writes in the
      // 16-bit field that follows the rate.
      TSF6Codec writer(settings, config, frameSize / 2 - 1, &stat, transport);
      // The stages are built back to front so that each lambda can capture the stage it hands
      // frames to. They are destroyed in reverse order, with the analysis stage first.
      TFiltr filter(settings, rate, config.Channels,
                    [&writer](std::int32_t channel, TCodecFrame& frame) { writer.PutFrame(channel, frame); });
      // Analyse pushes each finished frame through the filter into the writer within the same
      // call.
      TAnalizator analysis(settings, config.Channels, rate,
                           [&filter](std::int32_t channel, TCodecFrame& frame) { filter.Process(channel, frame); });
      // Channels take turns one frame at a time, the order the block coder's output must
      // reproduce.
      std::vector<std::size_t> position(channels.size(), 0);
      for (bool more = true; more;) {
        more = false;
        for (std::size_t c = 0; c < channels.size(); ++c) {
          // A frame is a whole FrameSize or whatever is left. Zero means the channel is finished.
          const auto n = static_cast<std::int32_t>(std::min<std::size_t>(frameSize, channels[c].size() - position[c]));
          if (n <= 0) continue;
          TCodecFrame frame;
          frame.Count = n;
          frame.Kind = FrameSpectral;
          analysis.Analyse(static_cast<std::int32_t>(c), channels[c].data() + position[c], frame);
          // A whole frame advances by frame minus overlap (512 − 256 = 256). A short frame
          // advances by all of itself, which ends the channel. A tail of exactly one frame still
          // leaves its overlap for one more, short, round.
          position[c] += static_cast<std::size_t>(n == frameSize ? n - overlap : n);
          more = true;
        }
      }
      // Flushes the writer's last block before the chain is destroyed.
      writer.Finish();
    }
    // Closes the file before ReadWords opens it, so every byte is on disk.
    transport.Close();
  }
  // The scratch folder still exists at this point; it is removed when the function returns.
  return ReadWords(path);
}

// ---- handles ----------------------------------------------------------------------------

TEST(BlockCodecHandles, TheTableHoldsHandlesOneTo256AndHandsAFreedOneOutAgain) {
  // Coders and decoders share one table of 256 slots, numbered from 1.
  const TCoderSettings settings = VoiceSettings();
  const TChannelConfig config{1, 8000, 0};
  std::vector<std::int32_t> handles;
  // Even numbers open coders and odd numbers open decoders. Each must get the next number,
  // whichever kind it is.
  for (std::int32_t i = 1; i <= 256; ++i) {
    handles.push_back(i % 2 == 0 ? CodStart(nullptr, nullptr, &settings, 40, &config)
                                 : DecStart(nullptr, nullptr, const_cast<TCoderSettings*>(&settings), 40,
                                            const_cast<TChannelConfig*>(&config)));
    ASSERT_EQ(handles.back(), i);
  }
  // The table is full for both kinds. A decoder gets fresh records because DecStart writes into
  // them.
  EXPECT_EQ(CodStart(nullptr, nullptr, &settings, 40, &config), kNoFreeSlot);
  TCoderSettings decoderSettings{};
  TChannelConfig decoderConfig{};
  EXPECT_EQ(DecStart(nullptr, nullptr, &decoderSettings, 40, &decoderConfig), kNoFreeSlot);

  // Freeing one low slot and one high slot shows that a freed number is handed out again.
  EXPECT_EQ(CodecDone(5), 0);
  EXPECT_EQ(CodecDone(200), 0);
  // The two reopened handles take back exactly the numbers just freed, 5 and then 200.
  EXPECT_EQ(CodStart(nullptr, nullptr, &settings, 40, &config), 5);
  EXPECT_EQ(DecStart(nullptr, nullptr, &decoderSettings, 40, &decoderConfig), 200);
  // Closes all 256 handles, including the two reopened ones, so the table is empty for later
  // tests.
  for (const std::int32_t handle : handles) EXPECT_EQ(CodecDone(handle), 0);
}

TEST(BlockCodecHandles, BadHandlesAreRefusedWithMinusTwo) {
  const TCoderSettings settings = VoiceSettings();
  const TChannelConfig config{1, 8000, 0};
  const std::int32_t coder = CodStart(nullptr, nullptr, &settings, 40, &config);
  TCoderSettings decoderSettings{};
  TChannelConfig decoderConfig{};
  const std::int32_t decoder = DecStart(nullptr, nullptr, &decoderSettings, 40, &decoderConfig);
  ASSERT_GE(coder, 1);
  ASSERT_GE(decoder, 1);
  const std::int16_t samples[4] = {};
  const std::uint32_t words[2] = {};

  // Covers zero, a negative value, one past the table, and the most negative int, which must not
  // index anything.
  for (const std::int32_t bad : {0, -1, 257, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(CodecDone(bad), kBadHandle) << bad;
    EXPECT_EQ(CodeChannelBlock(bad, samples, 4, 0), kBadHandle) << bad;
    EXPECT_EQ(Decode(bad, words, 64), kBadHandle) << bad;
  }
  // A handle of the other kind names no codec the call can use.
  EXPECT_EQ(CodeChannelBlock(decoder, samples, 4, 0), kBadHandle);
  // A coder handle given to Decode is refused just like a closed one.
  EXPECT_EQ(Decode(coder, words, 64), kBadHandle);

  EXPECT_EQ(CodecDone(coder), 0);
  EXPECT_EQ(CodecDone(decoder), 0);
  for (const std::int32_t closed : {coder, decoder}) {
    EXPECT_EQ(CodecDone(closed), kBadHandle);
    EXPECT_EQ(CodeChannelBlock(closed, samples, 4, 0), kBadHandle);
    EXPECT_EQ(Decode(closed, words, 64), kBadHandle);
  }
  // The mixed-block entry point takes no arguments and always answers unsupported here.
  EXPECT_EQ(CodeMixedBlock(), kUnsupported);
}

TEST(BlockCodecHandles, ASettingsRecordOfAnotherSizeUsesNoSlot) {
  const TCoderSettings settings = VoiceSettings();
  const TChannelConfig config{1, 8000, 0};
  TCoderSettings decoderSettings{};
  TChannelConfig decoderConfig{};
  // Only 40 is accepted; smaller, larger, zero and negative sizes are refused for both kinds.
  for (const std::int32_t size : {36, 44, 0, -40}) {
    EXPECT_EQ(CodStart(nullptr, nullptr, &settings, size, &config), kUnsupported) << size;
    EXPECT_EQ(DecStart(nullptr, nullptr, &decoderSettings, size, &decoderConfig), kUnsupported) << size;
  }
  // A null settings or configuration pointer is refused instead of being read.
  EXPECT_EQ(CodStart(nullptr, nullptr, nullptr, 40, &config), kUnsupported);
  EXPECT_EQ(CodStart(nullptr, nullptr, &settings, 40, nullptr), kUnsupported);
  EXPECT_EQ(DecStart(nullptr, nullptr, nullptr, 40, &decoderConfig), kUnsupported);
  EXPECT_EQ(DecStart(nullptr, nullptr, &decoderSettings, 40, nullptr), kUnsupported);
  // Nothing was taken: the first slot is still free.
  const std::int32_t handle = CodStart(nullptr, nullptr, &settings, 40, &config);
  // Getting handle 1 proves that none of the refused calls above kept a slot.
  EXPECT_EQ(handle, 1);
  EXPECT_EQ(CodecDone(handle), 0);
}

// ---- settings the stream cannot hold -------------------------------------------------------

struct TRequestCase {
  const char* Name;
  void (*Change)(TCoderSettings&, TChannelConfig&);
  bool Accepted;
};

// Each case changes one or two fields of the voice settings or a mono 8000 Hz configuration. The
// frame sizes accepted here are 16, 512 and 2048, while 500 and 17 are refused even though they
// lie between them. Overlap 99.9 % of 512 is 511.49, rounding to 511, so frames still advance.
// Overlap 99.996 % is 511.98, rounding to the whole 512, so it is refused like the 16 × 97 % case.
// Three channels need Round(Log2(3)) = 2 bits, which reach channel 3.
const TRequestCase RequestCases[] = {
    {"the voice settings", [](TCoderSettings&, TChannelConfig&) {}, true},
    {"frame size 16", [](TCoderSettings& s, TChannelConfig&) { s.FrameSize = 16; }, true},
    {"frame size 2048", [](TCoderSettings& s, TChannelConfig&) { s.FrameSize = 2048; }, true},
    {"frame size 8", [](TCoderSettings& s, TChannelConfig&) { s.FrameSize = 8; }, false},
    {"frame size 4096", [](TCoderSettings& s, TChannelConfig&) { s.FrameSize = 4096; }, false},
    {"frame size 500", [](TCoderSettings& s, TChannelConfig&) { s.FrameSize = 500; }, false},
    {"frame size 17", [](TCoderSettings& s, TChannelConfig&) { s.FrameSize = 17; }, false},
    {"frame size 0", [](TCoderSettings& s, TChannelConfig&) { s.FrameSize = 0; }, false},
    {"overlap 0", [](TCoderSettings& s, TChannelConfig&) { s.Overlap = 0; }, true},
    {"overlap 99.9", [](TCoderSettings& s, TChannelConfig&) { s.Overlap = 99.9; }, true},
    {"overlap 100", [](TCoderSettings& s, TChannelConfig&) { s.Overlap = 100; }, false},
    {"overlap -0.5", [](TCoderSettings& s, TChannelConfig&) { s.Overlap = -0.5; }, false},
    {"overlap NaN", [](TCoderSettings& s, TChannelConfig&) { s.Overlap = std::nan(""); }, false},
    {"overlap 99.996", [](TCoderSettings& s, TChannelConfig&) { s.Overlap = 99.996; }, false},
    // 16 x 97 % rounds to the whole frame: frames would never move on.
    {"overlap 97 of 16", [](TCoderSettings& s, TChannelConfig&) { s.FrameSize = 16, s.Overlap = 97; }, false},
    {"grid order 15", [](TCoderSettings& s, TChannelConfig&) { s.GridOrder = 15; }, true},
    {"grid order 16", [](TCoderSettings& s, TChannelConfig&) { s.GridOrder = 16; }, false},
    {"grid order -1", [](TCoderSettings& s, TChannelConfig&) { s.GridOrder = -1; }, false},
    {"phase bits 15", [](TCoderSettings& s, TChannelConfig&) { s.PhaseBits = 15; }, true},
    {"phase bits 16", [](TCoderSettings& s, TChannelConfig&) { s.PhaseBits = 16; }, false},
    {"phase bits -1", [](TCoderSettings& s, TChannelConfig&) { s.PhaseBits = -1; }, false},
    {"no phase bits, no phases", [](TCoderSettings& s, TChannelConfig&) { s.PhaseBits = 0, s.MaxPhases = 0; }, true},
    {"no phase bits, a phase", [](TCoderSettings& s, TChannelConfig&) { s.PhaseBits = 0, s.MaxPhases = 1; }, false},
    {"max phases 65535", [](TCoderSettings& s, TChannelConfig&) { s.MaxPhases = 65535; }, true},
    {"max phases 65536", [](TCoderSettings& s, TChannelConfig&) { s.MaxPhases = 65536; }, false},
    {"max phases -1", [](TCoderSettings& s, TChannelConfig&) { s.MaxPhases = -1; }, false},
    {"max components 0", [](TCoderSettings& s, TChannelConfig&) { s.MaxComponents = 0; }, true},
    {"max components -1", [](TCoderSettings& s, TChannelConfig&) { s.MaxComponents = -1; }, false},
    {"level range 1", [](TCoderSettings& s, TChannelConfig&) { s.LevelRange = 1; }, true},
    {"level range 255", [](TCoderSettings& s, TChannelConfig&) { s.LevelRange = 255; }, true},
    {"level range 0", [](TCoderSettings& s, TChannelConfig&) { s.LevelRange = 0; }, false},
    {"level range 256", [](TCoderSettings& s, TChannelConfig&) { s.LevelRange = 256; }, false},
    {"3 channels", [](TCoderSettings&, TChannelConfig& c) { c.Channels = 3; }, true},
    {"255 channels", [](TCoderSettings&, TChannelConfig& c) { c.Channels = 255; }, true},
    {"0 channels", [](TCoderSettings&, TChannelConfig& c) { c.Channels = 0; }, false},
    {"256 channels", [](TCoderSettings&, TChannelConfig& c) { c.Channels = 256; }, false},
    // Round(Log2(5)) = 2 bits cannot address channel 4.
    {"5 channels", [](TCoderSettings&, TChannelConfig& c) { c.Channels = 5; }, false},
    {"rate 1", [](TCoderSettings&, TChannelConfig& c) { c.Rate = 1; }, true},
    {"rate 65535", [](TCoderSettings&, TChannelConfig& c) { c.Rate = 65535; }, true},
    {"rate 0", [](TCoderSettings&, TChannelConfig& c) { c.Rate = 0; }, false},
    {"rate 65536", [](TCoderSettings&, TChannelConfig& c) { c.Rate = 65536; }, false},
};

// A refused request must open nothing, and an accepted one must actually code.
TEST(BlockCodecSettings, SettingsAndConfigurationsOutsideTheStreamsRangesAreRefused) {
  for (const TRequestCase& request : RequestCases) {
    TCoderSettings settings = VoiceSettings();
    TChannelConfig config{1, 8000, 0};
    // Each case starts from fresh records, so changes never carry over between cases.
    request.Change(settings, config);
    TWordSink sink;
    const std::int32_t handle = CodStart(&TWordSink::Receive, &sink, &settings, 40, &config);
    if (!request.Accepted) {
      EXPECT_EQ(handle, kUnsupported) << request.Name;
      // A refused start must not have called the output, not even for a header.
      EXPECT_TRUE(sink.BlockBits.empty()) << request.Name;
      continue;
    }
    ASSERT_GE(handle, 1) << request.Name;
    // An accepted request codes a frame of every channel.
    const std::vector<std::int16_t> samples = Voice(settings.FrameSize, config.Rate, 1);
    for (std::int32_t channel = 0; channel < config.Channels; ++channel) {
      EXPECT_GT(CodeChannelBlock(handle, samples.data(), settings.FrameSize, channel), 0) << request.Name;
    }
    EXPECT_EQ(CodecDone(handle), 0) << request.Name;
    // The header alone is 120 bits, so more than that means at least some frame data was written.
    EXPECT_GT(sink.Bits, 120) << request.Name;
  }
}

// ---- coding ----------------------------------------------------------------------------

TEST(BlockCoder, AWholeFrameIsConsumedLessItsOverlapAndAShortOneWhole) {
  struct TCase {
    double Overlap;
    std::int32_t Count;
    std::int32_t Channel;
    std::int32_t Consumed;
  };
  // With the voice frame of 512: 50 % of 1000 samples consumes 256, 25 % consumes 384, and 0 %
  // consumes 512. Exactly 512 samples still count as a whole frame (256), while 511 and 300 are
  // short and consumed whole. Zero or negative counts consume nothing, and channels other than 0
  // of a mono configuration are refused.
  const TCase cases[] = {
      {50, 1000, 0, 256},
      {50, 300, 0, 300},
      {50, 512, 0, 256},
      {50, 511, 0, 511},
      {25, 1000, 0, 384},
      {0, 1000, 0, 512},
      {50, 0, 0, 0},
      {50, -7, 0, 0},
      {50, 1000, 1, kUnsupported},
      {50, 1000, -1, kUnsupported},
      // A channel outside the configuration is refused even for an empty block.
      {50, 0, 1, 0},
  };
  // One buffer serves every case. Each case opens a new coder, so a result never depends on an
  // earlier case.
  const std::vector<std::int16_t> samples = Voice(1000, 8000, 2);
  for (const TCase& c : cases) {
    TCoderSettings settings = VoiceSettings();
    settings.Overlap = c.Overlap;
    const TChannelConfig config{1, 8000, 0};
    // No output callback is given; only the consumed counts are checked.
    const std::int32_t handle = CodStart(nullptr, nullptr, &settings, 40, &config);
    ASSERT_GE(handle, 1);
    EXPECT_EQ(CodeChannelBlock(handle, samples.data(), c.Count, c.Channel), c.Consumed)
        << c.Overlap << " % " << c.Count << " samples channel " << c.Channel;
    EXPECT_EQ(CodecDone(handle), 0);
  }
}

TEST(BlockCoder, MissingSamplesAreRefusedAndTheCoderGoesOn) {
  const TCoderSettings settings = VoiceSettings();
  const TChannelConfig config{1, 8000, 0};
  const std::int32_t handle = CodStart(nullptr, nullptr, &settings, 40, &config);
  ASSERT_GE(handle, 1);
  // A null sample pointer is refused without failing the coder.
  EXPECT_EQ(CodeChannelBlock(handle, nullptr, 512, 0), kUnsupported);
  const std::vector<std::int16_t> samples = Voice(512, 8000, 3);
  // The same coder still takes the next whole frame normally, consuming 512 − 256 samples.
  EXPECT_EQ(CodeChannelBlock(handle, samples.data(), 512, 0), 256);
  EXPECT_EQ(CodecDone(handle), 0);
}

TEST(BlockCoder, ACoderWithoutSamplesHandsOnTheHeaderWhenDone) {
  const TCoderSettings settings = VoiceSettings();
  const TChannelConfig config{1, 8000, 0};
  TWordSink sink;
  const std::int32_t handle = CodStart(&TWordSink::Receive, &sink, &settings, 40, &config);
  ASSERT_GE(handle, 1);
  // Opening delivers nothing; the header waits until the first output or the close.
  EXPECT_TRUE(sink.BlockBits.empty());
  EXPECT_EQ(CodecDone(handle), 0);
  // Closing with no samples delivers exactly one 120-bit call, the header alone.
  EXPECT_EQ(sink.BlockBits, std::vector<std::int32_t>{120});
  // "SF6" and a zero byte, read as the little-endian word a file would hold.
  EXPECT_EQ(sink.Words.front(), 0x00364653u);
}

TEST(BlockCoder, ItsWordsAreTheFileCodersBits) {
  for (const std::int32_t channelCount : {1, 2}) {
    const TCoderSettings settings = VoiceSettings();
    std::vector<std::vector<std::int16_t>> channels;
    for (std::int32_t c = 0; c < channelCount; ++c) {
      // The second channel is 123 samples longer and uses another seed, so the two channels finish
      // in different rounds.
      channels.push_back(Voice(16000 + 123 * c, 8000, static_cast<std::uint32_t>(10 + c)));
    }
    const TWordSink blocks = EncodeBlocks(settings, 8000, channels);
    const std::vector<std::uint32_t> file = EncodeFile(settings, 8000, channels);

    ASSERT_GT(blocks.BlockBits.size(), 2u) << channelCount;
    // Every block except the last is 8160 bits, 255 whole words, which is why blocks can simply
    // follow each other in the sink.
    for (std::size_t i = 0; i + 1 < blocks.BlockBits.size(); ++i) EXPECT_EQ(blocks.BlockBits[i], 8160) << i;
    EXPECT_LE(blocks.BlockBits.back(), 8160);
    // The block coder's words equal the file coder's bytes read back as words, for one channel and
    // for two.
    EXPECT_EQ(blocks.Words, file) << channelCount << " channels";
    // The file holds no padding beyond the last partly used word.
    EXPECT_EQ(static_cast<std::int64_t>(file.size()), (blocks.Bits + 31) / 32);
  }
}

// ---- decoding --------------------------------------------------------------------------

TEST(BlockDecoder, AStreamFedOneWordAtATimeDecodesAsWhenFedWhole) {
  TCoderSettings settings = VoiceSettings();
  settings.Overlap = 25;
  const std::vector<std::vector<std::int16_t>> channels = {Voice(12000, 11025, 4), Voice(11000, 11025, 5)};
  const TWordSink stream = EncodeBlocks(settings, 11025, channels);

  // Four feeds of one stream: whole, one word at a time, one 8160-bit block at a time, and 37
  // words at a time, which cuts across block boundaries.
  const TDecoded whole = DecodeBlocks(stream, 0);
  const TDecoded words = DecodeBlocks(stream, 32);
  const TDecoded blocks = DecodeBlocks(stream, 8160);
  const TDecoded odd = DecodeBlocks(stream, 32 * 37);

  ASSERT_EQ(whole.Sink.Channels.size(), 2u);
  // The coder consumed every sample exactly once, so every sample comes back.
  EXPECT_EQ(whole.Sink.Channels[0].size(), channels[0].size());
  EXPECT_EQ(whole.Sink.Channels[1].size(), channels[1].size());
  // Every feed must give the same samples and the same order of channel calls as the whole stream.
  for (const TDecoded* other : {&words, &blocks, &odd}) {
    EXPECT_EQ(other->Sink.Channels, whole.Sink.Channels);
    EXPECT_EQ(other->Sink.Calls, whole.Sink.Calls);
  }

  // The caller's records carry the stream's header.
  EXPECT_EQ(whole.Config.Channels, 2);
  // 11025 also checks that a rate other than 8000 survives the header.
  EXPECT_EQ(whole.Config.Rate, 11025);
  const double overlap = whole.Settings.Overlap;  // a packed field binds to no reference
  EXPECT_EQ(overlap, 25.0);
  EXPECT_EQ(whole.Settings.GridOrder, settings.GridOrder);
  EXPECT_EQ(whole.Settings.PhaseBits, settings.PhaseBits);
  EXPECT_EQ(whole.Settings.MaxPhases, settings.MaxPhases);
  EXPECT_EQ(whole.Settings.LevelRange, settings.LevelRange);
  // The fields a header does not carry are left as the caller had them.
  EXPECT_EQ(whole.Settings.FrameSize, 0);
  EXPECT_EQ(whole.Settings.MaxComponents, 0);
}

TEST(BlockDecoder, NothingIsCalledForNoBitsNorForAStreamClosedBeforeItsFirstFrame) {
  const TCoderSettings settings = VoiceSettings();
  const TWordSink stream = EncodeBlocks(settings, 8000, {Voice(4000, 8000, 6)});

  TDecoded decoded;
  const std::int32_t handle = DecStart(&TSampleSink::Receive, &decoded.Sink, &decoded.Settings, 40, &decoded.Config);
  ASSERT_GE(handle, 1);
  // Zero and negative bit counts accept nothing and are not errors.
  EXPECT_EQ(Decode(handle, stream.Words.data(), 0), 0);
  EXPECT_EQ(Decode(handle, stream.Words.data(), -32), 0);
  EXPECT_EQ(Decode(handle, nullptr, 0), 0);
  // A null pointer is accepted only when no bits are asked for.
  EXPECT_EQ(Decode(handle, nullptr, 32), kUnsupported);
  // Config is untouched until the header has been read.
  EXPECT_EQ(decoded.Config.Channels, 0);
  // The header and the first block header: no frame yet.
  EXPECT_EQ(Decode(handle, stream.Words.data(), 128), 128);
  EXPECT_EQ(decoded.Config.Channels, 1);
  EXPECT_EQ(decoded.Config.Rate, 8000);
  // Closing here delivers nothing, because no frame was decoded.
  EXPECT_EQ(CodecDone(handle), 0);
  EXPECT_TRUE(decoded.Sink.Calls.empty());
}

TEST(BlockDecoder, CodecDoneDeliversTheLastBlockOfEveryChannel) {
  const TCoderSettings settings = VoiceSettings();
  const std::vector<std::vector<std::int16_t>> channels = {Voice(6000, 8000, 7), Voice(5000, 8000, 8)};
  const TWordSink stream = EncodeBlocks(settings, 8000, channels);

  TDecoded decoded;
  const std::int32_t handle = DecStart(&TSampleSink::Receive, &decoded.Sink, &decoded.Settings, 40, &decoded.Config);
  ASSERT_GE(handle, 1);
  ASSERT_EQ(Decode(handle, stream.Words.data(), static_cast<std::int32_t>(stream.Bits)),
            static_cast<std::int32_t>(stream.Bits));
  // After the whole stream, the samples delivered so far exclude each channel's last block, which
  // the decoder still holds.
  const std::size_t before = decoded.Sink.Calls.size();
  ASSERT_GT(before, 0u);
  ASSERT_EQ(decoded.Sink.Channels.size(), 2u);
  // The held count is what CodecDone still has to deliver for that channel.
  const std::size_t held0 = channels[0].size() - decoded.Sink.Channels[0].size();
  const std::size_t held1 = channels[1].size() - decoded.Sink.Channels[1].size();

  EXPECT_EQ(CodecDone(handle), 0);
  // Closing adds exactly one call per channel, in channel order.
  ASSERT_EQ(decoded.Sink.Calls.size(), before + 2);
  EXPECT_EQ(decoded.Sink.Calls[before], 0);
  EXPECT_EQ(decoded.Sink.Calls[before + 1], 1);
  // The last blocks are whole frames (or the short last frame) that nothing overlaps.
  EXPECT_GT(held0, 0u);
  EXPECT_LE(held0, 512u);
  EXPECT_GT(held1, 0u);
  EXPECT_LE(held1, 512u);
  EXPECT_EQ(decoded.Sink.Channels[0].size(), channels[0].size());
  EXPECT_EQ(decoded.Sink.Channels[1].size(), channels[1].size());
}

// ---- streams that cannot be decoded ---------------------------------------------------------

// The 120-bit header of a mono 8000 Hz stream of 256-bin frames with the voice settings.
TBitModel HeaderModel(std::int32_t nbins = 255) {
  // The field widths add up to 4 × 8 + 16 + 16 + 8 + 16 + 16 + 4 + 4 + 8 = 120 bits, the length of
  // the header the coder writes.
  TBitModel model;
  // Four 8-bit values in this order, as the coder writes them.
  for (const int byte : {0, int{'6'}, int{'F'}, int{'S'}}) model.Append(static_cast<std::uint64_t>(byte), 8);
  // The rate, 8000, in 16 bits, followed by the bins field that callers may change.
  model.Append(8000, 16);
  model.Append(static_cast<std::uint64_t>(nbins), 16);
  model.Append(1, 8);
  model.Append(5000, 16);
  model.Append(30, 16);
  model.Append(5, 4);
  model.Append(5, 4);
  model.Append(60, 8);
  return model;
}

// Feeds the model's bits word by word; returns the first result that is not the word's bits,
// or 0 when every word was taken.
std::int32_t FeedUntilRefused(std::int32_t handle, const TBitModel& model) {
  // The model packs its bits into words, with the last word possibly partly used.
  const std::vector<std::uint32_t> words = model.Words();
  for (std::int64_t at = 0; at < model.Size(); at += 32) {
    // Each call gets one word, or the leftover bits of the last one.
    const auto nbits = static_cast<std::int32_t>(std::min<std::int64_t>(32, model.Size() - at));
    const std::int32_t result = Decode(handle, words.data() + at / 32, nbits);
    if (result != nbits) return result;
  }
  return 0;
}

TEST(BlockDecoder, AStreamThatCannotMakeProgressIsRefused) {
  struct TCase {
    const char* Name;
    TBitModel Stream;
    bool RefusedAtOnce;
  };
  std::vector<TCase> cases;
  {
    // Each model below is a valid header followed by a block that the decoder must eventually
    // refuse.
    TBitModel model = HeaderModel();
    model.Append(2, 2);  // the wire code of kind 3: a block with no body
    model.Append(5, 6);
    for (int i = 0; i < 100; ++i) model.Append(0xABCD, 16);
    // The kind-3 block and bits after the end are refused only after the decoder has stalled on
    // them, not at once.
    cases.push_back({"a block of kind 3", model, false});
  }
  {
    TBitModel model = HeaderModel();
    model.Append(0, 8);  // a block of count 0 ends the stream
    for (int i = 0; i < 100; ++i) model.Append(0x5A5A, 16);
    cases.push_back({"bits after the end of the stream", model, false});
  }
  {
    TBitModel model = HeaderModel(100);  // 101 bins: no frame size has them
    for (int i = 0; i < 10; ++i) model.Append(0, 16);
    cases.push_back({"a header no stream may have", model, true});
  }
  {
    TBitModel model = HeaderModel();
    model.Append(3, 2);
    model.Append(1, 6);
    model.Append(4095, 12);  // more samples than 256 bins can stand for
    for (int i = 0; i < 10; ++i) model.Append(0, 16);
    cases.push_back({"a frame that does not fit the header", model, true});
  }

  // One zero word, used to probe a decoder after it has refused.
  const std::uint32_t word = 0;
  for (const TCase& c : cases) {
    TDecoded decoded;
    const std::int32_t handle = DecStart(&TSampleSink::Receive, &decoded.Sink, &decoded.Settings, 40, &decoded.Config);
    ASSERT_GE(handle, 1);
    // Through the handle, a stream that cannot progress ends in kUnsupported before all of its
    // words are taken.
    EXPECT_EQ(FeedUntilRefused(handle, c.Stream), kUnsupported) << c.Name;
    // Refused for good, but still open until closed.
    EXPECT_EQ(Decode(handle, &word, 32), kUnsupported) << c.Name;
    // Closing a refused handle still succeeds once, and after that the number is no longer valid.
    EXPECT_EQ(CodecDone(handle), 0) << c.Name;
    EXPECT_EQ(CodecDone(handle), kBadHandle) << c.Name;

    // The decoder itself never holds more than the stalled bits and the piece they are in.
    TDecoder decoder(&decoded.Settings, nullptr, nullptr, &decoded.Config);
    // The same stream is now fed to a decoder object directly, so its held state can be inspected
    // after every word. No callback is given.
    const std::vector<std::uint32_t> words = c.Stream.Words();
    bool refused = false;
    for (std::int64_t at = 0; at < c.Stream.Size() && !refused; at += 32) {
      try {
        decoder.Decode(words.data() + at / 32,
                       static_cast<std::int32_t>(std::min<std::int64_t>(32, c.Stream.Size() - at)));
        // Even while stalled, the decoder holds no more than kMaxStalledBits, however many words
        // arrive.
        EXPECT_LE(decoder.HeldBits(), kMaxStalledBits) << c.Name;
        if (c.RefusedAtOnce) {
          // A bad header or frame must be refused within the first seven words, the 120-bit header
          // plus a few block bits.
          EXPECT_LE(at, 192) << c.Name;
        }
      } catch (const EBlockCodecError&) {
        refused = true;
      }
    }
    // Every case is refused as an exception before its words run out.
    EXPECT_TRUE(refused) << c.Name;
    EXPECT_TRUE(decoder.Failed()) << c.Name;
    // Once failed, the decoder throws on every later call instead of resuming.
    EXPECT_THROW(decoder.Decode(&word, 32), EBlockCodecError) << c.Name;
  }
}

TEST(BlockDecoder, FramesBeforeARefusalAreStillDeliveredWhenDone) {
  const TCoderSettings settings = VoiceSettings();
  const std::vector<std::int16_t> voice = Voice(3000, 8000, 9);
  const TWordSink stream = EncodeBlocks(settings, 8000, {voice});
  TBitModel model;
  // Copies the stream bit by bit with the most significant bit of each word first, the order the
  // model appends in. This puts a bad block right after the real stream's last bit.
  for (std::int64_t i = 0; i < stream.Bits; ++i) {
    model.Bits.push_back(((stream.Words[static_cast<std::size_t>(i / 32)] >> (31 - i % 32)) & 1u) != 0);
  }
  // A kind-3 block header followed by 200 words of filler, which the decoder cannot get past.
  model.Append(2, 2);
  model.Append(1, 6);
  for (int i = 0; i < 200; ++i) model.Append(0x1234, 16);

  TDecoded decoded;
  const std::int32_t handle = DecStart(&TSampleSink::Receive, &decoded.Sink, &decoded.Settings, 40, &decoded.Config);
  ASSERT_GE(handle, 1);
  const std::vector<std::uint32_t> words = model.Words();
  // The whole call is refused because of the tail, even though the real frames before it decoded.
  EXPECT_EQ(Decode(handle, words.data(), static_cast<std::int32_t>(model.Size())), kUnsupported);
  EXPECT_EQ(CodecDone(handle), 0);
  ASSERT_EQ(decoded.Sink.Channels.size(), 1u);
  // All 3000 samples still arrive, so the frames decoded before the refusal are kept and delivered
  // at close.
  EXPECT_EQ(decoded.Sink.Channels[0].size(), voice.size());
}

TEST(BlockDecoder, WhatItHoldsDoesNotGrowWithTheStreamOrTheCall) {
  // Frames of 1024 bins on a grid of 2^11 steps: each frame's bits run over many words.
  TCoderSettings settings = VoiceSettings();
  // A large frame with many components and phases makes each frame's bits span many words, which
  // tests buffering across word boundaries.
  settings.FrameSize = 2048;
  settings.GridOrder = 11;
  settings.LevelRange = 255;
  settings.RelThreshold = 200;
  settings.MaxComponents = 1000;
  settings.MaxPhases = 1000;
  settings.PhaseBits = 15;
  settings.HighLimit = 32000;
  const std::vector<std::int16_t> voice = Voice(30000, 44100, 11);
  const TWordSink stream = EncodeBlocks(settings, 44100, {voice});
  // The stream is longer than four decoder pieces, so a buffer that grew with the stream would
  // show up.
  ASSERT_GT(stream.Bits, 4 * static_cast<std::int64_t>(kDecoderPieceBits));

  TCoderSettings decoderSettings{};
  TChannelConfig decoderConfig{};
  TSampleSink byWords;
  {
    // Driven directly, without a handle, to read HeldBits and HeldPieces after every word.
    TDecoder decoder(&decoderSettings, &TSampleSink::Receive, &byWords, &decoderConfig);
    for (std::int64_t at = 0; at < stream.Bits; at += 32) {
      decoder.Decode(stream.Words.data() + at / 32,
                     static_cast<std::int32_t>(std::min<std::int64_t>(32, stream.Bits - at)));
      // The held bits stay bounded by kMaxStalledBits even for frames that span many words.
      ASSERT_LE(decoder.HeldBits(), kMaxStalledBits) << at;
      // At most the 120-bit header spread over four words, and the word after it.
      ASSERT_LE(decoder.HeldPieces(), 5u) << at;
    }
    decoder.Finish();
  }
  TSampleSink whole;
  {
    TDecoder decoder(&decoderSettings, &TSampleSink::Receive, &whole, &decoderConfig);
    // The whole stream in one call.
    decoder.Decode(stream.Words.data(), static_cast<std::int32_t>(stream.Bits));
    // Fed whole, the decoder keeps at most the one piece it was given.
    EXPECT_LE(decoder.HeldPieces(), 1u);
    decoder.Finish();
  }
  ASSERT_EQ(whole.Channels.size(), 1u);
  EXPECT_EQ(whole.Channels[0].size(), voice.size());
  // Word-by-word feeding must not change a single sample.
  EXPECT_EQ(byWords.Channels, whole.Channels);
}

// ---- callbacks that call back in ------------------------------------------------------------

struct TReentrant {
  // The handle the callback calls back into.
  std::int32_t Handle = 0;
  // The callback closes its handle on this numbered call (counting from 1).
  std::int32_t CloseAfter = 0;  // calls; 0 never
  std::int32_t Calls = 0;
  // Starts at 1 so that an expected result of 0 or a negative code fails if the nested call never
  // ran.
  std::int32_t DoneResult = 1;
  std::int32_t NestedResult = 1;
  // When nonzero, every decoded block is also coded into this coder, from inside the decoder's
  // callback.
  std::int32_t OtherHandle = 0;  // a coder fed from a decoder's output
  std::int32_t OtherResult = 0;
  TWordSink Words;
  TSampleSink Samples;

  // Records the words, then on the chosen call tries to code one sample into the busy coder and to
  // close it.
  static void CoderOutput(void* ctx, const std::uint32_t* words, std::int32_t nbits) {
    auto* self = static_cast<TReentrant*>(ctx);
    TWordSink::Receive(&self->Words, words, nbits);
    if (++self->Calls == self->CloseAfter) {
      const std::int16_t sample = 0;
      self->NestedResult = CodeChannelBlock(self->Handle, &sample, 1, 0);
      // Closing from inside the callback is accepted and takes effect once the outer call returns.
      self->DoneResult = CodecDone(self->Handle);
    }
  }

  // Records the samples, forwards them to the other coder if there is one, and on the chosen call
  // probes and closes its own decoder.
  static void DecoderOutput(void* ctx, const std::int16_t* samples, std::int32_t count, std::int32_t channel) {
    auto* self = static_cast<TReentrant*>(ctx);
    TSampleSink::Receive(&self->Samples, samples, count, channel);
    if (self->OtherHandle != 0) {
      // Loops because each call consumes at most one frame less its overlap, so one block may need
      // several calls.
      for (std::int32_t at = 0; at < count;) {
        const std::int32_t consumed = CodeChannelBlock(self->OtherHandle, samples + at, count - at, 0);
        // A zero or negative result stops forwarding and is kept for the test to check.
        if (consumed <= 0) {
          self->OtherResult = consumed;
          break;
        }
        at += consumed;
      }
    }
    // The nested Decode is expected to be refused, because the decoder is inside its own call.
    if (++self->Calls == self->CloseAfter) {
      const std::uint32_t word = 0;
      self->NestedResult = Decode(self->Handle, &word, 32);
      self->DoneResult = CodecDone(self->Handle);
    }
  }
};

TEST(BlockCodecReentry, ACoderClosedFromItsOwnCallbackIsClosedWhenTheCallReturns) {
  const TCoderSettings settings = VoiceSettings();
  const TChannelConfig config{1, 8000, 0};
  const std::vector<std::int16_t> voice = Voice(40000, 8000, 12);

  TReentrant reentrant;
  reentrant.CloseAfter = 1;
  // The coder's output goes to the reentrant callback, which closes it on the first block it
  // receives.
  reentrant.Handle = CodStart(&TReentrant::CoderOutput, &reentrant, &settings, 40, &config);
  ASSERT_GE(reentrant.Handle, 1);
  std::vector<std::size_t> starts;
  // Feeding stops at the call that produced the first block. Each start is recorded so the same
  // calls can be replayed.
  for (std::size_t position = 0; position < voice.size() && reentrant.Calls == 0;) {
    starts.push_back(position);
    const std::int32_t consumed = CodeChannelBlock(reentrant.Handle, voice.data() + position,
                                                   static_cast<std::int32_t>(voice.size() - position), 0);
    ASSERT_GT(consumed, 0);
    position += static_cast<std::size_t>(consumed);
  }
  // More than two calls were needed, because one 8160-bit block holds several frames.
  ASSERT_GT(starts.size(), 2u);
  // Inside the callback: its own coder is busy, and closing is accepted for later.
  EXPECT_EQ(reentrant.NestedResult, kUnsupported);
  // CodecDone from inside the callback is accepted and returns 0.
  EXPECT_EQ(reentrant.DoneResult, 0);
  // Once the call returned, the coder has written out everything and is gone.
  EXPECT_EQ(CodeChannelBlock(reentrant.Handle, voice.data(), 512, 0), kBadHandle);
  // After the outer call returned, the deferred close has run: the handle is gone and a second
  // close is refused.
  EXPECT_EQ(CodecDone(reentrant.Handle), kBadHandle);

  // The same frames closed the ordinary way give the same stream.
  TWordSink expected;
  // Replays the same calls on a normally closed coder to get the expected stream.
  const std::int32_t handle = CodStart(&TWordSink::Receive, &expected, &settings, 40, &config);
  EXPECT_EQ(handle, reentrant.Handle);  // the slot was free again
  // The consumed counts are not needed: each replayed call begins at a recorded start, so the
  // coder sees the same slices.
  for (const std::size_t start : starts) {
    CodeChannelBlock(handle, voice.data() + start, static_cast<std::int32_t>(voice.size() - start), 0);
  }
  EXPECT_EQ(CodecDone(handle), 0);
  // The deferred close must emit the same words and block sizes as an ordinary close.
  EXPECT_EQ(reentrant.Words.Words, expected.Words);
  EXPECT_EQ(reentrant.Words.BlockBits, expected.BlockBits);
}

TEST(BlockCodecReentry, ADecoderClosedFromItsOwnCallbackIsClosedWhenTheCallReturns) {
  const TCoderSettings settings = VoiceSettings();
  const std::vector<std::int16_t> voice = Voice(8000, 8000, 13);
  const TWordSink stream = EncodeBlocks(settings, 8000, {voice});
  const TDecoded expected = DecodeBlocks(stream, 0);

  TReentrant reentrant;
  reentrant.CloseAfter = 3;
  TCoderSettings decoderSettings{};
  TChannelConfig decoderConfig{};
  // Closes itself on its third delivery, while Decode is still running.
  reentrant.Handle = DecStart(&TReentrant::DecoderOutput, &reentrant, &decoderSettings, 40, &decoderConfig);
  ASSERT_GE(reentrant.Handle, 1);
  // The running call still reports all of its bits taken, even though a close is pending.
  EXPECT_EQ(Decode(reentrant.Handle, stream.Words.data(), static_cast<std::int32_t>(stream.Bits)),
            static_cast<std::int32_t>(stream.Bits));
  // The nested Decode was refused, and the close was accepted for later.
  EXPECT_EQ(reentrant.NestedResult, kUnsupported);
  EXPECT_EQ(reentrant.DoneResult, 0);
  EXPECT_EQ(Decode(reentrant.Handle, stream.Words.data(), 32), kBadHandle);
  EXPECT_EQ(CodecDone(reentrant.Handle), kBadHandle);
  // The call that was running finished its data and the close delivered the last block.
  EXPECT_EQ(reentrant.Samples.Channels, expected.Sink.Channels);
}

TEST(BlockCodecReentry, ACallbackMayFeedAnotherCodec) {
  const TCoderSettings settings = VoiceSettings();
  const TWordSink stream = EncodeBlocks(settings, 8000, {Voice(9000, 8000, 14)});

  TReentrant reentrant;
  TWordSink recoded;
  const TChannelConfig config{1, 8000, 0};
  // Copies the voice settings, then drops the overlap for recoding.
  TCoderSettings recodeSettings = settings;
  recodeSettings.Overlap = 0;  // every delivered block is coded whole, as one or more frames
  // Opened before the decoder, so DecoderOutput can code into it while the decoder is running.
  reentrant.OtherHandle = CodStart(&TWordSink::Receive, &recoded, &recodeSettings, 40, &config);
  ASSERT_GE(reentrant.OtherHandle, 1);
  TCoderSettings decoderSettings{};
  TChannelConfig decoderConfig{};
  // The decoder's callback forwards each delivered block into the coder above.
  reentrant.Handle = DecStart(&TReentrant::DecoderOutput, &reentrant, &decoderSettings, 40, &decoderConfig);
  ASSERT_GE(reentrant.Handle, 1);
  // Decoding runs the whole chain: each delivered block is coded by the other handle inside the
  // callback.
  EXPECT_EQ(Decode(reentrant.Handle, stream.Words.data(), static_cast<std::int32_t>(stream.Bits)),
            static_cast<std::int32_t>(stream.Bits));
  EXPECT_EQ(CodecDone(reentrant.Handle), 0);
  // 0 means no forwarding call was refused.
  EXPECT_EQ(reentrant.OtherResult, 0);
  EXPECT_EQ(CodecDone(reentrant.OtherHandle), 0);
  EXPECT_GT(recoded.Bits, 1000);
  // The recoded stream must itself decode.
  const TDecoded again = DecodeBlocks(recoded, 0);
  ASSERT_EQ(again.Sink.Channels.size(), 1u);
  // The recoded stream decodes to as many samples as the first decoder delivered.
  EXPECT_EQ(again.Sink.Channels[0].size(), reentrant.Samples.Channels.at(0).size());
}

struct TThrowingSink {
  std::int32_t Calls = 0;
  // Counts every call and then throws, standing for an output that fails.
  static void Words(void* ctx, const std::uint32_t*, std::int32_t) {
    ++static_cast<TThrowingSink*>(ctx)->Calls;
    throw std::runtime_error("the caller's output failed");
  }
  static void Samples(void* ctx, const std::int16_t*, std::int32_t, std::int32_t) {
    ++static_cast<TThrowingSink*>(ctx)->Calls;
    throw std::runtime_error("the caller's output failed");
  }
};

// The mutex is free when another thread can open and close a codec.
bool MutexIsFree() {
  // Opens and closes a coder on another thread and waits for it. If the table's lock were still
  // held, that thread would block and this call would not return.
  return std::async(std::launch::async,
                    [] {
                      const TCoderSettings settings = VoiceSettings();
                      const TChannelConfig config{1, 8000, 0};
                      const std::int32_t handle = CodStart(nullptr, nullptr, &settings, 40, &config);
                      // Both a slot and a clean close are required.
                      return handle >= 1 && CodecDone(handle) == 0;
                    })
      .get();
}

TEST(BlockCodecErrors, AFailingCallbackGivesMinusThreeAndLeavesTheMutexFree) {
  const TCoderSettings settings = VoiceSettings();
  const std::vector<std::int16_t> voice = Voice(40000, 8000, 15);
  const TChannelConfig config{1, 8000, 0};

  TThrowingSink coderSink;
  // The coder's output throws on its first block.
  const std::int32_t coder = CodStart(&TThrowingSink::Words, &coderSink, &settings, 40, &config);
  ASSERT_GE(coder, 1);
  std::int32_t result = 0;
  // Feeds whole frames until a call fails; the first output comes only after several frames.
  for (std::size_t position = 0; position < voice.size(); position += static_cast<std::size_t>(result)) {
    result = CodeChannelBlock(coder, voice.data() + position, static_cast<std::int32_t>(voice.size() - position), 0);
    if (result < 0) break;
  }
  EXPECT_EQ(result, kUnsupported);
  // The failing output was reached exactly once.
  EXPECT_EQ(coderSink.Calls, 1);
  // The exception did not leave the table locked.
  EXPECT_TRUE(MutexIsFree());
  // A coder whose output failed refuses all further samples.
  EXPECT_EQ(CodeChannelBlock(coder, voice.data(), 512, 0), kUnsupported);
  // Closing a failed coder still succeeds and frees its slot.
  EXPECT_EQ(CodecDone(coder), 0);
  EXPECT_EQ(coderSink.Calls, 1);  // a failed output is not called again

  const TWordSink stream = EncodeBlocks(settings, 8000, {voice});
  TThrowingSink decoderSink;
  TCoderSettings decoderSettings{};
  TChannelConfig decoderConfig{};
  const std::int32_t decoder = DecStart(&TThrowingSink::Samples, &decoderSink, &decoderSettings, 40, &decoderConfig);
  ASSERT_GE(decoder, 1);
  // The first delivered block throws, so the whole call is refused.
  EXPECT_EQ(Decode(decoder, stream.Words.data(), static_cast<std::int32_t>(stream.Bits)), kUnsupported);
  EXPECT_TRUE(MutexIsFree());
  // The failed decoder refuses even well-formed bits after that.
  EXPECT_EQ(Decode(decoder, stream.Words.data(), 32), kUnsupported);
  // Closing a failed decoder succeeds, and the throwing callback is not called again.
  EXPECT_EQ(CodecDone(decoder), 0);
  EXPECT_EQ(decoderSink.Calls, 1);

  // An output that fails only at the end makes CodecDone report it; the handle is closed anyway.
  TThrowingSink lastSink;
  // No samples are coded, so the first output, the header at close, is the one that throws.
  const std::int32_t late = CodStart(&TThrowingSink::Words, &lastSink, &settings, 40, &config);
  ASSERT_GE(late, 1);
  // The close reports the failure, but the handle is released all the same, as the next line
  // shows.
  EXPECT_EQ(CodecDone(late), kUnsupported);
  EXPECT_EQ(CodecDone(late), kBadHandle);
  EXPECT_TRUE(MutexIsFree());
}

// ---- many threads at once ---------------------------------------------------------------------

struct TRoundTrip {
  TWordSink Stream;
  TSampleSink Samples;
};

TRoundTrip RoundTrip(std::uint32_t seed) {
  // Each seed chooses its own settings and input, and the results depend only on the seed, so they
  // can be compared across threads.
  TCoderSettings settings = VoiceSettings();
  settings.FrameSize = 256;
  // Even seeds use 50 % overlap and odd seeds 25 %.
  settings.Overlap = seed % 2 == 0 ? 50.0 : 25.0;
  std::vector<std::vector<std::int16_t>> channels = {
      Voice(2500 + 97 * static_cast<std::int32_t>(seed % 5), 8000, seed)};
  // Every third seed adds a shorter second channel.
  if (seed % 3 == 0) channels.push_back(Voice(2000, 8000, seed + 100));
  TRoundTrip trip;
  trip.Stream = EncodeBlocks(settings, 8000, channels);
  // The decoder piece size ranges from one to seven words, depending on the seed.
  trip.Samples = DecodeBlocks(trip.Stream, 32 * (1 + seed % 7)).Sink;
  return trip;
}

TEST(BlockCodecLoad, SixteenThreadsOfRoundTripsGiveTheSingleThreadedResults) {
  constexpr std::uint32_t Threads = 16;
  constexpr int Trips = 50;
  std::vector<TRoundTrip> expected;
  // The reference results are computed on one thread before any thread starts.
  for (std::uint32_t t = 0; t < Threads; ++t) expected.push_back(RoundTrip(t));

  std::atomic<int> mismatches{0};
  std::atomic<int> trips{0};
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < Threads; ++t) {
    // Each thread repeats its own seed's round trip 50 times, against handles that other threads
    // open and close at the same time.
    threads.emplace_back([t, &expected, &mismatches, &trips] {
      for (int i = 0; i < Trips; ++i) {
        const TRoundTrip trip = RoundTrip(t);
        // Any difference in words or samples counts as a mismatch.
        if (trip.Stream.Words != expected[t].Stream.Words || trip.Samples.Channels != expected[t].Samples.Channels) {
          ++mismatches;
        }
        ++trips;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 16 threads × 50 trips = 800 round trips.
  EXPECT_EQ(trips.load(), static_cast<int>(Threads) * Trips);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_FALSE(expected[0].Samples.Channels.empty());
}

TEST(BlockCodecLoad, Threads_OpeningAtOnceGetEveryHandleOnceAndNoMore) {
  constexpr int Threads = 16;
  const TCoderSettings settings = VoiceSettings();
  const TChannelConfig config{1, 8000, 0};
  // Each thread records only its own handles, so no locking is needed on this vector.
  std::vector<std::vector<std::int32_t>> opened(Threads);
  // Counts the attempts that found the table full.
  std::atomic<int> full{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      // 17 tries each: 272 in all for 256 slots.
      for (int i = 0; i < 17; ++i) {
        const std::int32_t handle = CodStart(nullptr, nullptr, &settings, 40, &config);
        if (handle == kNoFreeSlot) {
          ++full;
        } else {
          opened[static_cast<std::size_t>(t)].push_back(handle);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::int32_t> handles;
  for (const auto& list : opened) handles.insert(list.begin(), list.end());
  // 272 attempts across 16 threads must yield all 256 numbers, each exactly once.
  EXPECT_EQ(handles.size(), 256u);
  EXPECT_EQ(*handles.begin(), 1);
  EXPECT_EQ(*handles.rbegin(), 256);
  // 272 − 256 = 16 attempts saw a full table.
  EXPECT_EQ(full.load(), 16);
  // The table stays full after the threads end.
  EXPECT_EQ(CodStart(nullptr, nullptr, &settings, 40, &config), kNoFreeSlot);

  threads.clear();
  std::atomic<int> closed{0};
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread closes the handles it opened, in parallel with the others.
      for (const std::int32_t handle : opened[static_cast<std::size_t>(t)]) closed += CodecDone(handle) == 0 ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  // All 256 closes succeed, so no handle was given to two threads.
  EXPECT_EQ(closed.load(), 256);
}

// ---- the shared library's exports ------------------------------------------------------------

TEST(BlockCodecExports, TheLibrarysSixExportsRunTheSameCodec) {
#ifndef RUSQOR_SF6_LIBRARY
  // Skipped when the build does not define the library path.
  GTEST_SKIP() << "libsf6.so is not built";
#else
  // Resolves all symbols at load and keeps them out of the global namespace.
  void* library = dlopen(RUSQOR_SF6_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using TStart = std::int32_t (*)(void*, void*, void*, std::int32_t, void*);
  using TDone = std::int32_t (*)(std::int32_t);
  using TMixed = std::int32_t (*)();
  using TChannelBlock = std::int32_t (*)(std::int32_t, const std::int16_t*, std::int32_t, std::int32_t);
  using TDecode = std::int32_t (*)(std::int32_t, const std::uint32_t*, std::int32_t);
  // Each export is looked up by name and cast to its signature. The two start functions share one
  // type with untyped pointers.
  const auto codStart = reinterpret_cast<TStart>(dlsym(library, "CodStart"));
  const auto decStart = reinterpret_cast<TStart>(dlsym(library, "DecStart"));
  const auto codecDone = reinterpret_cast<TDone>(dlsym(library, "CodecDone"));
  const auto codeMixedBlock = reinterpret_cast<TMixed>(dlsym(library, "CodeMixedBlock"));
  const auto codeChannelBlock = reinterpret_cast<TChannelBlock>(dlsym(library, "CodeChannelBlock"));
  const auto decode = reinterpret_cast<TDecode>(dlsym(library, "Decode"));
  // All six must be present.
  ASSERT_TRUE(codStart && decStart && codecDone && codeMixedBlock && codeChannelBlock && decode);

  TCoderSettings settings = VoiceSettings();
  TChannelConfig config{1, 8000, 0};
  const std::vector<std::int16_t> voice = Voice(5000, 8000, 16);
  // The raw codes -3 and -2 stand where the in-process tests expect kUnsupported and kBadHandle
  // for the same calls.
  EXPECT_EQ(codStart(nullptr, nullptr, &settings, 36, &config), -3);
  EXPECT_EQ(codStart(nullptr, nullptr, &settings, 44, &config), -3);
  // Nothing is open in the library yet, so handle 1 is refused.
  EXPECT_EQ(codecDone(1), -2);
  EXPECT_EQ(codeMixedBlock(), -3);

  TWordSink words;
  // The callback is passed as an untyped pointer, as the exported signature takes.
  const std::int32_t coder = codStart(reinterpret_cast<void*>(&TWordSink::Receive), &words, &settings, 40, &config);
  ASSERT_EQ(coder, 1);
  // The same first whole frame as in-process: 1000 samples offered, 512 − 256 consumed.
  EXPECT_EQ(codeChannelBlock(coder, voice.data(), 1000, 0), 256);
  // Channel 1 of a mono configuration is refused without disturbing channel 0.
  EXPECT_EQ(codeChannelBlock(coder, voice.data(), 1000, 1), -3);
  // Continues from 256, the position after the first call.
  for (std::size_t position = 256; position < voice.size();) {
    const std::int32_t consumed =
        codeChannelBlock(coder, voice.data() + position, static_cast<std::int32_t>(voice.size() - position), 0);
    ASSERT_GT(consumed, 0);
    position += static_cast<std::size_t>(consumed);
  }
  EXPECT_EQ(codecDone(coder), 0);
  // The library's words equal those of the in-process coder for the same input.
  EXPECT_EQ(words.Words, EncodeBlocks(settings, 8000, {voice}).Words);

  TSampleSink samples;
  TCoderSettings decoderSettings{};
  TChannelConfig decoderConfig{};
  const std::int32_t decoder =
      decStart(reinterpret_cast<void*>(&TSampleSink::Receive), &samples, &decoderSettings, 40, &decoderConfig);
  ASSERT_EQ(decoder, 1);
  // Zero bits are accepted as nothing.
  EXPECT_EQ(decode(decoder, words.Words.data(), 0), 0);
  EXPECT_EQ(decode(decoder, words.Words.data(), static_cast<std::int32_t>(words.Bits)),
            static_cast<std::int32_t>(words.Bits));
  EXPECT_EQ(codecDone(decoder), 0);
  EXPECT_EQ(decoderConfig.Rate, 8000);
  // The library decodes the same samples as the in-process decoder.
  EXPECT_EQ(samples.Channels, DecodeBlocks(words, 0).Sink.Channels);
  // Every handle was closed before the library is unloaded.
  dlclose(library);
#endif
}

}  // namespace
