/*
 * Tests the vwsf6dllmain conversions from WAV and u-law files to SF6 and back. They check the
 * progress records the coder reports, the frame counts it writes, the header of an empty file,
 * round-trip length, rate and channels, signal-to-noise ratios, and decoding progress with
 * stopping from the callback. Coding progress is collected in the global g_codeRecords through
 * RecordCodeProgress, and only CodeRecorder clears it, so each test must call CodeRecorder for the
 * conversion it inspects. Each test writes its inputs and outputs in the fixture's ScratchFolder,
 * so several tests can use the same file names.
 */
#include "sound/files/file_coding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "sound/files/sample_sources.h"
#include "sound/sf6_test_files.h"

namespace {

using namespace sf6test;
using wavtest::Bytes;
using wavtest::ScratchFolder;

// A sound that changes from frame to frame: two gliding partials and a little noise.
TSound TestSound(std::int32_t rate, std::int32_t channels, std::int64_t frames) {
  TSound sound;
  sound.Rate = rate;
  sound.Channels = channels;
  // Samples are interleaved frame by frame, channel 0 first. The fixed seed makes every call with
  // the same arguments give the same sound.
  std::uint32_t noise = 12345;
  for (std::int64_t i = 0; i < frames; ++i) {
    for (std::int32_t c = 0; c < channels; ++c) {
      const double t = static_cast<double>(i) / rate;
      // This is an unsigned linear congruential step, so it wraps modulo 2^32 rather than
      // overflowing.
      noise = noise * 1103515245u + 12345u;
      // The first partial glides from 220 + 40 * c Hz, and the second is a 1250 Hz tone shifted by
      // c radians per channel. noise >> 22 keeps the top 10 bits (0..1023), and the 512 subtracted
      // centres it, so the peak is at most 9000 + 4000 + 512 = 13512, which fits in int16.
      const double value = 9000 * std::sin(2 * std::numbers::pi * (220 + 40 * c + 30 * t) * t) +
                           4000 * std::sin(2 * std::numbers::pi * 1250 * t + c) + static_cast<double>(noise >> 22) -
                           512;
      sound.Samples.push_back(static_cast<std::int16_t>(std::lround(value)));
    }
  }
  return sound;
}

// Each callback copies the record it is given, so later entries do not alias the coder's struct.
std::vector<TCodeProgress> g_codeRecords;
void RecordCodeProgress(void*, TCodeProgress* record) { g_codeRecords.push_back(*record); }

// The user data is null because the records go to the global; calling this empties the list from
// any earlier conversion.
TCodeProgressCallback CodeRecorder() {
  g_codeRecords.clear();
  return TCodeProgressCallback{&RecordCodeProgress, nullptr};
}

class ConversionTest : public ::testing::Test {
 protected:
  ScratchFolder folder_;
};

// ---- the coding loop --------------------------------------------------------------------------

TEST_F(ConversionTest, ThousandSampleWavCodesAsFrames512And512And488) {
  // With FrameSize 512 and a 50 % overlap, the coder steps by 256. The frames start at 0, 256 and
  // 512, and the last holds the 1000 - 512 = 488 samples left.
  const std::string wav = folder_.File("in.wav");
  const std::string sf6 = folder_.File("out.sf6");
  WriteWav(wav, TestSound(11025, 1, 1000));
  TCoderSettings settings = ReferenceSettings();
  settings.FrameSize = 512;
  settings.Overlap = 50;

  vwsf6dllmain::WavToSF6(settings, wav, sf6, CodeRecorder());

  ASSERT_EQ(g_codeRecords.size(), 3u) << "the third read sets the end flag and ends the loop";
  // Done counts samples that no later frame overlaps. Frame one finishes 0..255, frame two
  // finishes up to 512, and frame three finishes the remaining 488, up to 1000.
  const std::int64_t done[] = {256, 512, 1000};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Value(g_codeRecords[i].Rate), 11025);
    EXPECT_EQ(Value(g_codeRecords[i].Channels), 1);
    EXPECT_EQ(Value(g_codeRecords[i].BytesPerSample), 2);
    EXPECT_EQ(Value(g_codeRecords[i].Length), 1000);
    EXPECT_EQ(Value(g_codeRecords[i].Done), done[i]);
    EXPECT_GE(Value(g_codeRecords[i].Bits), 120) << "the header is written at once";
  }
  std::vector<std::int32_t> counts;
  for (const TFileFrame& frame : ReadFrames(sf6)) counts.push_back(frame.Count);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{512, 512, 488}));
}

