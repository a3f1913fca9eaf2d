// TWave: sample access, duration, and its own WAV loader with its messages.
#include "app/phonetics/wave_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/files/pathmap.h"
#include "platform/gui/messagebox.h"
#include "scratch_folder.h"
#include "sound/wav_test_files.h"

namespace {

struct WavSpec {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 8000;
  std::uint16_t bits = 16;
  std::vector<char> data;
  std::int64_t declared_data_size = -1;  // a data chunk that claims more than the file holds
};

// Builds the data chunk by hand so its size field can claim more than the bytes that follow, then
// wraps it after a format chunk in a RIFF WAVE file. The format body gets two extra zero bytes,
// making it 18 bytes long, so the samples start at 12 + 8 + 18 + 8 = 46.
std::vector<char> MakeWav(const WavSpec& s) {
  using namespace wavtest;
  Bytes data_chunk;
  AppendText(data_chunk, "data");
  Append32(data_chunk, static_cast<std::uint32_t>(s.declared_data_size >= 0 ? s.declared_data_size : s.data.size()));
  data_chunk.insert(data_chunk.end(), s.data.begin(), s.data.end());
  const Bytes file = Riff("WAVE", {Chunk("fmt ", FmtBody(s.tag, s.channels, s.rate, s.bits, {0, 0})), data_chunk});
  return std::vector<char>(file.begin(), file.end());
}

// Installs scripted message boxes so that every dialog the loader opens is only recorded in
// dialogs_->shown. TearDown puts in a fresh instance so that later tests do not see these
// messages.
class WaveTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetDialogs(dialogs_); }
  void TearDown() override { platform::SetDialogs(std::make_shared<platform::ScriptedMessageBoxes>()); }

  // Writes the bytes under a native scratch path and returns the program's form of that path,
  // which LoadFromFile takes. The ofstream is a temporary, so it is flushed and closed before the
  // return.
  std::string Write(const std::vector<char>& bytes, const std::string& name = "a.wav") {
    const std::string native = scratch_.File(name);
    std::ofstream(native, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return platform::FromNativePath(native);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& shown : dialogs_->shown) texts.push_back(shown.text);
    return texts;
  }

  testutil::ScratchFolder scratch_;
  std::shared_ptr<platform::ScriptedMessageBoxes> dialogs_ = std::make_shared<platform::ScriptedMessageBoxes>();
};

