// Conversions refuse what they cannot do whole: bad settings, broken WAV files, SF6 files that
// are cut short, damaged or not SF6 at all. Each refusal raises, and leaves no output file and
// no temporary file behind; a file that was at the destination before stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <random>
#include <stdexcept>

#include "platform/audio/audioout_null.h"
#include "sound/files/file_coding.h"
#include "sound/playback/sf6_player.h"
#include "sound/sf6_test_files.h"
#include "wait_until.h"

namespace {

using namespace sf6test;
using wavtest::Bytes;
using wavtest::ScratchFolder;

class BrokenInputTest : public ::testing::Test {
 protected:
  std::string Folder() const { return std::filesystem::path(folder_.File("x")).parent_path(); }

  // A speech-like sound coded with the reference settings: several blocks of frames.
  std::string GoodSF6(std::int32_t channels = 1, std::int32_t frames = 12000) {
    TSound sound;
    sound.Rate = 8000;
    sound.Channels = channels;
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c)
        sound.Samples.push_back(static_cast<std::int16_t>(
            8000 * std::sin(i * (0.05 + 0.01 * c)) * std::sin(i * 0.0007) + (i * 7919 % 201) - 100));
    const std::string wav = folder_.File("good.wav");
    const std::string sf6 = folder_.File("good.sf6");
    WriteWav(wav, sound);
    vwsf6dllmain::WavToSF6(ReferenceSettings(), wav, sf6, {});
    std::filesystem::remove(wav);
    return sf6;
  }

  // SF6toWav into "out.wav" fails and the folder holds just what it held before.
  void ExpectDecodeRefused(const std::string& sf6) {
    const std::vector<std::string> before = FolderNames(Folder());
    TCoderSettings settings{};
    EXPECT_THROW(vwsf6dllmain::SF6toWav(settings, sf6, folder_.File("out.wav"), {}), Exception);
    EXPECT_EQ(FolderNames(Folder()), before);
  }

  ScratchFolder folder_;
};

// ---- settings ---------------------------------------------------------------------------------

struct TBadSettings {
  const char* What;
  void (*Change)(TCoderSettings&);
};

class BadSettingsTest : public BrokenInputTest, public ::testing::WithParamInterface<TBadSettings> {};

TEST_P(BadSettingsTest, AreRefusedBeforeAnyFileIsMade) {
  const std::string wav = folder_.File("in.wav");
  TSound sound{8000, 1, std::vector<std::int16_t>(3000, 100)};
  WriteWav(wav, sound);
  TCoderSettings settings = ReferenceSettings();
  GetParam().Change(settings);
  EXPECT_THROW(CheckCoderSettings(settings), ESF6WriteError);
  const std::vector<std::string> before = FolderNames(Folder());
  EXPECT_THROW(vwsf6dllmain::WavToSF6(settings, wav, folder_.File("out.sf6"), {}), ESF6WriteError);
  EXPECT_EQ(FolderNames(Folder()), before);
}