TEST_F(ConversionTest, ThousandByteULawFileGivesTheSameFramesAndOneEmptyRound) {
  const std::string ulaw = folder_.File("in.ul");
  const std::string sf6 = folder_.File("out.sf6");
  Bytes bytes(1000);
  // The multiplier of 37 plus i / 7 gives a spread of byte codes, truncated to 8 bits, rather than
  // a constant.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
  wavtest::WriteBytes(ulaw, bytes);
  TCoderSettings settings = ReferenceSettings();
  settings.FrameSize = 512;
  settings.Overlap = 50;

  vwsf6dllmain::ULawToSF6(settings, ulaw, sf6, CodeRecorder());

  // Unlike the WAV case, the u-law source makes one more pass, reporting Done 1000 again, before
  // the loop ends. The frames written are the same.
  ASSERT_EQ(g_codeRecords.size(), 4u);
  const std::int64_t done[] = {256, 512, 1000, 1000};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Value(g_codeRecords[i].Rate), 8000);
    EXPECT_EQ(Value(g_codeRecords[i].BytesPerSample), 1);
    EXPECT_EQ(Value(g_codeRecords[i].Length), 1000) << "a u-law file's length is its size in bytes";
    EXPECT_EQ(Value(g_codeRecords[i].Done), done[i]);
  }
  std::vector<std::int32_t> counts;
  for (const TFileFrame& frame : ReadFrames(sf6)) counts.push_back(frame.Count);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{512, 512, 488}));
}

TEST_F(ConversionTest, EmptyULawFileAtReferenceSettingsIsTheSixteenByteHeader) {
  const std::string ulaw = folder_.File("empty.ul");
  const std::string sf6 = folder_.File("empty.sf6");
  wavtest::WriteBytes(ulaw, {});
  // An empty callback is passed, so g_codeRecords is not touched here.
  vwsf6dllmain::ULawToSF6(ReferenceSettings(), ulaw, sf6, {});
  EXPECT_EQ(wavtest::ReadBytes(sf6),
            (Bytes{0x53, 0x46, 0x36, 0x00, 0x7F, 0x00, 0x40, 0x1F, 0x00, 0xC4, 0x09, 0x01, 0x00, 0x3C, 0x45, 0x14}));

  // Decoding it gives a valid WAV file with no data.
  TCoderSettings header{};
  // header starts zeroed and SF6toWav fills it from the file. The checks after the decode read the
  // settings back from it.
  const std::string wav = folder_.File("empty.wav");
  vwsf6dllmain::SF6toWav(header, sf6, wav, {});
  const Bytes written = wavtest::ReadBytes(wav);
  // A 44-byte WAV file is a bare canonical header. The RIFF size at offset 4 is 44 - 8 = 36, and
  // the data size at offset 40 is 0.
  ASSERT_EQ(written.size(), 44u);
  EXPECT_EQ(wavtest::Get32(written, 4), 36u);
  EXPECT_EQ(wavtest::Get32(written, 40), 0u);
  const TSound sound = ReadWav(wav);
  EXPECT_EQ(sound.Rate, 8000);
  EXPECT_EQ(sound.Channels, 1);
  EXPECT_EQ(Value(header.Overlap), 25.0);
  EXPECT_EQ(Value(header.MaxPhases), 20);
  EXPECT_EQ(Value(header.PhaseBits), 4);
  EXPECT_EQ(Value(header.GridOrder), 5);
  EXPECT_EQ(Value(header.LevelRange), 60);
}

