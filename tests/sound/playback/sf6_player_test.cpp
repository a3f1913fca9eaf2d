#include "sound/playback/sf6_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

#include "platform/audio/audioout_null.h"
#include "sound/device_recorder.h"
#include "sound/sf6_test_files.h"
#include "sound/test_event.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using namespace sf6test;
using wavtest::Bytes;
using wavtest::ScratchFolder;

// Two partials per channel and a little noise, so that every stretch of the decoded sound
// differs from every other.
TSound Sound(std::int32_t rate, std::int32_t channels, std::int64_t frames) {
  TSound sound;
  sound.Rate = rate;
  sound.Channels = channels;
  std::uint32_t noise = 777;
  for (std::int64_t i = 0; i < frames; ++i) {
    for (std::int32_t c = 0; c < channels; ++c) {
      const double t = static_cast<double>(i) / rate;
      noise = noise * 1103515245u + 12345u;
      const double value = 8000 * std::sin(2 * std::numbers::pi * (300 + 70 * c + 25 * t) * t) +
                           3000 * std::sin(2 * std::numbers::pi * 1700 * t + c) + static_cast<double>(noise >> 23) -
                           256;
      sound.Samples.push_back(static_cast<std::int16_t>(std::lround(value)));
    }
  }
  return sound;
}

using testutil::WaitUntil;

using soundtest::Recorder;

// The record as one progress call saw it, with the number of buffers the device had been given
// by then. The state byte may change under it at any time, so it is read as the player reads it.
struct TSeen {
  std::uint8_t State;
  std::int32_t Rate;
  std::int32_t Channels;
  std::int64_t SamplesDecoded;
  std::int64_t SamplesPlayed;
  std::int64_t FileBits;
  std::size_t Written;
};

// The progress callback of a playback: it keeps what every call saw and hands the record's
// address to the test's thread, which writes the state byte through it as a caller would.
class ProgressLog {
 public:
  explicit ProgressLog(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}

  TPlayProgressCallback Callback() { return {&ProgressLog::Call, this}; }
  // Runs on the playing thread inside the progress call numbered `call` (from 1).
  void OnCall(std::size_t call, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    action_call_ = call;
    action_ = std::move(action);
  }

  std::vector<TSeen> Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  TPlayInfo* Info() const { return info_.load(); }
  // Waits until the decoding has ended and the player's drain wait has begun: by then every
  // decoded sample is queued.
  bool WaitForDrain(std::int64_t decoded_total) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, soundtest::kEventTimeout, [&] {
      for (std::size_t i = 0; i + 1 < seen_.size(); ++i) {
        if (seen_[i].SamplesDecoded == decoded_total) return true;
      }
      return false;
    });
  }
  // Waits until a progress call sees `played` samples played.
  bool WaitForPlayed(std::int64_t played) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, soundtest::kEventTimeout,
                             [&] { return !seen_.empty() && seen_.back().SamplesPlayed == played; });
  }

 private:
  static void Call(void* data, TPlayInfo* info) {
    auto* self = static_cast<ProgressLog*>(data);
    self->info_.store(info);
    std::function<void()> action;
    {
      std::lock_guard lock(self->mutex_);
      self->seen_.push_back({PlayState(*info), info->Rate, info->Channels, info->SamplesDecoded, info->SamplesPlayed,
                             info->FileBits, self->recorder_->Count()});
      if (self->seen_.size() == self->action_call_) action = std::move(self->action_);
    }
    self->changed_.notify_all();
    if (action) action();
  }

  std::shared_ptr<Recorder> recorder_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<TSeen> seen_;
  std::atomic<TPlayInfo*> info_{nullptr};
  std::size_t action_call_ = 0;
  std::function<void()> action_;
};