INSTANTIATE_TEST_SUITE_P(
    OutsideTheWorkingRanges, BadSettingsTest,
    ::testing::Values(TBadSettings{"frame size not a power of two", [](TCoderSettings& s) { s.FrameSize = 1000; }},
                      TBadSettings{"frame size above 2048", [](TCoderSettings& s) { s.FrameSize = 4096; }},
                      TBadSettings{"frame size below 16", [](TCoderSettings& s) { s.FrameSize = 8; }},
                      TBadSettings{"frame size 0", [](TCoderSettings& s) { s.FrameSize = 0; }},
                      TBadSettings{"negative frame size", [](TCoderSettings& s) { s.FrameSize = -512; }},
                      TBadSettings{"negative overlap", [](TCoderSettings& s) { s.Overlap = -1; }},
                      TBadSettings{"overlap of 100", [](TCoderSettings& s) { s.Overlap = 100; }},
                      TBadSettings{"overlap that is stored as 100", [](TCoderSettings& s) { s.Overlap = 99.996; }},
                      TBadSettings{"overlap that is no number", [](TCoderSettings& s) { s.Overlap = std::nan(""); }},
                      TBadSettings{"infinite overlap", [](TCoderSettings& s) { s.Overlap = INFINITY; }},
                      TBadSettings{"overlap that leaves frames no step",
                                   [](TCoderSettings& s) {
                                     s.FrameSize = 2048;
                                     s.Overlap = 99.99;
                                   }},
                      TBadSettings{"phases with no bits", [](TCoderSettings& s) { s.PhaseBits = 0; }},
                      TBadSettings{"phase bits 16", [](TCoderSettings& s) { s.PhaseBits = 16; }},
                      TBadSettings{"grid order 16", [](TCoderSettings& s) { s.GridOrder = 16; }},
                      TBadSettings{"negative grid order", [](TCoderSettings& s) { s.GridOrder = -1; }},
                      TBadSettings{"negative MaxPhases", [](TCoderSettings& s) { s.MaxPhases = -1; }},
                      TBadSettings{"MaxPhases 65536", [](TCoderSettings& s) { s.MaxPhases = 65536; }},
                      TBadSettings{"level range 0", [](TCoderSettings& s) { s.LevelRange = 0; }},
                      TBadSettings{"level range 256", [](TCoderSettings& s) { s.LevelRange = 256; }},
                      TBadSettings{"negative MaxComponents", [](TCoderSettings& s) { s.MaxComponents = -1; }}),
    [](const ::testing::TestParamInfo<TBadSettings>& param) {
      std::string name = param.param.What;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(CoderSettings, EdgesOfTheWorkingRangesAreAccepted) {
  const std::vector<void (*)(TCoderSettings&)> changes = {
      [](TCoderSettings& s) { s.FrameSize = 16; },
      [](TCoderSettings& s) { s.FrameSize = 2048; },
      [](TCoderSettings& s) { s.Overlap = 0; },
      [](TCoderSettings& s) {
        s.FrameSize = 16;
        s.Overlap = 90;  // 14 of 16 samples
      },
      [](TCoderSettings& s) {
        s.PhaseBits = 0;
        s.MaxPhases = 0;
      },
      [](TCoderSettings& s) {
        s.GridOrder = 15;
        s.PhaseBits = 15;
        s.MaxPhases = 65535;
        s.LevelRange = 255;
      },
      [](TCoderSettings& s) {
        s.GridOrder = 0;
        s.LevelRange = 1;
        s.MaxComponents = 0;
      },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    TCoderSettings settings = ReferenceSettings();
    changes[i](settings);
    EXPECT_NO_THROW(CheckCoderSettings(settings)) << "case " << i;
  }
}

// ---- broken sources ---------------------------------------------------------------------------

TEST_F(BrokenInputTest, BrokenWavFilesGiveNoSF6File) {
  for (const std::string& wav : wavtest::BrokenFiles()) {
    SCOPED_TRACE(wav);
    const std::vector<std::string> before = FolderNames(Folder());
    EXPECT_THROW(vwsf6dllmain::WavToSF6(ReferenceSettings(), wav, folder_.File("out.sf6"), {}), Exception);
    EXPECT_EQ(FolderNames(Folder()), before);
  }
}

TEST_F(BrokenInputTest, MissingInputsAndUnwritableOutputsAreRefused) {
  const std::string wav = folder_.File("in.wav");
  WriteWav(wav, TSound{8000, 1, std::vector<std::int16_t>(1000, 5)});
  EXPECT_THROW(vwsf6dllmain::WavToSF6(ReferenceSettings(), folder_.File("none.wav"), folder_.File("o.sf6"), {}),
               Exception);
  EXPECT_THROW(vwsf6dllmain::ULawToSF6(ReferenceSettings(), folder_.File("none.ul"), folder_.File("o.sf6"), {}),
               Exception);
  EXPECT_THROW(vwsf6dllmain::WavToSF6(ReferenceSettings(), wav, folder_.File("no/such/folder/o.sf6"), {}), Exception);
  EXPECT_THROW(vwsf6dllmain::WavToSF6(ReferenceSettings(), wav, Folder(), {}), Exception) << "a folder as output";
  TCoderSettings settings{};
  EXPECT_THROW(vwsf6dllmain::SF6toWav(settings, folder_.File("none.sf6"), folder_.File("o.wav"), {}), Exception);
  const std::string sf6 = GoodSF6();
  EXPECT_THROW(vwsf6dllmain::SF6toWav(settings, sf6, folder_.File("no/such/folder/o.wav"), {}), Exception);
  EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{"good.sf6", "in.wav"}));
}