TEST_F(ConversionTest, CoderStepsByTheOverlapTheHeaderStores) {
  // 2048 x 48.8545 % is 1000.54 samples, which rounds to 1001; the header stores 48.85 %, for
  // which the decoder blends 1000.448, that is 1000 samples. Stepping by the caller's exact
  // overlap would add a sample per frame to the decoded sound.
  const std::string wav = folder_.File("in.wav");
  const std::string sf6 = folder_.File("out.sf6");
  const std::string back = folder_.File("back.wav");
  const TSound sound = TestSound(22050, 1, 20000);
  WriteWav(wav, sound);
  TCoderSettings settings = TransparentSettings(2048, 22050);
  settings.Overlap = 48.8545;

  vwsf6dllmain::WavToSF6(settings, wav, sf6, CodeRecorder());
  ASSERT_GE(g_codeRecords.size(), 2u);
  // 2048 - 1000 = 1048 is the part of the first frame that the second does not blend over. This
  // shows that the step came from the stored overlap, not from the 1001-sample overlap of the
  // exact value.
  EXPECT_EQ(Value(g_codeRecords[0].Done), 2048 - 1000);
  EXPECT_EQ(Value(g_codeRecords.back().Done), 20000);

  TCoderSettings header{};
  vwsf6dllmain::SF6toWav(header, sf6, back, {});
  // The header keeps the overlap to two decimals, so 48.8545 comes back as 48.85.
  EXPECT_EQ(Value(header.Overlap), 48.85);
  EXPECT_EQ(ReadWav(back).Frames(), 20000);
}

// ---- round trips ------------------------------------------------------------------------------

struct TRoundTrip {
  // The sample rate in Hz of the generated source.
  std::int32_t Rate;
  std::int32_t Channels;
  // Frames per channel: a stereo case has Frames * 2 samples.
  std::int64_t Frames;
  std::int32_t FrameSize;
  // Overlap is in percent of FrameSize, as in TCoderSettings.
  double Overlap;
};

class RoundTripTest : public ConversionTest, public ::testing::WithParamInterface<TRoundTrip> {};

// Each case codes a generated WAV at transparent settings, decodes it, and compares the length and
// format.
TEST_P(RoundTripTest, DecodedWavHasTheSourceLengthRateAndChannels) {
  const TRoundTrip& c = GetParam();
  const std::string wav = folder_.File("in.wav");
  const std::string sf6 = folder_.File("out.sf6");
  const std::string back = folder_.File("back.wav");
  const TSound sound = TestSound(c.Rate, c.Channels, c.Frames);
  WriteWav(wav, sound);
  TCoderSettings settings = TransparentSettings(c.FrameSize, c.Rate);
  settings.Overlap = c.Overlap;

  vwsf6dllmain::WavToSF6(settings, wav, sf6, CodeRecorder());
  // For an empty source the test makes no claim about progress records, so it checks them only
  // when there are samples.
  if (c.Frames > 0) {
    ASSERT_FALSE(g_codeRecords.empty());
    // Done and Length count samples over all channels, for example 700 stereo frames give 1400.
    EXPECT_EQ(Value(g_codeRecords.back().Done), c.Frames * c.Channels);
    EXPECT_EQ(Value(g_codeRecords.back().Length), c.Frames * c.Channels);
  }
  TCoderSettings header{};
  vwsf6dllmain::SF6toWav(header, sf6, back, {});
  const TSound decoded = ReadWav(back);
  EXPECT_EQ(decoded.Rate, c.Rate);
  EXPECT_EQ(decoded.Channels, c.Channels);
  ASSERT_EQ(decoded.Samples.size(), sound.Samples.size());
  // Whole frames of a tonal sound at the finest steps come back close (short frames leak much
  // into the Nyquist bin, which the format does not hold).
  if (c.Frames >= 4 * c.FrameSize && c.FrameSize >= 128) {
    EXPECT_GT(Snr(sound.Samples, decoded.Samples), 30.0);
  }
}