class SF6PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { PlayOnManualClock(); }
  void TearDown() override { SetAudioOutOpener({}); }

  // Every player plays on a null device that records what it is given; its time is the test's
  // manual clock or, with `real_rate`, the real one.
  void PlayOn(bool real_rate) {
    SetAudioOutOpener(soundtest::RecordingDevice(recorder_, real_rate ? nullptr : &clock_));
  }
  void PlayOnManualClock() { PlayOn(false); }
  void PlayAtTheRealRate() { PlayOn(true); }

  std::string MakeSF6(const std::string& name, const TSound& sound, TCoderSettings settings = ReferenceSettings()) {
    const std::string wav = folder_.File(name + ".wav");
    const std::string sf6 = folder_.File(name + ".sf6");
    WriteWav(wav, sound);
    vwsf6dllmain::WavToSF6(settings, wav, sf6, {});
    return sf6;
  }

  // The file as the engine's own decoder turns it into a WAV file.
  std::vector<std::int16_t> Decoded(const std::string& sf6) {
    const std::string wav = sf6 + ".decoded.wav";
    TCoderSettings settings{};
    vwsf6dllmain::SF6toWav(settings, sf6, wav, {});
    return ReadWav(wav).Samples;
  }

  static std::int64_t FramesDecoded(const std::string& sf6) {
    std::int64_t total = 0;
    for (const TFileFrame& frame : ReadFrames(sf6)) total += frame.Count;
    return total;
  }

  // PlaySF6File on a thread of its own, as a caller that controls it from elsewhere runs it.
  std::future<void> Play(const std::string& sf6, ProgressLog* log, TCoderSettings* header = nullptr) {
    return std::async(std::launch::async, [sf6, log, header] {
      TCoderSettings settings{};
      PlaySF6File(settings, sf6, log != nullptr ? log->Callback() : TPlayProgressCallback{});
      if (header != nullptr) *header = settings;
    });
  }

  // Moves the device's clock until the playback has ended; returns the device time it took.
  std::uint32_t AdvanceUntilEnded(std::future<void>& playing, std::uint32_t step_ms = 50) {
    const std::uint32_t start = clock_.TickCount();
    while (playing.wait_for(1ms) != std::future_status::ready) clock_.Advance(step_ms);
    return clock_.TickCount() - start;
  }

  platform::ManualAudioClock clock_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  ScratchFolder folder_;
};

std::size_t WholeBuffers(std::size_t frames) { return (frames + kPlayBufferFrames - 1) / kPlayBufferFrames; }

// --- playing a file -----------------------------------------------------------------------------

// Sounds shorter than the start threshold start once decoded; what sounds is what the decoder
// gives for the file, the last buffer padded with zeros, and the record tells how far it got.
TEST_F(SF6PlayerTest, PlaysTheDecodedSoundPaddedToWholeBuffers) {
  struct Case {
    std::int32_t rate;
    std::int32_t channels;
    std::int64_t frames;
  };
  for (const Case& c : {Case{8000, 1, 8000}, Case{11025, 2, 11025}, Case{22050, 1, 55125}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    recorder_ = std::make_shared<Recorder>();
    PlayOnManualClock();
    const std::string sf6 = MakeSF6("short", Sound(c.rate, c.channels, c.frames));
    const std::vector<std::int16_t> decoded = Decoded(sf6);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(c.frames * c.channels));

    ProgressLog log(recorder_);
    TCoderSettings header{};
    auto playing = Play(sf6, &log, &header);
    AdvanceUntilEnded(playing);
    playing.get();

    const std::size_t buffers = WholeBuffers(static_cast<std::size_t>(c.frames));
    const std::size_t buffer_values = static_cast<std::size_t>(c.channels) * kPlayBufferFrames;
    EXPECT_EQ(recorder_->Count(), buffers);
    const std::vector<std::int16_t> played = recorder_->Joined();
    ASSERT_EQ(played.size(), buffers * buffer_values);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), played.begin()));
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(decoded.size()), played.end(),
                            [](std::int16_t s) { return s == 0; }))
        << "the last buffer is padded with zeros";

    const std::vector<TSeen> seen = log.Seen();
    ASSERT_FALSE(seen.empty());
    const TSeen& last = seen.back();
    EXPECT_EQ(last.Rate, c.rate);
    EXPECT_EQ(last.Channels, c.channels);
    EXPECT_EQ(last.SamplesDecoded, FramesDecoded(sf6));
    // The calls end with the drain wait, once the queue is empty; the last buffers sound after it.
    EXPECT_LE(last.SamplesPlayed, static_cast<std::int64_t>(buffers * buffer_values));
    EXPECT_EQ(last.FileBits, static_cast<std::int64_t>(std::filesystem::file_size(sf6) * 8));
    EXPECT_EQ(last.State, PlayStatePlaying);
    for (std::size_t i = 1; i < seen.size(); ++i) {
      EXPECT_GE(seen[i].SamplesDecoded, seen[i - 1].SamplesDecoded);
      EXPECT_GE(seen[i].SamplesPlayed, seen[i - 1].SamplesPlayed);
      EXPECT_EQ(seen[i].SamplesPlayed % static_cast<std::int64_t>(buffer_values), 0);
    }
    for (const TSeen& call : seen) {
      if (call.SamplesDecoded < last.SamplesDecoded) {
        EXPECT_EQ(call.State, PlayStateBuffering) << "a short sound waits until it is decoded";
        EXPECT_EQ(call.Written, 0u);
      }
    }
    EXPECT_EQ(Value(header.Overlap), 25.0) << "the settings come from the file's header";
    EXPECT_EQ(Value(header.MaxPhases), 20);
    EXPECT_EQ(Value(header.LevelRange), 60);
  }
}

