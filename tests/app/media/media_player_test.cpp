/*
 * Tests for the TMCISystem player, run against the headless GUI clock and a NullMedia backend that
 * logs each command it gets as text. PlayerFixture installs both backends, writes a one-second
 * 8000 Hz ramp sound and makes a player whose OnNotify appends each NotifyValue to `notified`, so
 * tests can check the exact commands and flags, the errors raised and the reports that arrive as
 * the clock advances. Tests that drive time call gui->AdvanceTime, and deferred reports such as
 * the end of a play arrive only then. Free-standing tests cover the device-type name table and the
 * shared play and record range rule.
 */
#include "app/media/media_player.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/pathmap.h"
#include "platform/gui/gui.h"
#include "platform/headless/headlessgui.h"
#include "platform/headless/media/nullmedia.h"
#include "platform/media/mediakind.h"
#include "scratch_folder.h"

namespace {

using Log = std::vector<std::string>;

// A mono 16-bit sound whose samples count up, so a copy shows where it came from.
platform::WavSound RampSound(std::uint32_t rate, std::uint32_t milliseconds) {
  platform::WavSound sound;
  sound.rate = rate;
  // The product is formed in 64 bits, so rate times milliseconds does not wrap; for example 22050
  // Hz and 500 ms give 11025 frames.
  const std::uint64_t frames = static_cast<std::uint64_t>(rate) * milliseconds / 1000;
  for (std::uint64_t i = 0; i < frames; ++i) {
    // Each frame is two bytes, low byte first: frame 300 is stored as 0x2C, 0x01, and the value
    // wraps after 65535 frames.
    sound.data.push_back(static_cast<std::uint8_t>(i));
    sound.data.push_back(static_cast<std::uint8_t>(i >> 8));
  }
  return sound;
}

struct PlayerFixture : ::testing::Test {
  std::shared_ptr<platform::HeadlessGui> gui = std::make_shared<platform::HeadlessGui>();
  std::shared_ptr<platform::NullMedia> media = std::make_shared<platform::NullMedia>();
  testutil::ScratchFolder scratch;
  std::string sound_file;  // 1000 ms at 8000 Hz
  std::unique_ptr<TMCISystem> player;
  std::vector<std::uint8_t> notified;

  void SetUp() override {
    // The GUI and media backends are installed before the sound is written and the player is made,
    // so everything afterwards runs on the headless clock and the logging backend.
    platform::SetGui(gui);
    platform::SetMedia(media);
    sound_file = scratch.File("model.wav");
    ASSERT_TRUE(platform::WriteWavSound(sound_file, RampSound(8000, 1000)));
    player = std::make_unique<TMCISystem>();
    player->OnNotify = [this](TMCISystem* sender) { notified.push_back(sender->NotifyValue); };
  }
  void TearDown() override {
    // The receiver is cleared because a test may install a lambda that holds a reference to one of
    // its own locals.
    SetMediaWarningReceiver(nullptr);
    // The player is destroyed while the media backend is still installed, since tearing it down
    // may still send commands to its device.
    player.reset();
    platform::SetMedia(nullptr);
    platform::SetGui(nullptr);
  }

  void OpenSound(const std::string& native_path, std::uint8_t type = kMCIDeviceWaveAudio) {
    player->SetFileName(platform::FromNativePath(native_path));
    player->SetDeviceType(type);
    player->Open();
    // The log is emptied after Open, so the caller sees only the commands that follow.
    media->ClearLog();
  }
  Log TakeLog() {
    Log log = media->Log();
    media->ClearLog();
    return log;
  }
};

// Indexes are reduced modulo 128, so 140 names the same type as 12 (WaveAudio) and 129 the same as
// 1; 0 and 13 lie outside the table and give an empty name.
TEST(MCIDeviceTypes, TableIndexTakenModulo128) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, ""},           {1, "AVIVideo"}, {2, "CDAudio"},     {11, "Videodisc"},
      {12, "WaveAudio"}, {13, ""},        {140, "WaveAudio"}, {129, "AVIVideo"}};
  for (const auto& [index, name] : cases) EXPECT_EQ(MCIDeviceTypeName(static_cast<std::uint8_t>(index)), name) << index;
}