// The cases cover an empty source, a single sample, one below, at and one above the frame size,
// zero and fractional overlaps, a 16-sample frame, and stereo.
INSTANTIATE_TEST_SUITE_P(Lengths, RoundTripTest,
                         ::testing::Values(TRoundTrip{22050, 1, 0, 512, 25}, TRoundTrip{22050, 1, 1, 512, 25},
                                           TRoundTrip{22050, 1, 511, 512, 25}, TRoundTrip{22050, 1, 512, 512, 25},
                                           TRoundTrip{22050, 1, 513, 512, 25}, TRoundTrip{22050, 1, 12345, 512, 25},
                                           TRoundTrip{8000, 1, 9999, 256, 0}, TRoundTrip{8000, 1, 9999, 256, 50},
                                           TRoundTrip{16000, 1, 7777, 16, 37.5},
                                           TRoundTrip{44100, 1, 30000, 2048, 33.33}, TRoundTrip{22050, 2, 0, 512, 25},
                                           TRoundTrip{22050, 2, 700, 512, 25}, TRoundTrip{22050, 2, 12345, 512, 25},
                                           TRoundTrip{11025, 2, 5000, 128, 60}));

// Output names as long as a file name may be: 125 Cyrillic letters and the ending are 254 bytes.
TEST_F(ConversionTest, OutputsWithTheLongestNamesAreWritten) {
  std::string long_name;
  for (int i = 0; i < 125; ++i) long_name += "\u0436";
  const std::string wav = folder_.File("in.wav");
  const std::string sf6 = folder_.File(long_name + ".sf6");
  const std::string back = folder_.File(long_name + ".wav");
  WriteWav(wav, TestSound(8000, 1, 3000));
  vwsf6dllmain::WavToSF6(ReferenceSettings(), wav, sf6, {});
  TCoderSettings header{};
  vwsf6dllmain::SF6toWav(header, sf6, back, {});
  EXPECT_EQ(ReadWav(back).Samples.size(), 3000u);
  // The folder is expected to hold exactly the input and the two outputs, so no stray or temporary
  // file under another name is left.
  EXPECT_EQ(FolderNames(std::filesystem::path(wav).parent_path()),
            (std::vector<std::string>{"in.wav", long_name + ".sf6", long_name + ".wav"}));
}

TEST_F(ConversionTest, NearTransparentSettingsKeepRecordedSpeechAbove50dB) {
  // SCOPED_TRACE tags any failure with the rate of the pass that failed.
  for (const std::int32_t rate : {22050, 8000}) {
    SCOPED_TRACE(rate);
    const std::string speech = MakeSpeech(folder_, "speech" + std::to_string(rate) + ".wav", rate);
    ASSERT_FALSE(speech.empty()) << "espeak-ng and sox make the test speech";
    const TSound original = ReadWav(speech);
    ASSERT_EQ(original.Rate, rate);
    ASSERT_GT(original.Frames(), rate) << "at least a second of speech";

    // The format has no Nyquist bin (frames hold bins 0..FrameSize / 2 - 1), so what a frame
    // leaks into it is lost; at 512 samples that stays below -50 dB for speech.
    const std::int32_t frameSize = 512;
    const std::string sf6 = folder_.File("speech.sf6");
    const std::string back = folder_.File("speech_back.wav");
    vwsf6dllmain::WavToSF6(TransparentSettings(frameSize, rate), speech, sf6, {});
    TCoderSettings header{};
    vwsf6dllmain::SF6toWav(header, sf6, back, {});
    const TSound decoded = ReadWav(back);
    ASSERT_EQ(decoded.Samples.size(), original.Samples.size());
    const double snr = Snr(original.Samples, decoded.Samples);
    // RecordProperty puts the measured SNR into the test report even when the check passes.
    RecordProperty("snr_db_" + std::to_string(rate), std::to_string(snr));
    EXPECT_GE(snr, 50.0);
  }
}