// The player's own record counts every buffer once the player has finished, and the player is
// the current one, whose sounding samples other threads read, only while it lives.
TEST_F(SF6PlayerTest, PlayerIsCurrentWhileItLivesAndItsRecordCountsEveryBuffer) {
  const std::string sf6 = MakeSF6("two", Sound(8000, 1, 20000));
  std::int32_t count = -1;
  EXPECT_EQ(ReadCurrentSoundFrame(count), nullptr);
  EXPECT_EQ(count, 0);

  TCoderSettings settings{};
  TChannelConfig config{};
  auto player = std::make_unique<TSF6Player>(settings, config, sf6, TPlayProgressCallback{});
  EXPECT_EQ(config.Channels, 1);
  EXPECT_EQ(config.Rate, 8000);
  EXPECT_EQ(Value(settings.Overlap), 25.0);
  EXPECT_EQ(PlayState(player->Info()), PlayStateBuffering);
  EXPECT_EQ(Value(player->Info().FileBits), static_cast<std::int64_t>(std::filesystem::file_size(sf6) * 8));
  count = -1;
  EXPECT_EQ(ReadCurrentSoundFrame(count), nullptr) << "buffering";
  EXPECT_EQ(count, 0);

  const TDecodeEnd end = player->Decode();
  EXPECT_FALSE(end.Stopped);
  EXPECT_EQ(Value(player->Info().SamplesDecoded), FramesDecoded(sf6));
  auto finishing = std::async(std::launch::async, [&] { player->Finish(); });
  ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; }));
  EXPECT_NE(ReadCurrentSoundFrame(count), nullptr) << "playing";
  EXPECT_EQ(count, kPlayBufferFrames);
  AdvanceUntilEnded(finishing);
  finishing.get();
  EXPECT_EQ(Value(player->Info().SamplesPlayed), 2 * kPlayBufferFrames);
  EXPECT_EQ(ReadCurrentSoundFrame(count), nullptr) << "played out";
  player.reset();
  EXPECT_EQ(ReadCurrentSoundFrame(count), nullptr);
  EXPECT_EQ(count, 0);
}

// Decoding runs ahead of the sound: playing begins as soon as the queue holds more than three
// seconds, while the rest of the file is still being decoded.
TEST_F(SF6PlayerTest, StartsOnceMoreThanThreeSecondsAreQueued) {
  TCoderSettings settings = ReferenceSettings();
  settings.Overlap = 0;  // frames of 256 samples one after the other
  const std::string sf6 = MakeSF6("five", Sound(11025, 1, 55125), settings);
  const std::vector<std::int16_t> decoded = Decoded(sf6);
  ProgressLog log(recorder_);
  auto playing = Play(sf6, &log);
  ASSERT_TRUE(log.WaitForDrain(FramesDecoded(sf6)));

  const std::vector<TSeen> seen = log.Seen();
  const auto started =
      std::find_if(seen.begin(), seen.end(), [](const TSeen& s) { return s.State == PlayStatePlaying; });
  ASSERT_NE(started, seen.end());
  // A frame reaches the queue once the next one is decoded: after frame 131 the queue holds
  // 130 x 256 = 33280 samples, more than 3 x 11025 = 33075; after frame 130 it held 33024.
  EXPECT_EQ(started->SamplesDecoded, 131 * 256);
  EXPECT_LT(started->SamplesDecoded, seen.back().SamplesDecoded) << "decoding goes on while it plays";
  for (auto before = seen.begin(); before != started; ++before) {
    EXPECT_EQ(before->State, PlayStateBuffering);
    EXPECT_EQ(before->Written, 0u);
  }
  ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; })) << "both play buffers go out at once";

  AdvanceUntilEnded(playing);
  playing.get();
  const std::vector<std::int16_t> played = recorder_->Joined();
  ASSERT_EQ(played.size(), 4u * kPlayBufferFrames);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), played.begin()));
  EXPECT_TRUE(std::all_of(played.begin() + 55125, played.end(), [](std::int16_t s) { return s == 0; }));
}