// Only regular files are read. A device never ends, so a coder reading one would write on until
// the disk is full; opening a named pipe waits for a writer that may never come.
TEST_F(BrokenInputTest, InputsThatAreNoFilesAreRefusedAtOnce) {
  const std::string pipe = folder_.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_directory(folder_.File("folder"));
  // A coder that reads on past this many samples takes the input for one that never ends.
  const TCodeProgressCallback bounded{[](void*, TCodeProgress* progress) {
    if (progress->Done > 1'000'000) throw std::runtime_error("read on past the end of any file");
  }};
  struct Conversion {
    const char* What;
    std::function<void(const std::string&)> Run;
  };
  const Conversion conversions[] = {
      {"WavToSF6",
       [&](const std::string& in) { vwsf6dllmain::WavToSF6(ReferenceSettings(), in, folder_.File("o.sf6"), bounded); }},
      {"ULawToSF6",
       [&](const std::string& in) {
         vwsf6dllmain::ULawToSF6(ReferenceSettings(), in, folder_.File("o.sf6"), bounded);
       }},
      {"SF6toWav",
       [&](const std::string& in) {
         TCoderSettings settings{};
         vwsf6dllmain::SF6toWav(settings, in, folder_.File("o.wav"), {});
       }},
      {"PlaySF6File",
       [&](const std::string& in) {
         TCoderSettings settings{};
         PlaySF6File(settings, in, {});
       }},
  };
  for (const std::string& input :
       {folder_.File("folder"), std::string("/dev/zero"), std::string("/dev/urandom"), pipe}) {
    for (const Conversion& conversion : conversions) {
      SCOPED_TRACE(std::string(conversion.What) + " from " + input);
      const std::vector<std::string> before = FolderNames(Folder());
      auto done = std::async(std::launch::async, [&] { conversion.Run(input); });
      const bool waited = done.wait_for(testutil::kWaitTimeout) != std::future_status::ready;
      if (waited) {
        // Lets an open that waits for the pipe's writer go on, so that the fault fails the test
        // instead of holding it up.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
      }
      EXPECT_FALSE(waited) << "the conversion did not end";
      EXPECT_THROW(done.get(), Exception);
      EXPECT_EQ(FolderNames(Folder()), before);
    }
  }
}

TEST_F(BrokenInputTest, AFailedConversionLeavesTheFileAtTheDestinationAsItWas) {
  const std::string sf6 = GoodSF6();
  Bytes cut = wavtest::ReadBytes(sf6);
  cut.resize(cut.size() / 2 & ~std::size_t{3});
  const std::string broken = folder_.File("cut.sf6");
  wavtest::WriteBytes(broken, cut);
  // Rates above 65535 Hz do not fit the header: the coder gives up once the new file is made.
  const std::string fast = folder_.File("fast.wav");
  WriteWav(fast, TSound{96000, 1, std::vector<std::int16_t>(2000, 7)});

  struct Case {
    const char* What;
    std::string Destination;
    std::function<void(const std::string&)> Convert;
  };
  const Case cases[] = {
      {"decoding a cut stream", folder_.File("keep.wav"),
       [&](const std::string& destination) {
         TCoderSettings settings{};
         vwsf6dllmain::SF6toWav(settings, broken, destination, {});
       }},
      {"coding a sound the stream cannot hold", folder_.File("keep.sf6"),
       [&](const std::string& destination) { vwsf6dllmain::WavToSF6(ReferenceSettings(), fast, destination, {}); }},
  };
  const Bytes earlier = {1, 2, 3, 4, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    wavtest::WriteBytes(c.Destination, earlier);
    const std::vector<std::string> before = FolderNames(Folder());
    EXPECT_THROW(c.Convert(c.Destination), Exception);
    EXPECT_EQ(wavtest::ReadBytes(c.Destination), earlier);
    EXPECT_EQ(FolderNames(Folder()), before) << "no temporary file is left";
  }

  // And a conversion that succeeds replaces it.
  TCoderSettings settings{};
  vwsf6dllmain::SF6toWav(settings, sf6, folder_.File("keep.wav"), {});
  EXPECT_EQ(ReadWav(folder_.File("keep.wav")).Frames(), 12000);
}