TEST_F(PlayerFixture, EachCallSendsItsCommandsWithTheirFlags) {
  player->SetFileName(platform::FromNativePath(sound_file));
  player->SetDeviceType(kMCIDeviceWaveAudio);
  player->Open();
  // Open sends a waiting open, then a length query, five capability queries and a source query;
  // the length of 1000 comes from 8000 frames at 8000 Hz.
  EXPECT_EQ(TakeLog(), (Log{"open type=WaveAudio element=" + sound_file + " wait", "status 1 length wait",
                            "caps 1 can-play wait", "caps 1 can-record wait", "caps 1 can-eject wait",
                            "caps 1 has-video wait", "caps 1 device-type wait", "where 1 source wait"}));
  EXPECT_TRUE(player->IsOpen);
  EXPECT_EQ(player->DeviceID, 1);
  EXPECT_TRUE(player->CanPlay);
  EXPECT_TRUE(player->CanRecord);
  EXPECT_FALSE(player->HasVideo);
  EXPECT_EQ(player->Capabilities, mci_caps::kCanPlay | mci_caps::kCanRecord);
  EXPECT_EQ(player->GetLength(), 1000);
  media->ClearLog();

  // `flags` is what Flags must hold after the call, showing which flags the last command carried.
  struct Case {
    const char* what;
    std::function<void(TMCISystem&)> call;
    Log log;
    std::uint32_t flags;
  };
  // The cases share one player and run in order: the notify asked for by SetNotify(true) is spent
  // by that stop, so the next stop waits again, and close comes last so the player ends up closed.
  const std::vector<Case> cases = {
      {"play notifies unless asked not to",
       [](TMCISystem& p) { p.Play(); },
       {"status 1 position wait", "status 1 length wait", "play 1 notify"},
       mci_flag::kNotify},
      {"stop waits", [](TMCISystem& p) { p.Stop(); }, {"stop 1 wait"}, mci_flag::kWait},
      {"notify asked for a waiting command",
       [](TMCISystem& p) {
         p.SetNotify(true);
         p.Stop();
       },
       {"stop 1 notify wait"},
       mci_flag::kNotify | mci_flag::kWait},
      {"notify off for play",
       [](TMCISystem& p) {
         // With notify off, play is sent with no flags at all, not even wait.
         p.SetNotify(false);
         p.Play();
       },
       {"status 1 position wait", "status 1 length wait", "play 1"},
       0},
      {"the one-shot notify is used up", [](TMCISystem& p) { p.Stop(); }, {"stop 1 wait"}, mci_flag::kWait},
      {"rewind", [](TMCISystem& p) { p.Rewind(); }, {"seek 1 start wait"}, mci_flag::kWait},
      {"record with positions",
       [](TMCISystem& p) {
         p.SetStartPos(0);
         p.SetEndPos(200);
         p.StartRecording();
       },
       {"record 1 notify from=0 to=200"},
       mci_flag::kNotify | mci_flag::kFrom | mci_flag::kTo},
      {"time format", [](TMCISystem& p) { p.SetTimeFormat(0); }, {"timeformat 1 0 wait"}, mci_flag::kWait},
      {"close", [](TMCISystem& p) { p.Close(); }, {"close 1 wait"}, mci_flag::kWait},
  };
  for (const Case& c : cases) {
    c.call(*player);
    EXPECT_EQ(TakeLog(), c.log) << c.what;
    EXPECT_EQ(player->Flags, c.flags) << c.what;
  }
  EXPECT_FALSE(player->IsOpen);
  EXPECT_EQ(player->DeviceID, 0);
}

TEST_F(PlayerFixture, ClosedPlayerRefusesCommandsAndAsksNothing) {
  player->Close();  // never opened: nothing sent, nothing raised
  EXPECT_EQ(player->GetPosition(), 0);
  EXPECT_TRUE(media->Log().empty());
  for (auto call : std::vector<std::function<void()>>{[&] { player->Play(); }, [&] { player->StartRecording(); },
                                                      [&] { player->Stop(); }, [&] { player->Rewind(); },
                                                      [&] { player->Save(); }, [&] { player->GetLength(); }}) {
    try {
      call();
      ADD_FAILURE() << "no error raised";
    } catch (const EMCIDeviceError& error) {
      EXPECT_STREQ(error.what(), "MCI device not open.");
    }
  }
  EXPECT_TRUE(media->Log().empty());
  // Before any device is open the time format reaches no device; its answer is only kept.
  player->SetTimeFormat(0);
  EXPECT_EQ(media->Log(), (Log{"timeformat 0 0 wait"}));
  EXPECT_EQ(player->LastError, platform::media_error::kInvalidDeviceId);
}