TEST_F(SF6PlayerTest, PauseResumeAndStopWrittenFromAnotherThread) {
  const std::string sf6 = MakeSF6("ten", Sound(11025, 1, 110250));
  const std::vector<std::int16_t> decoded = Decoded(sf6);
  ProgressLog log(recorder_);
  auto playing = Play(sf6, &log);
  ASSERT_TRUE(log.WaitForDrain(FramesDecoded(sf6)));
  ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; }));
  TPlayInfo& info = *log.Info();

  SetPlayState(info, PlayStatePaused);
  clock_.Advance(4000);  // the two buffers already written play out
  // Once both are counted as played the thread has seen the pause with nothing sounding.
  ASSERT_TRUE(log.WaitForPlayed(2 * kPlayBufferFrames));
  clock_.Advance(4000);
  EXPECT_EQ(recorder_->Count(), 2u) << "nothing more is written while paused";
  std::int32_t count = -1;
  EXPECT_EQ(ReadCurrentSoundFrame(count), nullptr) << "paused";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(playing.wait_for(0ms), std::future_status::timeout) << "a pause does not end the playback";

  SetPlayState(info, PlayStatePlaying);
  ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 4; }));

  SetPlayState(info, PlayStateStop);
  const std::uint32_t took = AdvanceUntilEnded(playing, 1);
  playing.get();
  EXPECT_LT(took, 1000u) << "a stop silences the two buffers still sounding (1486 ms each) at once";
  EXPECT_EQ(recorder_->Count(), 4u) << "nothing is written after the stop";
  const std::vector<std::int16_t> played = recorder_->Joined();
  ASSERT_EQ(played.size(), 4u * kPlayBufferFrames);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), decoded.begin())) << "nothing lost or repeated over the pause";
  EXPECT_EQ(log.Seen().back().State, PlayStateStop);
}

// The caller's thread writes the stop while the decoder is at the tenth frame; the decoder
// finishes the frame after it and nothing of it sounds.
TEST_F(SF6PlayerTest, StopWrittenWhileDecodingEndsAfterTheCurrentFrame) {
  const std::string sf6 = MakeSF6("ten", Sound(8000, 1, 80000));
  const std::vector<TFileFrame> frames = ReadFrames(sf6);
  ProgressLog log(recorder_);
  std::promise<TPlayInfo*> reached;
  std::promise<void> written;
  std::shared_future<void> stop_written = written.get_future().share();
  log.OnCall(10, [&, stop_written] {
    reached.set_value(log.Info());
    stop_written.wait();
  });
  auto playing = Play(sf6, &log);
  SetPlayState(*reached.get_future().get(), PlayStateStop);
  written.set_value();
  ASSERT_EQ(playing.wait_for(soundtest::kEventTimeout), std::future_status::ready)
      << "the clock stands still: nothing is left to sound";
  playing.get();

  const std::vector<TSeen> seen = log.Seen();
  ASSERT_EQ(seen.size(), 11u) << "ten calls while decoding, one while the player finishes";
  std::int64_t eleven_frames = 0;
  for (std::size_t i = 0; i < 11; ++i) eleven_frames += frames[i].Count;
  EXPECT_EQ(seen.back().SamplesDecoded, eleven_frames);
  EXPECT_EQ(seen.back().State, PlayStateStop);
  EXPECT_EQ(recorder_->Count(), 0u);
}