TEST_F(BrokenInputTest, ALinkAtTheDestinationKeepsPointingAtTheNewFile) {
  const std::string sf6 = GoodSF6();
  std::filesystem::create_directory(folder_.File("real"));
  const std::string target = folder_.File("real/sound.wav");
  wavtest::WriteBytes(target, {1, 2, 3});
  std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
  const std::string link = folder_.File("link.wav");
  std::filesystem::create_symlink(target, link);
  TCoderSettings settings{};
  vwsf6dllmain::SF6toWav(settings, sf6, link, {});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadWav(target).Frames(), 12000);
  EXPECT_EQ(
      std::filesystem::status(target).permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
  EXPECT_EQ(FolderNames(folder_.File("real")), std::vector<std::string>{"sound.wav"});
}

TEST_F(BrokenInputTest, SourcesTheStreamCannotHoldGiveNoSF6File) {
  // Rates above 65535 Hz do not fit the header's 16-bit field.
  const std::string wav = folder_.File("fast.wav");
  WriteWav(wav, TSound{96000, 1, std::vector<std::int16_t>(2000, 7)});
  const std::vector<std::string> before = FolderNames(Folder());
  EXPECT_THROW(vwsf6dllmain::WavToSF6(ReferenceSettings(), wav, folder_.File("out.sf6"), {}), ESF6WriteError);
  EXPECT_EQ(FolderNames(Folder()), before);
}

// A source cut short while it is coded has lost the rest of its sound: the coder reads on from
// where the file now ends, and an SF6 file of the part before the cut would pass for the whole.
TEST_F(BrokenInputTest, ASourceCutShortWhileItIsCodedGivesNoSF6File) {
  // Longer than the sources' first reading window, so that the cut comes before the next one.
  constexpr std::int32_t kFrames = 200000;
  struct Case {
    const char* What;
    std::int32_t Channels;  // 0: raw u-law
  };
  for (const Case& c : {Case{"mono WAV", 1}, Case{"stereo WAV", 2}, Case{"u-law", 0}}) {
    SCOPED_TRACE(c.What);
    const std::string source = folder_.File("source");
    if (c.Channels == 0) {
      wavtest::WriteBytes(source, Bytes(kFrames, 0x5A));
    } else {
      WriteWav(source, TSound{8000, c.Channels,
                              std::vector<std::int16_t>(static_cast<std::size_t>(kFrames) * c.Channels, 300)});
    }
    const std::vector<std::string> before = FolderNames(Folder());
    struct TCut {
      std::string File;
      bool Done = false;
    } cut{source};
    const TCodeProgressCallback cut_once{[](void* data, TCodeProgress*) {
                                           auto& what = *static_cast<TCut*>(data);
                                           if (!what.Done) std::filesystem::resize_file(what.File, 1000);
                                           what.Done = true;
                                         },
                                         &cut};
    if (c.Channels == 0) {
      EXPECT_THROW(vwsf6dllmain::ULawToSF6(ReferenceSettings(), source, folder_.File("out.sf6"), cut_once), Exception);
    } else {
      EXPECT_THROW(vwsf6dllmain::WavToSF6(ReferenceSettings(), source, folder_.File("out.sf6"), cut_once), Exception);
    }
    EXPECT_TRUE(cut.Done);
    EXPECT_EQ(FolderNames(Folder()), before);
  }
}