// A new wave has no storage, and reads outside 0..Count()-1 give 0. A write one past the end shows
// exactly one message and stores nothing.
TEST_F(WaveTest, SamplesOutsideTheSoundReadZeroAndAreNotStored) {
  TWave wave;
  EXPECT_EQ(wave.Count(), 0);
  EXPECT_EQ(wave.Samples(), nullptr);
  EXPECT_EQ(wave.GetSample(0), 0.0);
  wave.SetCount(3);
  wave.SetSample(2, 5.5);
  EXPECT_EQ(wave.GetSample(2), 5.5);
  EXPECT_EQ(wave.GetSample(-1), 0.0);
  EXPECT_EQ(wave.GetSample(3), 0.0);
  wave.SetSample(3, 1.0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(
      Messages()[0],
      "\xCE\xF8\xE8\xE1\xEA\xE0 TWave::Data > SetData \"\xCD\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xE8\xED\xE4\xE5\xEA\xF1\"");
  // The samples carry their own count just before them, as the valuation library reads it.
  EXPECT_EQ(CountedLength(wave.Samples()), 3);
  // Clear drops the storage again, so Samples() returns null as it does for a new wave.
  wave.Clear();
  EXPECT_EQ(wave.Count(), 0);
  EXPECT_EQ(wave.Samples(), nullptr);
}

TEST_F(WaveTest, LoadsEachSampleSizeKeepingTheFirstChannel) {
  struct Case {
    const char* what;
    std::uint16_t channels, bits;
    std::vector<unsigned char> data;
    std::vector<double> expected;
  };
  // 8-bit data is unsigned around 128: 0x80 gives 0, 0xFF gives 127 and 0x00 gives -128. Wider
  // data is little-endian signed. Stereo keeps the first channel of each frame, so (1, 9) and (-1,
  // 9) load as 1 and -1.
  const Case cases[] = {
      {"8-bit mono", 1, 8, {0x80, 0xFF, 0x00}, {0.0, 127.0, -128.0}},
      {"16-bit mono", 1, 16, {0xE8, 0x03, 0x18, 0xFC}, {1000.0, -1000.0}},
      {"16-bit stereo", 2, 16, {0x01, 0x00, 0x09, 0x00, 0xFF, 0xFF, 0x09, 0x00}, {1.0, -1.0}},
      {"32-bit mono", 1, 32, {0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, {65536.0, -1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavSpec spec;
    spec.channels = c.channels;
    spec.bits = c.bits;
    spec.data.assign(c.data.begin(), c.data.end());
    TWave wave;
    ASSERT_TRUE(wave.LoadFromFile(Write(MakeWav(spec))));
    ASSERT_EQ(wave.Count(), static_cast<std::int32_t>(c.expected.size()));
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(wave.GetSample(static_cast<std::int32_t>(i)), c.expected[i]);
    EXPECT_EQ(wave.SampleRate(), 8000);
    EXPECT_EQ(wave.Data().Channels, c.channels);
    EXPECT_EQ(wave.Data().BytesPerSample, c.bits / 8);
    // DataSize counts bytes, not samples: the 8 stereo bytes give only 2 samples.
    EXPECT_EQ(wave.Data().DataSize, c.data.size());
    EXPECT_EQ(wave.Data().DataOffset, 44u + 2u);  // an 18-byte format chunk
    EXPECT_EQ(wave.Data().RawData, nullptr);
  }
  EXPECT_TRUE(Messages().empty());
}

// Data is 16-bit mono, so 2 bytes make one sample. 6 samples at 4000 Hz are 1.5 ms and give 2, and
// 10 samples are 2.5 ms and also give 2: ties go to the even neighbour.
TEST_F(WaveTest, DurationRoundsHalvesToEven) {
  WavSpec spec;
  spec.rate = 4000;
  spec.data.assign(2 * 6, 0);  // 6 samples at 4000 Hz: 1.5 ms -> 2
  TWave wave;
  ASSERT_TRUE(wave.LoadFromFile(Write(MakeWav(spec))));
  EXPECT_EQ(wave.DurationMs(), 2);
  spec.data.assign(2 * 10, 0);  // 2.5 ms -> 2
  ASSERT_TRUE(wave.LoadFromFile(Write(MakeWav(spec))));
  EXPECT_EQ(wave.DurationMs(), 2);
}

TEST_F(WaveTest, BrokenFilesGiveTheirMessageAndAnEmptySound) {
  WavSpec good;
  good.data.assign(8, 1);
  std::vector<char> not_riff = MakeWav(good);
  not_riff[0] = 'X';
  WavSpec not_pcm = good;
  not_pcm.tag = 3;
  std::vector<char> no_data = MakeWav(good);
  // 12 + 8 + 18 keeps the RIFF head and the whole format chunk, so the file ends before any data
  // chunk.
  no_data.resize(12 + 8 + 18);  // RIFF head and format only
  WavSpec truncated = good;
  truncated.declared_data_size = 1000;
  WavSpec claims_gigabytes = good;  // a damaged header: nothing of that size is made
  claims_gigabytes.declared_data_size = 0xFFFFFFF0;
  std::vector<char> short_format = MakeWav(good);
  // This cuts the 18-byte format body at 10 bytes. The test expects a read error here, not a
  // bad-format one.
  short_format.resize(12 + 8 + 10);
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  };
  const Case cases[] = {
      {"missing", platform::FromNativePath(scratch_.File("none.wav")), "erwavFileError"},
      {"not RIFF", Write(not_riff, "b.wav"), "erwavBadFormat"},
      {"not PCM", Write(MakeWav(not_pcm), "c.wav"), "erwavBadFormat"},
      {"no data chunk", Write(no_data, "d.wav"), "erwavBadFormat"},
      {"data shorter than declared", Write(MakeWav(truncated), "e.wav"), "erwavReadError"},
      {"data of 4 GB declared", Write(MakeWav(claims_gigabytes), "g.wav"), "erwavReadError"},
      {"format cut short", Write(short_format, "f.wav"), "erwavReadError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing before each case lets it expect exactly one message.
    dialogs_->shown.clear();
    TWave wave;
    // A good file is loaded first, so the case checks that a failed load also empties a wave that
    // already held samples.
    ASSERT_TRUE(wave.LoadFromFile(Write(MakeWav(good), "ok.wav")));
    EXPECT_FALSE(wave.LoadFromFile(c.file));
    EXPECT_EQ(wave.Count(), 0);
    EXPECT_EQ(wave.Samples(), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
  }
}

// 24-bit samples are 3 bytes each, so 9 bytes count as 3 samples. The load still succeeds after
// its message, and every sample reads 0.
TEST_F(WaveTest, UnsupportedSampleSizeLoadsZeros) {
  WavSpec spec;
  spec.bits = 24;
  spec.data.assign(9, 0x7F);
  TWave wave;
  EXPECT_TRUE(wave.LoadFromFile(Write(MakeWav(spec))));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Fmt.BytesPerSample"});
  ASSERT_EQ(wave.Count(), 3);
  EXPECT_EQ(wave.GetSample(0), 0.0);
}

// A part of 4 samples from index 3 of a 5-sample source. Only indices 3 and 4 exist, so the third
// value is 0.0.
TEST_F(WaveTest, PartSoundsCountOnlyInTheirHead) {
  TWave source;
  source.SetCount(5);
  for (int i = 0; i < 5; ++i) source.SetSample(i, i);
  TWave part;
  part.AssignPart(source, 3, 4);  // runs past the end: 0.0 there
  // The part reports Count() and SampleRate() as 0 while Length() gives 4, so code that checks
  // Count() on a part sees it as empty.
  EXPECT_EQ(part.Count(), 0);
  EXPECT_EQ(part.SampleRate(), 0);
  ASSERT_EQ(part.Length(), 4);
  EXPECT_EQ(part.Samples()[0], 3.0);
  EXPECT_EQ(part.Samples()[1], 4.0);
  EXPECT_EQ(part.Samples()[2], 0.0);
  EXPECT_NE(part.Data().ClassRef, nullptr);
}

}  // namespace