// The decoder runs ahead of the sound until the queue is full and waits there: the queue never
// holds much more than its limit. A stop must reach the decoder while it waits, and end the
// playback without playing out what was queued or is sounding.
TEST_F(SF6PlayerTest, DecodingWaitsAtTheQueuesLimitAndAStopEndsItPromptly) {
  TCoderSettings settings = ReferenceSettings();
  settings.FrameSize = 2048;
  settings.Overlap = 0;
  const std::int64_t frames = kPlayQueueLimit + 200'000;
  const std::string sf6 = MakeSF6("long", Sound(8000, 1, frames), settings);
  soundtest::TEvent held;
  SetPlayQueueWaitHook([&held] { held.Signal(); });
  ProgressLog log(recorder_);
  auto playing = Play(sf6, &log);
  ASSERT_TRUE(held.WaitFor());
  SetPlayQueueWaitHook({});
  // The device's clock stands still: it has taken its two buffers and nothing more. A frame
  // reaches the queue once the next one is decoded, and the decoder waits before it queues.
  const std::int64_t held_at = log.Seen().back().SamplesDecoded;
  EXPECT_LE(held_at, kPlayQueueLimit + 2 * kPlayBufferFrames + 2 * 2048);
  EXPECT_GT(held_at, kPlayQueueLimit);

  SetPlayState(*log.Info(), PlayStateStop);
  const std::uint32_t took = AdvanceUntilEnded(playing, 1);
  playing.get();
  EXPECT_LT(took, 2000u) << "each buffer sounding lasts 2048 ms";
  EXPECT_LE(log.Seen().back().SamplesDecoded, held_at + 2048);
}

TEST_F(SF6PlayerTest, ReadCurrentSoundFrameCopiesTheSamplesNowSounding) {
  for (const std::int32_t channels : {1, 2}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    recorder_ = std::make_shared<Recorder>();
    PlayOnManualClock();
    const std::string sf6 = MakeSF6("now", Sound(11025, channels, 55125));
    const std::vector<std::int16_t> decoded = Decoded(sf6);
    std::int32_t count = -1;
    EXPECT_EQ(ReadCurrentSoundFrame(count), nullptr) << "before playing";
    EXPECT_EQ(count, 0);

    ProgressLog log(recorder_);
    auto playing = Play(sf6, &log);
    ASSERT_TRUE(log.WaitForDrain(FramesDecoded(sf6)));
    ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; }));

    // At T ms the device plays frame T x 11025 / 1000; a play buffer lasts 1486 ms. The copy
    // runs from that frame to the end of its buffer, every channel of each frame.
    const auto expect_sounding = [&](const std::int16_t* now, std::int32_t frame) {
      ASSERT_NE(now, nullptr);
      const std::int32_t offset = frame % kPlayBufferFrames;
      ASSERT_EQ(count, (kPlayBufferFrames - offset) * channels);
      EXPECT_TRUE(std::equal(now, now + count, decoded.begin() + static_cast<std::ptrdiff_t>(frame) * channels));
    };
    expect_sounding(ReadCurrentSoundFrame(count), 0);
    clock_.Advance(1000);
    const std::int16_t* kept = ReadCurrentSoundFrame(count);
    expect_sounding(kept, 11025);
    const std::vector<std::int16_t> kept_copy(kept, kept + count);

    clock_.Advance(1000);  // the first buffer is done and refilled with later samples
    ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 3; }));
    EXPECT_TRUE(std::equal(kept_copy.begin(), kept_copy.end(), kept)) << "valid until the next call";
    const std::int16_t* last = ReadCurrentSoundFrame(count);
    expect_sounding(last, 22050);
    const std::vector<std::int16_t> last_copy(last, last + count);

    SetPlayState(*log.Info(), PlayStateStop);
    AdvanceUntilEnded(playing, 1);
    playing.get();
    EXPECT_TRUE(std::equal(last_copy.begin(), last_copy.end(), last)) << "still valid after playback ended";
    EXPECT_EQ(ReadCurrentSoundFrame(count), nullptr) << "after playing";
    EXPECT_EQ(count, 0);
  }
}