// Conversions write files. A named pipe at the destination would hold them up until a reader
// came (for ever when none does), and a reader that left early would end the whole process.
TEST_F(BrokenInputTest, DestinationsThatAreNamedPipesAreRefusedAtOnce) {
  const std::string wav = folder_.File("in.wav");
  WriteWav(wav, TSound{8000, 1, std::vector<std::int16_t>(3000, 100)});
  const std::string ulaw = folder_.File("in.ul");
  wavtest::WriteBytes(ulaw, Bytes(3000, 0x5A));
  // Decoded, more than a pipe holds before a writer must wait for its reader.
  const std::string sf6 = GoodSF6(2, 40000);
  const std::string pipe = folder_.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Conversion {
    const char* What;
    std::function<void()> Run;
  };
  const Conversion conversions[] = {
      {"WavToSF6", [&] { vwsf6dllmain::WavToSF6(ReferenceSettings(), wav, pipe, {}); }},
      {"ULawToSF6", [&] { vwsf6dllmain::ULawToSF6(ReferenceSettings(), ulaw, pipe, {}); }},
      {"SF6toWav",
       [&] {
         TCoderSettings settings{};
         vwsf6dllmain::SF6toWav(settings, sf6, pipe, {});
       }},
  };
  for (const Conversion& conversion : conversions) {
    SCOPED_TRACE(conversion.What);
    const std::vector<std::string> before = FolderNames(Folder());
    auto done = std::async(std::launch::async, conversion.Run);
    const bool waited = done.wait_for(testutil::kWaitTimeout) != std::future_status::ready;
    if (waited) {
      // Reads the pipe to its end, so that the fault fails the test instead of holding it up.
      const int reader = ::open(pipe.c_str(), O_RDONLY);
      char buffer[4096];
      while (reader >= 0 && ::read(reader, buffer, sizeof buffer) > 0) {}
      if (reader >= 0) ::close(reader);
    }
    EXPECT_FALSE(waited) << "the conversion did not end";
    EXPECT_THROW(done.get(), Exception);
    EXPECT_EQ(FolderNames(Folder()), before);
  }
}

// ---- broken SF6 files -------------------------------------------------------------------------

TEST_F(BrokenInputTest, SF6CutAtEvery4ByteBoundaryIsRefusedUnlessCutBetweenBlocks) {
  for (const std::int32_t channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::string sf6 = GoodSF6(channels);
    const Bytes whole = wavtest::ReadBytes(sf6);
    const std::vector<TFileFrame> frames = ReadFrames(sf6);
    ASSERT_GT(frames.size(), 40u) << "several blocks of frames";
    const std::string cut = folder_.File("cut.sf6");
    std::int32_t accepted = 0;
    for (std::size_t size = 0; size < whole.size(); size += 4) {
      wavtest::WriteBytes(cut, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
      TCoderSettings settings{};
      try {
        vwsf6dllmain::SF6toWav(settings, cut, folder_.File("out.wav"), {});
      } catch (const Exception&) {
        EXPECT_FALSE(std::filesystem::exists(folder_.File("out.wav"))) << "cut at " << size;
        continue;
      }
      // Only a cut that falls where a block ends, at a word boundary, looks like a whole stream;
      // then the file holds exactly the frames before the cut.
      ++accepted;
      const std::int64_t bits = static_cast<std::int64_t>(size) * 8;
      const bool atFrameEnd = std::any_of(frames.begin(), frames.end(), [bits](const TFileFrame& f) {
        return f.EndBit <= bits && f.EndBit >= bits - 32;
      });
      EXPECT_TRUE(atFrameEnd) << "cut at " << size << " accepted";
      std::filesystem::remove(folder_.File("out.wav"));
    }
    EXPECT_LE(accepted, 2) << "of " << whole.size() / 4 << " cuts";
    EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{"cut.sf6", "good.sf6"}));
  }
}

TEST_F(BrokenInputTest, SF6WithACorruptedHeaderFieldIsRefused) {
  const Bytes whole = wavtest::ReadBytes(GoodSF6());
  // Header words as stored: word 0 is the magic, word 1 holds Rate and NBins, word 2 Channels,
  // Overlap and the top of MaxPhases, word 3 the rest of MaxPhases, PhaseBits, GridOrder and
  // LevelRange (each word little-endian, its fields from the top bit down).
  struct TCorruption {
    const char* What;
    std::size_t Byte;
    std::uint8_t Value;
  } corruptions[] = {
      {"magic", 0, 0x54},           {"magic zero byte", 3, 0x01},
      {"rate 0", 6, 0x00},          {"bins not 2^n - 1", 4, 0x7E},
      {"bins above 1023", 5, 0x08}, {"channels 0", 11, 0x00},
      {"overlap 100 %", 10, 0x27},  {"phases with 0 bits", 14, 0x05},
  };
  Bytes zeroRate = whole;
  zeroRate[6] = 0;
  zeroRate[7] = 0;
  for (const TCorruption& c : corruptions) {
    SCOPED_TRACE(c.What);
    Bytes bytes = std::string(c.What) == "rate 0" ? zeroRate : whole;
    bytes[c.Byte] = c.Value;
    const std::string broken = folder_.File("broken.sf6");
    wavtest::WriteBytes(broken, bytes);
    ExpectDecodeRefused(broken);
  }
}