TEST_F(PlayerFixture, OpenFailuresRaiseTheDeviceTextAndLeaveThePlayerClosed) {
  struct Case {
    std::string file;
    std::uint8_t type;
    std::string text;
  };
  // A missing file gives file-not-found, while a wave file opened as CDAudio and a text file with
  // no device type both give invalid-device-name.
  const std::vector<Case> cases = {
      {scratch.File("missing.wav"), kMCIDeviceWaveAudio,
       platform::MediaErrorText(platform::media_error::kFileNotFound)},
      {sound_file, kMCIDeviceCDAudio, platform::MediaErrorText(platform::media_error::kInvalidDeviceName)},
      {scratch.File("notes.txt"), kMCIDeviceNone, platform::MediaErrorText(platform::media_error::kInvalidDeviceName)},
  };
  for (const Case& c : cases) {
    player->SetFileName(platform::FromNativePath(c.file));
    player->SetDeviceType(c.type);
    try {
      player->Open();
      ADD_FAILURE() << c.file;
    } catch (const EMCIDeviceError& error) {
      EXPECT_EQ(error.what(), c.text) << c.file;
    }
    EXPECT_FALSE(player->IsOpen);
    EXPECT_EQ(player->DeviceID, 0);
  }
  // A code the devices have no text for.
  media->FailNext("open", 9999);
  player->SetFileName(platform::FromNativePath(sound_file));
  player->SetDeviceType(kMCIDeviceWaveAudio);
  // The inner catch checks the text and rethrows, so EXPECT_THROW still sees the error type.
  EXPECT_THROW(
      {
        try {
          player->Open();
        } catch (const EMCIDeviceError& error) {
          EXPECT_STREQ(error.what(), "Unknown error!");
          throw;
        }
      },
      EMCIDeviceError);
  EXPECT_EQ(player->LastError, 9999u);
  EXPECT_EQ(media->OpenDevices(), 0u);
}

TEST_F(PlayerFixture, OpenHandsTheMediaSystemsWarningsToTheReceiverOnce) {
  // Without a receiver the warnings wait in the media system.
  media->AddWarning("RUSQOR_AUDIO_SINK \"x\" cannot be used");
  OpenSound(sound_file);
  Log received;
  SetMediaWarningReceiver([&](const std::string& text) { received.push_back(text); });
  media->AddWarning("RUSQOR_VIDEO_SINK \"y\" cannot be used");
  OpenSound(sound_file);
  EXPECT_EQ(received, (Log{"RUSQOR_AUDIO_SINK \"x\" cannot be used", "RUSQOR_VIDEO_SINK \"y\" cannot be used"}));
  OpenSound(sound_file);
  EXPECT_EQ(received.size(), 2u) << "each warning is handed over once";
  // An Open that fails hands them over too, and still raises its own error.
  media->AddWarning("RUSQOR_AUDIO_SOURCE \"z\" cannot be used");
  // Open fails here, yet the queued warning still reaches the receiver before the error is raised.
  media->FailNext("open", platform::media_error::kHardware);
  EXPECT_THROW(player->Open(), EMCIDeviceError);
  EXPECT_EQ(received.back(), "RUSQOR_AUDIO_SOURCE \"z\" cannot be used");
  EXPECT_FALSE(player->IsOpen);
}

TEST_F(PlayerFixture, FailedCloseStillLetsThePlayerOpenAgain) {
  OpenSound(sound_file);
  // A failed close still clears IsOpen and DeviceID, so the next Open starts fresh and leaves
  // exactly one device open.
  media->FailNext("close", platform::media_error::kHardware);
  EXPECT_THROW(player->Close(), EMCIDeviceError);
  EXPECT_FALSE(player->IsOpen);
  EXPECT_EQ(player->DeviceID, 0);
  player->Open();
  EXPECT_TRUE(player->IsOpen);
  EXPECT_EQ(media->OpenDevices(), 1u);
}