// Readers on two threads keep reading while one playback after another starts and ends; every
// copy they get is a whole stretch of the play buffer as the device had it.
TEST_F(SF6PlayerTest, ReadersOnOtherThreadsGetWholeCopiesWhilePlaybacksStartAndEnd) {
  PlayAtTheRealRate();
  const std::string sf6 = MakeSF6("brief", Sound(44100, 2, 6000));
  std::vector<std::int16_t> buffer = Decoded(sf6);
  buffer.resize(2 * kPlayBufferFrames, 0);

  std::atomic<bool> done{false};
  std::atomic<std::int32_t> whole{0};
  std::atomic<std::int32_t> broken{0};
  const auto read = [&] {
    while (!done.load()) {
      std::int32_t count = -1;
      const std::int16_t* now = ReadCurrentSoundFrame(count);
      if (now == nullptr) {
        if (count != 0) ++broken;
      } else if (count <= 0 || count % 2 != 0 || count > 2 * kPlayBufferFrames ||
                 !std::equal(now, now + count, buffer.end() - count)) {
        ++broken;
      } else {
        ++whole;
      }
      std::this_thread::yield();
    }
  };
  std::thread first(read);
  std::thread second(read);
  for (int round = 0; round < 3; ++round) {
    TCoderSettings settings{};
    PlaySF6File(settings, sf6, {});
  }
  done.store(true);
  first.join();
  second.join();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_GT(whole.load(), 0);
  EXPECT_EQ(recorder_->Count(), 3u);
}

// --- files with nothing to play -----------------------------------------------------------------

// None of these has a sample to sound, so each ends while the device's clock stands still.
TEST_F(SF6PlayerTest, FilesWithNothingToPlayEndAtOnce) {
  const Bytes valid = wavtest::ReadBytes(MakeSF6("valid", Sound(8000, 1, 4000)));
  const std::string ulaw = folder_.File("empty.ul");
  wavtest::WriteBytes(ulaw, {});
  vwsf6dllmain::ULawToSF6(ReferenceSettings(), ulaw, folder_.File("empty.sf6"), {});
  Bytes with_partial_word = valid;
  with_partial_word.push_back(0);

  struct Case {
    const char* what;
    std::optional<Bytes> content;  // none: the file does not exist
    bool refused;
  };
  const std::vector<Case> cases = {
      {"a stream with no frames", wavtest::ReadBytes(folder_.File("empty.sf6")), false},
      {"a missing file", std::nullopt, true},
      {"an empty file", Bytes{}, true},
      {"a WAV file", wavtest::ReadBytes(folder_.File("valid.wav")), true},
      {"a header cut short", Bytes(valid.begin(), valid.begin() + 8), true},
      {"a partial last word", with_partial_word, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder_.File("case.sf6");
    std::filesystem::remove(path);
    if (c.content) wavtest::WriteBytes(path, *c.content);
    ProgressLog log(recorder_);
    auto playing = Play(path, &log);
    ASSERT_EQ(playing.wait_for(soundtest::kEventTimeout), std::future_status::ready);
    if (c.refused) {
      EXPECT_THROW(playing.get(), Exception);
    } else {
      EXPECT_NO_THROW(playing.get());
    }
    EXPECT_EQ(recorder_->Count(), 0u);
    std::int32_t count = -1;
    EXPECT_EQ(ReadCurrentSoundFrame(count), nullptr);
    EXPECT_EQ(count, 0);
  }
}

TEST_F(SF6PlayerTest, StreamCutShortPlaysWhatItHoldsThenFails) {
  const std::string whole = MakeSF6("whole", Sound(8000, 1, 20000));
  const std::vector<std::int16_t> decoded = Decoded(whole);
  Bytes bytes = wavtest::ReadBytes(whole);
  bytes.resize(bytes.size() / 2 & ~std::size_t{3});
  const std::string cut = folder_.File("cut.sf6");
  wavtest::WriteBytes(cut, bytes);

  auto playing = Play(cut, nullptr);
  AdvanceUntilEnded(playing);
  EXPECT_THROW(playing.get(), ESF6StreamError);
  const std::vector<std::int16_t> played = recorder_->Joined();
  ASSERT_EQ(played.size(), static_cast<std::size_t>(kPlayBufferFrames));
  EXPECT_TRUE(std::equal(played.begin(), played.begin() + 5000, decoded.begin())) << "the first half sounds";
}

}  // namespace