TEST_F(BrokenInputTest, SF6WithExtraBytesOrAPartialWordIsRefused) {
  const Bytes whole = wavtest::ReadBytes(GoodSF6());
  const std::string broken = folder_.File("broken.sf6");
  for (const Bytes& tail :
       {Bytes{0, 0, 0, 0, 0, 0, 0, 0}, Bytes{0, 0, 0, 1}, Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Bytes{0}, Bytes{0, 0, 0}}) {
    Bytes bytes = whole;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    wavtest::WriteBytes(broken, bytes);
    ExpectDecodeRefused(broken);
  }
}

TEST_F(BrokenInputTest, RandomBytesAreRefused) {
  std::mt19937 random(7);
  const std::string broken = folder_.File("random.sf6");
  for (int round = 0; round < 200; ++round) {
    Bytes bytes(static_cast<std::size_t>(random() % 600));
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    wavtest::WriteBytes(broken, bytes);
    ExpectDecodeRefused(broken);
  }
}

TEST_F(BrokenInputTest, RandomStreamsBehindAValidHeaderEndWithoutHanging) {
  const Bytes whole = wavtest::ReadBytes(GoodSF6(2));
  std::mt19937 random(11);
  const std::string broken = folder_.File("random.sf6");
  std::int32_t refused = 0;
  for (int round = 0; round < 200; ++round) {
    Bytes bytes(whole.begin(), whole.begin() + 16);
    bytes.resize(16 + 4 * (random() % 200));
    // The stream starts with the lowest byte of the header's last word.
    for (std::size_t i = 12; i < bytes.size(); ++i) {
      if (i < 13 || i > 15) bytes[i] = static_cast<std::uint8_t>(random());
    }
    wavtest::WriteBytes(broken, bytes);
    TCoderSettings settings{};
    try {
      vwsf6dllmain::SF6toWav(settings, broken, folder_.File("out.wav"), {});
      EXPECT_EQ(ReadWav(folder_.File("out.wav")).Channels, 2);
    } catch (const Exception&) {
      ++refused;
      EXPECT_FALSE(std::filesystem::exists(folder_.File("out.wav")));
    }
  }
  EXPECT_GT(refused, 190);
}

}  // namespace

// ---- crafted SF6 files ----------------------------------------------------------------------------

// Two crafted files of the broken-file corpus (tests/data/broken/make_sf6.cpp). A stream whose
// second channel never comes is refused once the first runs far ahead, by the file decoder and
// by the player alike, instead of queueing the first channel without end. The finest grid with
// a tiny phase budget is a valid stream and decodes.
TEST_F(BrokenInputTest, CraftedSF6FilesAreRefusedOrDecodedWithinBounds) {
  const std::string silent = wavtest::BrokenFolder() + "/silent_channel1.sf6";
  ExpectDecodeRefused(silent);

  SetAudioOutOpener(
      [](const platform::AudioFormat& format) { return std::make_unique<platform::NullAudioOut>(format); });
  TCoderSettings settings{};
  EXPECT_THROW(PlaySF6File(settings, silent, {}), ESF6StreamError);
  SetAudioOutOpener({});

  const std::string grid = wavtest::BrokenFolder() + "/grid15_budget.sf6";
  const std::string wav = folder_.File("grid.wav");
  TCoderSettings header{};
  vwsf6dllmain::SF6toWav(header, grid, wav, {});
  EXPECT_EQ(Value(header.GridOrder), 15);
  EXPECT_EQ(ReadWav(wav).Samples.size(), 1400u * 16);
}
