// libsf6.so as another program meets it: installed with cmake --install into a prefix inside
// the build tree, loaded with dlopen, its functions found by name and called through sf6.h's
// types. The program links nothing of the engine, so every call crosses the C boundary.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "packed_field.h"
#include "reference_settings.h"
#include "sf6.h"
#include "sound/wav_test_files.h"
#include "wait_until.h"

namespace {

using testutil::Value;
using wavtest::Bytes;
using wavtest::ScratchFolder;

// The prefix comes from the build as a macro, so the test looks where cmake --install put the
// library.
const std::string kPrefix = SF6_INSTALL_PREFIX;

// Tries the usual library folders under the prefix and returns "" when none holds libsf6.so.
std::string InstalledLibrary() {
  for (const char* libdir : {"lib", "lib64", "lib/x86_64-linux-gnu"}) {
    const std::string path = kPrefix + "/" + libdir + "/libsf6.so";
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

// The library, loaded once for all tests and found again by its functions' names.
class Library {
 public:
  // A function-local static, so dlopen runs once, on first use, and the handle lives until the
  // program ends.
  static Library& Get() {
    static Library library;
    return library;
  }
  void* Handle() const { return handle_; }
  template <typename Function>
  Function* Find(const char* name) const {
    // dlsym gives null for a name that is not exported, so callers check the pointer before
    // calling.
    return reinterpret_cast<Function*>(dlsym(handle_, name));
  }

 private:
  Library() {
    const std::string path = InstalledLibrary();
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than in
    // mid-test. RTLD_LOCAL keeps the library's symbols away from later lookups by other code. On
    // failure handle_ stays null, and SetUp reports dlerror.
    if (!path.empty()) handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  void* handle_ = nullptr;
};

// The type comes from the declaration in sf6.h, so the pointer carries the header's signature and
// calls through it are checked against the header.
#define SF6_FUNCTION(name) Library::Get().Find<decltype(name)>(#name)

SF6CoderSettings ReferenceSettings() { return testutil::ReferenceCoderSettings<SF6CoderSettings>(); }

// Interleaved left and right 16-bit samples at 8000 Hz, each channel a different tone. The file is
// 44 + 4 × frames bytes.
std::string StereoWav(const ScratchFolder& folder, std::int32_t frames) {
  std::vector<std::int16_t> samples;
  for (std::int32_t i = 0; i < frames; ++i) {
    samples.push_back(static_cast<std::int16_t>(std::lround(8000 * std::sin(i * 0.07))));
    samples.push_back(static_cast<std::int16_t>(std::lround(6000 * std::sin(i * 0.19))));
  }
  const std::string path = folder.File("stereo.wav");
  wavtest::WriteBytes(path, wavtest::PcmWav(2, 8000, 16, wavtest::Samples16(samples)));
  return path;
}

struct TCodeLog {
  std::vector<SF6CodeProgress> Records;
};
// Each progress record is copied, so the last entry is the final state after coding ends.
void LogCode(void* data, SF6CodeProgress* record) { static_cast<TCodeLog*>(data)->Records.push_back(*record); }

struct TPlayLog {
  std::int32_t Calls = 0;
  std::int64_t LastDecoded = 0;
  bool StopAtOnce = false;
};
// Counts calls and keeps the latest SamplesDecoded. With StopAtOnce it writes 3 into State on the
// first call.
void LogPlay(void* data, SF6PlayInfo* info) {
  auto* log = static_cast<TPlayLog*>(data);
  ++log->Calls;
  log->LastDecoded = info->SamplesDecoded;
  if (log->StopAtOnce) info->State = 3;
}

class InstalledLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Library::Get().Handle(), nullptr) << "libsf6.so under " << kPrefix << ": " << dlerror();
  }

  ScratchFolder folder_;
};

TEST_F(InstalledLibraryTest, InstallsTheLibraryAndTheHeader) {
  EXPECT_FALSE(InstalledLibrary().empty());
  const std::string header = kPrefix + "/include/sf6.h";
  ASSERT_TRUE(std::filesystem::exists(header));
  // The installed header must be byte for byte the one in the source tree.
  EXPECT_EQ(wavtest::ReadBytes(header), wavtest::ReadBytes(std::string(RUSQOR_SOURCE_DIR) + "/sound/exports/sf6.h"));
}

TEST_F(InstalledLibraryTest, ExportsTheElevenFunctionsAndNothingOfTheEngine) {
  for (const char* name : {"CodStart", "DecStart", "CodecDone", "CodeMixedBlock", "CodeChannelBlock", "Decode",
                           "WavToSF6", "ULawToSF6", "SF6toWav", "PlaySF6File", "ReadCurrentSoundFrame"}) {
    EXPECT_NE(dlsym(Library::Get().Handle(), name), nullptr) << name;
  }
  // The engine's C++ functions stay inside the library.
  for (const char* name : {"_Z12ULawToLinearh",
                           "_ZN12vwsf6dllmain8SF6toWavER14TCoderSettingsRKNSt7__cxx1112basic_"
                           "stringIcSt11char_traitsIcESaIcEEES9_RK17TProgressCallbackI9TPlayInfoE"}) {
    // These mangled C++ names must not be found, so only the C entry points are visible.
    EXPECT_EQ(dlsym(Library::Get().Handle(), name), nullptr) << name;
  }
}

TEST_F(InstalledLibraryTest, ConvertsWavToSF6AndBack) {
  auto* wav_to_sf6 = SF6_FUNCTION(WavToSF6);
  auto* sf6_to_wav = SF6_FUNCTION(SF6toWav);
  ASSERT_TRUE(wav_to_sf6 && sf6_to_wav);
  const std::string wav = StereoWav(folder_, 3000);
  const std::string sf6 = folder_.File("out.sf6");
  SF6CoderSettings settings = ReferenceSettings();
  TCodeLog code;
  ASSERT_EQ(wav_to_sf6(&settings, wav.c_str(), sf6.c_str(), &LogCode, &code), 1);
  ASSERT_FALSE(code.Records.empty());
  const SF6CodeProgress last = code.Records.back();
  // Length and Done count samples over both channels: 3000 frames × 2 = 6000.
  EXPECT_EQ(Value(last.Rate), 8000);
  EXPECT_EQ(Value(last.Channels), 2);
  EXPECT_EQ(Value(last.BytesPerSample), 2);
  EXPECT_EQ(Value(last.Length), 6000);
  EXPECT_EQ(Value(last.Done), 6000);

  SF6CoderSettings header{};
  header.FrameSize = 777;  // not part of the header: left as it is
  const std::string back = folder_.File("back.wav");
  TPlayLog play;
  ASSERT_EQ(sf6_to_wav(&header, sf6.c_str(), back.c_str(), &LogPlay, &play), 1);
  EXPECT_EQ(Value(header.FrameSize), 777);
  // These fields are filled from the file's header.
  EXPECT_EQ(Value(header.Overlap), 25.0);
  EXPECT_EQ(Value(header.MaxPhases), 20);
  EXPECT_EQ(Value(header.LevelRange), 60);
  EXPECT_GT(play.Calls, 0);
  // Worked example: with 4 calls the expected total is 6000 + 2 × 64 × 1 = 6128.
  EXPECT_EQ(play.LastDecoded, 6000 + 2 * 64 * (play.Calls / 2 - 1)) << "frames overlap by 64 samples";
  const Bytes out = wavtest::ReadBytes(back);
  // A 44-byte header plus 3000 frames × 2 channels × 2 bytes, which is 12044 bytes.
  ASSERT_EQ(out.size(), 44u + 3000 * 4);
  // Offset 22 holds the channel count in the 44-byte WAV header.
  EXPECT_EQ(out[22], 2) << "stereo";

  // Without a progress callback too.
  ASSERT_EQ(sf6_to_wav(&header, sf6.c_str(), back.c_str(), nullptr, nullptr), 1);
}

TEST_F(InstalledLibraryTest, StopsDecodingWhenTheCallbackWritesThree) {
  const std::string wav = StereoWav(folder_, 8000);
  const std::string sf6 = folder_.File("out.sf6");
  SF6CoderSettings settings = ReferenceSettings();
  ASSERT_EQ(SF6_FUNCTION(WavToSF6)(&settings, wav.c_str(), sf6.c_str(), nullptr, nullptr), 1);
  TPlayLog play;
  play.StopAtOnce = true;
  const std::string back = folder_.File("back.wav");
  // The callback asks for a stop on its first call. Conversion still returns 1, but the output is
  // shorter than one second of stereo, which would be 32044 bytes.
  ASSERT_EQ(SF6_FUNCTION(SF6toWav)(&settings, sf6.c_str(), back.c_str(), &LogPlay, &play), 1);
  EXPECT_EQ(play.Calls, 1);
  EXPECT_LT(wavtest::ReadBytes(back).size(), 44u + 8000 * 4);
}

TEST_F(InstalledLibraryTest, CodesRawULaw) {
  const std::string ulaw = folder_.File("in.ul");
  Bytes bytes(5000);
  // i × 13 wraps through every byte value.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
  wavtest::WriteBytes(ulaw, bytes);
  SF6CoderSettings settings = ReferenceSettings();
  const std::string sf6 = folder_.File("out.sf6");
  TCodeLog code;
  ASSERT_EQ(SF6_FUNCTION(ULawToSF6)(&settings, ulaw.c_str(), sf6.c_str(), &LogCode, &code), 1);
  EXPECT_EQ(Value(code.Records.back().Length), 5000);
  // Raw µ-law is one byte per sample, so Length counts bytes: 5000.
  EXPECT_EQ(Value(code.Records.back().BytesPerSample), 1);
}

TEST_F(InstalledLibraryTest, FailuresGiveZeroAndLeaveNoFile) {
  auto* wav_to_sf6 = SF6_FUNCTION(WavToSF6);
  auto* ulaw_to_sf6 = SF6_FUNCTION(ULawToSF6);
  auto* sf6_to_wav = SF6_FUNCTION(SF6toWav);
  const std::string wav = StereoWav(folder_, 2000);
  const std::string sf6 = folder_.File("out.sf6");
  const std::string missing = folder_.File("missing");
  SF6CoderSettings settings = ReferenceSettings();

  // A missing input, a null settings record and null file names each return 0. None of them
  // creates out.sf6.
  EXPECT_EQ(wav_to_sf6(&settings, missing.c_str(), sf6.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(ulaw_to_sf6(&settings, missing.c_str(), sf6.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(sf6_to_wav(&settings, missing.c_str(), folder_.File("o.wav").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(wav_to_sf6(nullptr, wav.c_str(), sf6.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(wav_to_sf6(&settings, nullptr, sf6.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(sf6_to_wav(&settings, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(sf6));

  // The unary plus turns each captureless lambda into a plain function pointer, so the initializer
  // list has one element type.
  for (auto change :
       {+[](SF6CoderSettings& s) { s.FrameSize = 1000; }, +[](SF6CoderSettings& s) { s.Overlap = 100; },
        +[](SF6CoderSettings& s) { s.PhaseBits = 0; }, +[](SF6CoderSettings& s) { s.MaxComponents = -1; }}) {
    SF6CoderSettings bad = ReferenceSettings();
    change(bad);
    EXPECT_EQ(wav_to_sf6(&bad, wav.c_str(), sf6.c_str(), nullptr, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(sf6));
  }

  // A stream cut short is refused as a whole.
  ASSERT_EQ(wav_to_sf6(&settings, wav.c_str(), sf6.c_str(), nullptr, nullptr), 1);
  Bytes cut = wavtest::ReadBytes(sf6);
  // Half the stream, rounded down to whole 4-byte words: for example 1002 becomes 501, then 500.
  cut.resize(cut.size() / 2 & ~std::size_t{3});
  const std::string broken = folder_.File("cut.sf6");
  wavtest::WriteBytes(broken, cut);
  const std::string out = folder_.File("cut.wav");
  EXPECT_EQ(sf6_to_wav(&settings, broken.c_str(), out.c_str(), nullptr, nullptr), 0);
  // The cut stream returns 0 and leaves no partial WAV behind.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(InstalledLibraryTest, BlockFunctionsAnswerTheirCodes) {
  SF6CoderSettings settings = ReferenceSettings();
  SF6ChannelConfig config{1, 8000, 0};
  // A record 4 bytes shorter than sf6.h's is refused as unsupported.
  EXPECT_EQ(SF6_FUNCTION(CodStart)(nullptr, nullptr, &settings, sizeof settings - 4, &config), SF6_UNSUPPORTED);
  // 0 is never a valid handle: CodStart and DecStart hand out 1 or more.
  EXPECT_EQ(SF6_FUNCTION(CodecDone)(0), SF6_BAD_HANDLE);
  EXPECT_EQ(SF6_FUNCTION(CodeMixedBlock)(), SF6_UNSUPPORTED);
}

// A caller of PlaySF6File: its callback hands the record's address to the caller's other
// thread, which writes the state byte through it as sf6.h describes.
struct TPlayControl {
  // Info holds the record's address from the latest callback. Playing becomes true the first time
  // a callback sees State 0, and Mutex and Changed let the test thread wait for that.
  std::atomic<SF6PlayInfo*> Info{nullptr};
  std::atomic<bool> Playing{false};
  std::atomic<std::int64_t> Played{0};  // SamplesPlayed as the last call saw it
  std::mutex Mutex;
  std::condition_variable Changed;

  bool WaitUntilPlaying() {
    std::unique_lock lock(Mutex);
    // Waits at most 60 s and returns whether playing began.
    return Changed.wait_for(lock, std::chrono::seconds(60), [&] { return Playing.load(); });
  }
};
// Each call stores the record's address and SamplesPlayed. The acquire load of State pairs with
// the release store in the stop test. Playing is set under the mutex before the notify, so a
// waiter cannot miss it between checking and sleeping.
void ControlPlay(void* data, SF6PlayInfo* info) {
  auto* control = static_cast<TPlayControl*>(data);
  control->Info.store(info);
  control->Played.store(info->SamplesPlayed);
  if (__atomic_load_n(&info->State, __ATOMIC_ACQUIRE) == 0) {
    {
      std::lock_guard lock(control->Mutex);
      control->Playing.store(true);
    }
    control->Changed.notify_all();
  }
}

// Makes a 44100 Hz WAV with the given channels, each at its own frequency, and codes it with the
// reference settings. EXPECT is used rather than ASSERT because ASSERT can return only from a void
// function.
std::string Sf6At44100(const ScratchFolder& folder, const std::string& name, std::int32_t frames,
                       std::int32_t channels) {
  std::vector<std::int16_t> samples;
  for (std::int32_t i = 0; i < frames; ++i) {
    for (std::int32_t c = 0; c < channels; ++c) {
      samples.push_back(static_cast<std::int16_t>(std::lround(7000 * std::sin(i * (0.05 + 0.04 * c)))));
    }
  }
  const std::string wav = folder.File(name + ".wav");
  wavtest::WriteBytes(wav,
                      wavtest::PcmWav(static_cast<std::uint16_t>(channels), 44100, 16, wavtest::Samples16(samples)));
  const std::string sf6 = folder.File(name + ".sf6");
  SF6CoderSettings settings = ReferenceSettings();
  EXPECT_EQ(SF6_FUNCTION(WavToSF6)(&settings, wav.c_str(), sf6.c_str(), nullptr, nullptr), 1);
  return sf6;
}

// No sound card here: the library says so on standard error and plays on a null device at the
// real rate instead. A short sound takes one play buffer, 16384 frames (0.37 s at 44100 Hz).
TEST_F(InstalledLibraryTest, PlaysAFileWhileAnotherThreadReadsTheSamplesSounding) {
  auto* play = SF6_FUNCTION(PlaySF6File);
  auto* read = SF6_FUNCTION(ReadCurrentSoundFrame);
  ASSERT_TRUE(play && read);
  const std::string sf6 = Sf6At44100(folder_, "short", 8000, 2);
  std::int32_t count = -1;
  // With nothing playing, the call answers null and sets the count to 0.
  EXPECT_EQ(read(&count), nullptr) << "before playing";
  EXPECT_EQ(count, 0);

  std::atomic<bool> done{false};
  std::atomic<std::int32_t> frames_seen{0};
  std::atomic<std::int32_t> odd{0};
  // Polls while playback runs on the test thread. A frame is odd if its count is not positive, not
  // even for stereo, or larger than one 16384-frame buffer of two channels. A null pointer with a
  // nonzero count is odd too.
  std::thread reader([&] {
    while (!done.load()) {
      std::int32_t now_count = -1;
      const int16_t* now = read(&now_count);
      if (now != nullptr) {
        ++frames_seen;
        if (now_count <= 0 || now_count % 2 != 0 || now_count > 2 * 16384) ++odd;
      } else if (now_count != 0) {
        ++odd;
      }
      std::this_thread::yield();
    }
  });
  SF6CoderSettings header{};
  TPlayControl control;
  // Captures standard error, which would otherwise carry the no-sound-card message.
  testing::internal::CaptureStderr();
  // Blocks until the sound has played, so the reader sees frames only during this call.
  play(&header, sf6.c_str(), &ControlPlay, &control);
  testing::internal::GetCapturedStderr();
  done.store(true);
  reader.join();

  EXPECT_GT(frames_seen.load(), 0);
  EXPECT_EQ(odd.load(), 0);
  EXPECT_TRUE(control.Playing.load());
  EXPECT_EQ(Value(header.Overlap), 25.0) << "filled from the file's header";
  EXPECT_EQ(read(&count), nullptr) << "after playing";
  EXPECT_EQ(count, 0);
}

TEST_F(InstalledLibraryTest, StopWrittenFromAnotherThreadEndsPlayback) {
  // 441000 frames, mono, at 44100 Hz, which is 10 s.
  const std::string sf6 = Sf6At44100(folder_, "long", 441000, 1);  // 10 s
  SF6CoderSettings header{};
  TPlayControl control;
  testing::internal::CaptureStderr();
  // PlaySF6File blocks, so it runs on its own thread while this one waits and then writes the
  // stop.
  std::thread caller([&] { SF6_FUNCTION(PlaySF6File)(&header, sf6.c_str(), &ControlPlay, &control); });
  const bool playing = control.WaitUntilPlaying();
  // The stop goes through the record address from the latest callback, with a release store that
  // the callback's acquire load pairs with. It is written only if playing started.
  if (playing) __atomic_store_n(&control.Info.load()->State, std::uint8_t{3}, __ATOMIC_RELEASE);
  // Joined before the ASSERT below, because a return with the thread still joinable would end the
  // program in std::thread's destructor.
  caller.join();
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(playing);
  EXPECT_LT(control.Played.load(), 441000) << "not the whole 10 s";
}

TEST_F(InstalledLibraryTest, PlaybackFailuresAreReportedOnStandardErrorAndReturn) {
  auto* play = SF6_FUNCTION(PlaySF6File);
  const std::string missing = folder_.File("missing.sf6");
  SF6CoderSettings settings = ReferenceSettings();
  struct Case {
    SF6CoderSettings* settings;
    const char* file;
    const char* reported;
  };
  // Each failure must print exactly one line that starts with the fixed prefix and names the
  // problem: the missing file, no settings, or no file name.
  for (const Case& c : {Case{&settings, missing.c_str(), "missing.sf6"}, Case{nullptr, missing.c_str(), "no settings"},
                        Case{&settings, nullptr, "no file name"}}) {
    testing::internal::CaptureStderr();
    play(c.settings, c.file, nullptr, nullptr);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.rfind("Sound playback error: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reported), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  }
  // A null count pointer is accepted and answers null.
  EXPECT_EQ(SF6_FUNCTION(ReadCurrentSoundFrame)(nullptr), nullptr);
}

}  // namespace