TEST_F(PlayerFixture, PositionsApplyToOneCommandOnly) {
  OpenSound(sound_file);
  player->SetStartPos(100);
  player->SetEndPos(300);
  // Given positions skip the position and length queries: the play runs from 100 to 300.
  player->Play();
  EXPECT_EQ(TakeLog(), (Log{"play 1 notify from=100 to=300"}));
  gui->AdvanceTime(100);
  EXPECT_EQ(player->GetPosition(), 200);
  gui->AdvanceTime(150);
  // 100 + 100 + 150 would pass 300, but the play stops at its end position.
  EXPECT_EQ(player->GetPosition(), 300);
  EXPECT_FALSE(player->UseFrom);
  EXPECT_FALSE(player->UseTo);
  media->ClearLog();
  // The next play runs on from where the last one stopped, to the end.
  player->Play();
  EXPECT_EQ(TakeLog(), (Log{"status 1 position wait", "status 1 length wait", "play 1 notify"}));
  gui->AdvanceTime(1000);
  EXPECT_EQ(player->GetPosition(), 1000);
}

// Both backends take this rule for the stretch of a play or a recording.
TEST(MediaRange, APlayStaysInsideTheSoundARecordingMayRunPastItsEnd) {
  struct Case {
    std::uint32_t from;
    std::optional<std::uint32_t> to;
    bool record;
    bool valid;
  };
  const Case cases[] = {
      {0, std::nullopt, false, true}, {1000, std::nullopt, false, true}, {1001, std::nullopt, false, false},
      {200, 200, false, true},        {200, 1000, false, true},          {200, 1001, false, false},
      {300, 200, false, false},       {1000, 5000, true, true},          {1001, std::nullopt, true, false},
      {300, 200, true, false},        {0, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    // For a 1000 ms sound, a play needs from ≤ 1000, to ≤ 1000 and from ≤ to. A recording may set
    // `to` past the end, as 1000 to 5000 shows, but `from` must still lie inside the sound.
    const platform::MediaError expected = c.valid ? platform::media_error::kNone : platform::media_error::kOutOfRange;
    EXPECT_EQ(platform::CheckMediaRange(1000, c.from, c.to, c.record), expected)
        << c.from << " " << c.to.value_or(0) << " " << c.record;
  }
}

TEST_F(PlayerFixture, AStretchOutsideTheSoundIsRefusedAndNothingPlays) {
  OpenSound(sound_file);
  player->SetStartPos(200);
  player->SetEndPos(1001);
  EXPECT_THROW(player->Play(), EMCIDeviceError);
  // The range is refused before anything starts, and the out-of-range code is kept in LastError.
  EXPECT_EQ(player->LastError, platform::media_error::kOutOfRange);
  EXPECT_FALSE(media->Playing(player->DeviceID));
}

TEST_F(PlayerFixture, PlayingAFinishedSoundAgainStartsItOver) {
  OpenSound(sound_file);
  player->Play();
  gui->AdvanceTime(1100);
  ASSERT_EQ(player->GetPosition(), player->GetLength());
  media->ClearLog();
  player->Play();
  // At the end of the sound, Play seeks to the start before playing, so after 400 ms the position
  // is 400.
  EXPECT_EQ(TakeLog(), (Log{"status 1 position wait", "status 1 length wait", "seek 1 start wait", "play 1 notify"}));
  gui->AdvanceTime(400);
  EXPECT_EQ(player->GetPosition(), 400);
  // With positions given, nothing is rewound.
  gui->AdvanceTime(1000);
  media->ClearLog();
  player->SetEndPos(1000);
  player->Play();
  EXPECT_EQ(TakeLog(), (Log{"play 1 notify to=1000"}));
}

TEST_F(PlayerFixture, TheEndOfAPlayArrivesLaterAndAutoCloseReleasesTheDevice) {
  OpenSound(sound_file);
  player->Play();
  EXPECT_TRUE(player->Playing);
  // The end-of-play report comes only after the full 1000 ms, so nothing arrives at 999 ms and it
  // arrives by 1009 ms.
  gui->AdvanceTime(999);
  EXPECT_TRUE(notified.empty());
  gui->AdvanceTime(10);
  EXPECT_EQ(notified, (std::vector<std::uint8_t>{kMCINotifySuccessful}));
  EXPECT_TRUE(player->IsOpen) << "auto close is off by default";

  // With auto close on, the success report also closes the device, and the last command logged is
  // its close.
  player->SetAutoClose(true);
  player->Play();
  gui->AdvanceTime(1100);
  EXPECT_EQ(notified.size(), 2u);
  EXPECT_FALSE(player->IsOpen);
  EXPECT_EQ(media->OpenDevices(), 0u);
  EXPECT_EQ(media->Log().back(), "close 1 wait");
}

TEST_F(PlayerFixture, SupersededAbortedAndReportsOfADeviceLetGo) {
  OpenSound(sound_file);
  player->Play();
  player->SetStartPos(0);
  // Starting a second play with notify supersedes the first one's pending report, which arrives on
  // the next clock step.
  player->Play();  // with notify: the first play's report is superseded
  gui->AdvanceTime(5);
  EXPECT_EQ(notified, (std::vector<std::uint8_t>{kMCINotifySuperseded}));
  // Stopping a play whose report is pending delivers an abort.
  player->Stop();
  gui->AdvanceTime(5);
  EXPECT_EQ(notified, (std::vector<std::uint8_t>{kMCINotifySuperseded, kMCINotifyAborted}));

  // A device closed while it plays reports an abort, which belongs to no device of the player's
  // any more: it must not disturb the sound played next.
  player->SetAutoClose(true);
  player->Play();
  // The abort from the closed device must not reach OnNotify or close the device opened next; the
  // count stays at 2 and the new play keeps going.
  player->Close();
  OpenSound(sound_file);
  player->Play();
  gui->AdvanceTime(5);
  EXPECT_EQ(notified.size(), 2u);
  EXPECT_TRUE(player->Playing);
  EXPECT_TRUE(media->Playing(player->DeviceID));
}

TEST_F(PlayerFixture, ARecordingTakesTheSourceSamplesForItsTimeAndIsSavedInTheFilesFormat) {
  const std::string record_file = scratch.File("orv_rec.wav");
  platform::WavSound empty;
  empty.rate = 22050;
  // The empty file fixes the format of the take at 22050 Hz, so Save writes the take in that
  // format.
  ASSERT_TRUE(platform::WriteWavSound(record_file, empty));
  const platform::WavSound source = RampSound(22050, 2000);
  ASSERT_TRUE(platform::WriteWavSound(scratch.File("voice.wav"), source));
  media->SetRecordSource(scratch.File("voice.wav"));

  OpenSound(record_file);
  // An empty file has length 0.
  EXPECT_EQ(player->GetLength(), 0);
  player->StartRecording();
  EXPECT_TRUE(player->Recording);
  EXPECT_TRUE(media->Recording(player->DeviceID));
  gui->AdvanceTime(500);
  player->Stop();
  EXPECT_FALSE(player->Recording);
  player->Save();
  player->Close();
  const auto saved = platform::ReadWavSound(record_file);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->rate, 22050u);
  EXPECT_EQ(saved->bits, 16);
  EXPECT_EQ(saved->channels, 1);
  // 500 ms at 22050 Hz is 11025 frames; std::equal then checks that they are the first 11025
  // frames of the source, as a prefix of it.
  ASSERT_EQ(saved->Frames(), 11025u);
  EXPECT_TRUE(std::equal(saved->data.begin(), saved->data.end(), source.data.begin()));
}