TEST_F(ConversionTest, ReferenceSettingsCodeSpeechSmallAndDecodeItToTheSameLength) {
  const std::string speech = MakeSpeech(folder_, "speech.wav", 8000);
  ASSERT_FALSE(speech.empty());
  const TSound original = ReadWav(speech);
  const std::string sf6 = folder_.File("speech.sf6");
  const std::string back = folder_.File("back.wav");
  vwsf6dllmain::WavToSF6(ReferenceSettings(), speech, sf6, {});
  const double seconds = static_cast<double>(original.Frames()) / 8000;
  // Bytes * 8 / 1000 / seconds gives kbit/s. The 16-bit mono input at 8000 Hz is 8000 * 16 = 128
  // kbit/s.
  const double kbits = static_cast<double>(std::filesystem::file_size(sf6)) * 8 / 1000 / seconds;
  EXPECT_LT(kbits, 64.0) << "well below the 128 kbit/s of the 16-bit input";
  TCoderSettings header{};
  vwsf6dllmain::SF6toWav(header, sf6, back, {});
  EXPECT_EQ(ReadWav(back).Frames(), original.Frames());
}

// ---- decoding progress and stopping -----------------------------------------------------------

struct TPlayLog {
  std::vector<std::int64_t> Decoded;
  std::vector<std::int64_t> FileBits;
  std::vector<std::uint8_t> States;
  std::size_t StopAfter = 0;  // 0: never
};

// Called once per decoded frame with the TPlayInfo the decoder keeps. Writing PlayStateStop into
// info->State is how the callback asks the decoder to stop.
void LogPlayProgress(void* data, TPlayInfo* info) {
  auto* log = static_cast<TPlayLog*>(data);
  log->Decoded.push_back(Value(info->SamplesDecoded));
  log->FileBits.push_back(Value(info->FileBits));
  log->States.push_back(static_cast<std::uint8_t>(info->State));
  // StopAfter is a count of callbacks. The stop is set during the callback whose number equals it,
  // and 0 disables it.
  if (log->StopAfter != 0 && log->Decoded.size() == log->StopAfter) info->State = PlayStateStop;
}

TEST_F(ConversionTest, DecodingReportsEachFrameAndStopsWhenTheStateByteIsThree) {
  const std::string wav = folder_.File("in.wav");
  const std::string sf6 = folder_.File("out.sf6");
  WriteWav(wav, TestSound(8000, 1, 5000));
  TCoderSettings settings = ReferenceSettings();  // frames of 256 overlapping by 64
  vwsf6dllmain::WavToSF6(settings, wav, sf6, {});
  const std::vector<TFileFrame> frames = ReadFrames(sf6);
  ASSERT_GT(frames.size(), 5u);

  TPlayLog full;
  TCoderSettings header{};
  vwsf6dllmain::SF6toWav(header, sf6, folder_.File("full.wav"), {&LogPlayProgress, &full});
  // There is one callback per frame in the file, and SamplesDecoded is the running sum of the
  // frame counts.
  ASSERT_EQ(full.Decoded.size(), frames.size());
  std::int64_t decoded = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    decoded += frames[i].Count;
    EXPECT_EQ(full.Decoded[i], decoded);
    // FileBits is the size of the whole file in bits on every call, not the part read so far.
    EXPECT_EQ(full.FileBits[i], static_cast<std::int64_t>(std::filesystem::file_size(sf6)) * 8);
    EXPECT_EQ(full.States[i], PlayStatePlaying);
  }

  // Stopped from the callback after the first frame: the loop ends after the next one, and the
  // file holds the two frames less the part of the first that the second blends over.
  TPlayLog stopped;
  stopped.StopAfter = 1;
  vwsf6dllmain::SF6toWav(header, sf6, folder_.File("stopped.wav"), {&LogPlayProgress, &stopped});
  EXPECT_EQ(stopped.Decoded.size(), 1u);
  // The output is 256 - 64 = 192 samples of the first frame plus all 256 of the second, 448 in
  // all.
  EXPECT_EQ(ReadWav(folder_.File("stopped.wav")).Frames(), 256 - 64 + 256);
}