// Files beyond this size cannot be written by this process while it lives: a disk that fills up
// during the save, without a file system of its own.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored, so a write past the limit fails with EFBIG instead of ending the process;
  // only the soft limit changes, and the hard limit stays as it was.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Both the old limit and the old SIGXFSZ handler are put back when the scope ends.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // Copying is disabled, so the old limit and handler are restored only once.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// A recording that cannot be saved leaves the earlier take whole, and the message says which file
// could not be written and why; the next save, with room again, works.
TEST_F(PlayerFixture, ARecordingThatCannotBeSavedKeepsTheEarlierTakeAndSaysWhy) {
  const std::string record_file = scratch.File("orv_rec.wav");
  const platform::WavSound earlier = RampSound(22050, 100);
  ASSERT_TRUE(platform::WriteWavSound(record_file, earlier));
  ASSERT_TRUE(platform::WriteWavSound(scratch.File("voice.wav"), RampSound(22050, 2000)));
  media->SetRecordSource(scratch.File("voice.wav"));
  OpenSound(record_file);
  player->StartRecording();
  gui->AdvanceTime(500);
  player->Stop();
  {
    // The new take is 11025 frames, or 22050 data bytes, which is over the 8000-byte limit, while
    // the earlier take of 2205 frames needs 4410 bytes.
    const FileSizeLimit limit(8000);
    try {
      player->Save();
      ADD_FAILURE() << "the save succeeded";
    } catch (const EMCIDeviceError& error) {
      const std::string text = error.Message();
      // The message must start with the file-not-saved text followed by a carriage return, and it
      // must name the file and the system's EFBIG text.
      EXPECT_EQ(text.rfind(platform::MediaErrorText(platform::media_error::kFileNotSaved) + "\r", 0), 0u) << text;
      EXPECT_NE(text.find(record_file + ": " + std::strerror(EFBIG)), std::string::npos) << text;
    }
  }
  const auto kept = platform::ReadWavSound(record_file);
  ASSERT_TRUE(kept);
  // The failed save left the earlier take's samples unchanged on disk.
  EXPECT_EQ(kept->data, earlier.data);
  // With the limit lifted once its scope ends, the same take saves in full.
  player->Save();
  EXPECT_EQ(platform::ReadWavSound(record_file)->Frames(), 11025u);
}

TEST_F(PlayerFixture, ARecordingWithAnEndStopsThereAndReports) {
  const std::string record_file = scratch.File("orv_rec.wav");
  ASSERT_TRUE(platform::WriteWavSound(record_file, platform::WavSound{}));
  OpenSound(record_file);
  player->SetEndPos(300);
  player->StartRecording();
  // The clock runs 400 ms, but the recording stops at 300, reports success and leaves a take 300
  // long.
  gui->AdvanceTime(400);
  EXPECT_EQ(notified, (std::vector<std::uint8_t>{kMCINotifySuccessful}));
  EXPECT_FALSE(media->Recording(player->DeviceID));
  EXPECT_EQ(player->GetLength(), 300);
  player->Save();
  // 22050 Hz times 300 ms over 1000 is 6615 frames.
  EXPECT_EQ(platform::ReadWavSound(record_file)->Frames(), 22050u * 300 / 1000);
}

TEST_F(PlayerFixture, VideoGoesIntoTheDisplayHandedOverBeforeOpen) {
  const std::string video = scratch.File("intro.avi");
  { std::ofstream(video) << "video"; }
  auto form = gui->CreateForm("FormDisplay");
  platform::Panel& panel = form->AddPanel("Panel1");
  // Setting the display before Open sends nothing; Open then attaches the video to it.
  player->SetDisplay(&panel);
  EXPECT_TRUE(media->Log().empty());
  player->SetFileName(platform::FromNativePath(video));
  player->SetDeviceType(kMCIDeviceAVIVideo);
  player->Open();
  const Log log = TakeLog();
  // Only the last two commands of Open are checked: attaching the window to Panel1 and asking for
  // its destination.
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (Log{"window 1 display=Panel1 wait", "where 1 destination wait"}));
  EXPECT_TRUE(player->HasVideo);
  EXPECT_TRUE(player->CanStep);
  EXPECT_FALSE(player->CanRecord);
  EXPECT_EQ(media->DisplayOf(player->DeviceID), &panel);
  // 320 by 240 is the video size the null backend reports.
  EXPECT_EQ(player->DisplayWidth, 320);
  EXPECT_EQ(player->DisplayHeight, 240);
  // An all-zero rectangle is sent as the video's own size, 0,0,320,240; the other rectangle is
  // sent unchanged.
  player->SetDisplayRect({0, 0, 0, 0});
  player->SetDisplayRect({10, 20, 800, 600});
  EXPECT_EQ(TakeLog(), (Log{"put 1 0,0,320,240 wait", "put 1 10,20,800,600 wait"}));
  platform::Rect shown;
  player->GetDisplayRect(shown);
  // GetDisplayRect returns the last rectangle that was set.
  EXPECT_EQ(shown, (platform::Rect{10, 20, 800, 600}));
}

TEST_F(PlayerFixture, NullFileNameOpensTheDeviceWithoutAFile) {
  player->SetFileName(kMCINullFileName);
  player->SetDeviceType(kMCIDeviceWaveAudio);
  player->Open();
  // The null file name opens the device with an empty element, so the device holds no sound and
  // its length is 0.
  EXPECT_EQ(media->Log().front(), "open type=WaveAudio element= wait");
  EXPECT_EQ(player->GetLength(), 0);
}

}  // namespace