TEST_F(ConversionTest, DecodeSF6StreamFeedsAnyReceiverPerChannel) {
  // Keeps each channel's samples in its own list. It returns count to report that it took them
  // all, and has two lists because the source here is stereo.
  class TCollect : public TSampleReceive {
   public:
    std::int32_t PutSamples(std::int32_t channel, const std::int16_t* samples, std::int32_t count) override {
      auto& list = channels[static_cast<std::size_t>(channel)];
      list.insert(list.end(), samples, samples + count);
      return count;
    }
    std::vector<std::int16_t> channels[2];
  };
  const std::string wav = folder_.File("in.wav");
  const std::string sf6 = folder_.File("out.sf6");
  const TSound sound = TestSound(22050, 2, 3000);
  WriteWav(wav, sound);
  vwsf6dllmain::WavToSF6(TransparentSettings(512, 22050), wav, sf6, {});

  TCoderSettings settings{};
  TChannelConfig config{};
  TPlayInfo info{};
  // ReadSF6Info fills the settings, channel layout and file size from the file header. The reader
  // below is built from these, so it must come first.
  ReadSF6Info(settings, config, sf6, info);
  EXPECT_EQ(config.Channels, 2);
  EXPECT_EQ(config.Rate, 22050);
  TFileTransiver transport(TTransiverMode::Reader, sf6);
  auto reader = TSF6Codec::CreateReader(settings, config, transport);
  TCollect receiver;
  // The decoder pushes each channel's samples to the receiver. The returned TDecodeEnd says
  // whether decoding stopped early or ended inside a block.
  const TDecodeEnd end = DecodeSF6Stream(settings, config, *reader, receiver, info, {});
  EXPECT_FALSE(end.Stopped);
  EXPECT_FALSE(end.InsideBlock);
  EXPECT_NO_THROW(CheckSF6StreamEnd(sf6, info.FileBits, end));
  ASSERT_EQ(receiver.channels[0].size(), 3000u);
  ASSERT_EQ(receiver.channels[1].size(), 3000u);
  const TSound back = ReadWav(wav);
  std::vector<std::int16_t> left, right;
  // The WAV samples are interleaved left, right, so even indices are channel 0 and odd ones
  // channel 1.
  for (std::size_t i = 0; i < back.Samples.size(); i += 2) {
    left.push_back(back.Samples[i]);
    right.push_back(back.Samples[i + 1]);
  }
  EXPECT_GT(Snr(left, receiver.channels[0]), 30.0);
  EXPECT_GT(Snr(right, receiver.channels[1]), 30.0);
}

TEST_F(ConversionTest, FileSizesOfAGigabyteAndMoreAreCountedIn64Bits) {
  const std::string ulaw = folder_.File("in.ul");
  const std::string sf6 = folder_.File("big.sf6");
  // 3000 bytes of one value give a short, valid SF6 file before it is extended.
  wavtest::WriteBytes(ulaw, Bytes(3000, 0x55));
  vwsf6dllmain::ULawToSF6(ReferenceSettings(), ulaw, sf6, {});
  // A sparse tail takes the file past 2^31 bits (256 MB) and past 2^32 bits.
  const std::uintmax_t size = (std::uintmax_t{1} << 30) + 64;
  // resize_file pads with zero bytes up to 2^30 + 64 bytes, which is 2^33 + 512 bits, beyond what
  // 32 bits can count.
  std::filesystem::resize_file(sf6, size);
  TCoderSettings settings{};
  TChannelConfig config{};
  TPlayInfo info{};
  ReadSF6Info(settings, config, sf6, info);
  EXPECT_EQ(Value(info.FileBits), static_cast<std::int64_t>(size) * 8);
  EXPECT_EQ(config.Rate, 8000);
}

}  // namespace
