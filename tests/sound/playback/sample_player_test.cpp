#include "sound/playback/sample_player.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>

#include "platform/audio/audioout_null.h"
#include "sound/device_recorder.h"
#include "sound/test_event.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using soundtest::Recorder;
using soundtest::RecordingDevice;
using testutil::WaitUntil;

// Tells a test when a producer starts to wait on a full queue, for the players it makes.
class QueueWaits {
 public:
  QueueWaits() {
    SetPlayQueueWaitHook([this] { waits_.Signal(); });
  }
  ~QueueWaits() { SetPlayQueueWaitHook({}); }
  QueueWaits(const QueueWaits&) = delete;
  QueueWaits& operator=(const QueueWaits&) = delete;
  bool WaitFor(int times = 1) { return waits_.WaitFor(times); }

 private:
  soundtest::TEvent waits_;
};

std::vector<std::int16_t> Ramp(std::int32_t count, std::int16_t first = 1, std::int16_t step = 1) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  std::int16_t value = first;
  for (auto& sample : samples) {
    sample = value;
    value = static_cast<std::int16_t>(value + step);
  }
  return samples;
}

class PlayerTest : public ::testing::Test {
 protected:
  TOpenAudioOut NullDevice() {
    // The recorder of the moment: a test may start over with a fresh one.
    return [this](const platform::AudioFormat& format) { return RecordingDevice(recorder_, &clock_)(format); };
  }

  std::unique_ptr<TSamplePlayer> MakePlayer(std::int32_t rate, std::int32_t channels,
                                            TProgressCallback<TPlayInfo> progress = {}) {
    return std::make_unique<TSamplePlayer>(rate, channels, 2, &info_, progress, NullDevice());
  }

  // Moves the clock in steps until the condition holds; false when it never does.
  template <typename Predicate>
  bool AdvanceUntil(Predicate predicate, std::uint32_t step = 100) {
    return WaitUntil(predicate, soundtest::kEventTimeout, [&] {
      clock_.Advance(step);
      std::this_thread::sleep_for(1ms);
    });
  }

  // The owner's wait and the thread's end both take device time, so the player is destroyed
  // on another thread while the clock moves. Returns the device time it took.
  std::uint32_t DestroyWhileAdvancing(std::unique_ptr<TSamplePlayer>& player, std::uint32_t step = 100) {
    const std::uint32_t start = clock_.TickCount();
    auto destroyed = std::async(std::launch::async, [&] { player.reset(); });
    while (destroyed.wait_for(1ms) != std::future_status::ready) clock_.Advance(step);
    destroyed.get();
    return clock_.TickCount() - start;
  }

  // The record is packed: its fields are read by value.
  std::int64_t Played() const { return info_.SamplesPlayed; }

  platform::ManualAudioClock clock_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  TPlayInfo info_{};
};

// --- the sample queue ---------------------------------------------------------------------------

// Gets frames out of blocks of any sizes: each Get takes as many frames as the shortest
// channel holds (at most one play buffer), channel 0 first in each frame, zeros after them.
TEST(SndBuffer, GetInterleavesAcrossBlocks) {
  struct Case {
    std::vector<std::vector<std::int32_t>> blocks;  // per channel, the sizes of its blocks
  };
  const std::vector<Case> cases = {
      {{{3, 5}}},
      {{{3, 5}, {1, 1, 6}}},
      {{{4, 6}, {7}}},                               // channel 0 keeps 3 samples back
      {{{7000, 7000, 7000}}},                        // more than one play buffer
      {{{16384}, {16383, 1}}},                       // exactly one buffer
      {{{20000}, {1, 16383, 3616}, {10000, 10000}}}  // three channels, offsets inside blocks
  };
  for (const Case& c : cases) {
    const auto channels = static_cast<std::int32_t>(c.blocks.size());
    TPlayInfo info{};
    TSndBuffer queue(channels, &info);
    std::vector<std::vector<std::int16_t>> streams(c.blocks.size());
    for (std::int32_t ch = 0; ch < channels; ++ch) {
      for (std::int32_t size : c.blocks[static_cast<std::size_t>(ch)]) {
        const auto block = Ramp(
            size, static_cast<std::int16_t>(streams[static_cast<std::size_t>(ch)].size() % 1000 + 1000 * (ch + 1)));
        streams[static_cast<std::size_t>(ch)].insert(streams[static_cast<std::size_t>(ch)].end(), block.begin(),
                                                     block.end());
        queue.Put(ch, block.data(), size);
      }
    }
    std::size_t shortest = streams[0].size();
    for (const auto& stream : streams) shortest = std::min(shortest, stream.size());
    ASSERT_EQ(queue.Queued(), static_cast<std::int64_t>(shortest));

    std::vector<std::int16_t> buffer(static_cast<std::size_t>(channels) * kPlayBufferFrames, 99);
    std::size_t taken = 0;
    while (queue.Get(buffer.data())) {
      const std::size_t frames = std::min<std::size_t>(shortest - taken, kPlayBufferFrames);
      for (std::size_t k = 0; k < kPlayBufferFrames; ++k) {
        for (std::int32_t ch = 0; ch < channels; ++ch) {
          const std::int16_t expected = k < frames ? streams[static_cast<std::size_t>(ch)][taken + k] : 0;
          ASSERT_EQ(buffer[k * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)], expected)
              << "case of " << channels << " channels, frame " << taken + k << ", channel " << ch;
        }
      }
      taken += frames;
      ASSERT_EQ(queue.Queued(), static_cast<std::int64_t>(shortest - taken));
    }
    EXPECT_EQ(taken, shortest);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::int16_t s) { return s == 0; }))
        << "a failed Get still clears the buffer";
  }
}

TEST(SndBuffer, TakingContinuesInsideABlockLaterGetsReach) {
  TPlayInfo info{};
  TSndBuffer queue(2, &info);
  const auto left = Ramp(10, 1);
  const auto right_first = Ramp(7, 101);
  queue.Put(0, left.data(), 4);
  queue.Put(0, left.data() + 4, 6);
  queue.Put(1, right_first.data(), 7);
  std::vector<std::int16_t> buffer(2 * kPlayBufferFrames);
  ASSERT_TRUE(queue.Get(buffer.data()));
  EXPECT_EQ(buffer[12], 7);  // frame 6
  EXPECT_EQ(buffer[13], 107);
  EXPECT_FALSE(queue.Get(buffer.data())) << "channel 1 is empty while channel 0 keeps 3";

  const auto right_second = Ramp(3, 201);
  queue.Put(1, right_second.data(), 3);
  ASSERT_TRUE(queue.Get(buffer.data()));
  EXPECT_EQ((std::vector<std::int16_t>(buffer.begin(), buffer.begin() + 7)),
            (std::vector<std::int16_t>{8, 201, 9, 202, 10, 203, 0}));
}

TEST(SndBuffer, RefusesChannelsOutsideTheQueue) {
  TPlayInfo info{};
  TSndBuffer queue(2, &info);
  const std::int16_t sample = 1;
  EXPECT_THROW(queue.Put(2, &sample, 1), Exception);
  EXPECT_THROW(queue.Put(-1, &sample, 1), Exception);
  EXPECT_THROW(queue.Put(0, &sample, -1), Exception);
  queue.Put(0, &sample, 0);
  EXPECT_EQ(queue.Queued(), 0);
}

// The queue holds the producer while more than the limit is queued, all channels together,
// until a take brings it down, a stop or a close; after a stop or a close the samples go.
TEST(SndBuffer, ProducerWaitsOnAFullQueueUntilATakeAStopOrAClose) {
  enum class Release { Take, Stop, Close };
  for (Release release : {Release::Take, Release::Stop, Release::Close}) {
    SCOPED_TRACE(static_cast<int>(release));
    QueueWaits waits;
    TPlayInfo info{};
    TSndBuffer queue(2, &info);
    // Just over the limit, in two channels that take turns: only the total counts.
    const std::vector<std::int16_t> piece(static_cast<std::size_t>(kPlayQueueLimit / 20), 7);
    for (int i = 0; i < 10; ++i) {
      queue.Put(0, piece.data(), static_cast<std::int32_t>(piece.size()));
      queue.Put(1, piece.data(), static_cast<std::int32_t>(piece.size()));
    }
    queue.Put(1, piece.data(), 1);
    ASSERT_EQ(queue.Total(), kPlayQueueLimit + 1);
    const std::int16_t sample = 5;
    auto producer = std::async(std::launch::async, [&] { queue.Put(0, &sample, 1); });
    ASSERT_TRUE(waits.WaitFor());
    EXPECT_EQ(producer.wait_for(0ms), std::future_status::timeout);
    std::vector<std::int16_t> buffer(2 * kPlayBufferFrames);
    if (release == Release::Take) {
      ASSERT_TRUE(queue.Get(buffer.data()));
    }
    if (release == Release::Stop) SetPlayState(info, PlayStateStop);
    if (release == Release::Close) queue.Close();
    ASSERT_EQ(producer.wait_for(soundtest::kEventTimeout), std::future_status::ready);
    const std::int64_t left = kPlayQueueLimit + 1 - (release == Release::Take ? 2 * kPlayBufferFrames : 0);
    EXPECT_EQ(queue.Total(), left + (release == Release::Take ? 1 : 0)) << "dropped after a stop or a close";
  }
}

// A channel that falls far behind the other is refused rather than letting the other's samples
// pile up; within the bound, and in one channel, anything goes.
TEST(SndBuffer, AChannelFarAheadOfTheOtherIsRefused) {
  TPlayInfo info{};
  TSndBuffer stereo(2, &info);
  const std::vector<std::int16_t> lead(static_cast<std::size_t>(kMaxHeldChannelLead), 1);
  stereo.Put(0, lead.data(), static_cast<std::int32_t>(lead.size()));
  const std::int16_t sample = 2;
  EXPECT_THROW(stereo.Put(0, &sample, 1), ESampleQueueError);
  stereo.Put(1, &sample, 1);
  stereo.Put(0, &sample, 1);
  EXPECT_EQ(stereo.Total(), kMaxHeldChannelLead + 2);

  TSndBuffer mono(1, &info);
  mono.Put(0, lead.data(), static_cast<std::int32_t>(lead.size()));
  mono.Put(0, lead.data(), static_cast<std::int32_t>(lead.size()));
  EXPECT_EQ(mono.Total(), 2 * kMaxHeldChannelLead);
}

// --- the player on the null device --------------------------------------------------------------

TEST_F(PlayerTest, StartsOnceMoreThanThreeSecondsAreQueued) {
  for (const std::int32_t rate : {8000, 11025}) {
    info_ = {};
    auto player = MakePlayer(rate, 1);
    EXPECT_EQ(PlayState(info_), PlayStateBuffering);
    EXPECT_EQ(std::int32_t{info_.Rate}, rate);
    EXPECT_EQ(std::int32_t{info_.Channels}, 1);
    const auto samples = Ramp(3 * rate);
    EXPECT_EQ(player->PutSamples(0, samples.data(), 3 * rate), 3 * rate);
    EXPECT_EQ(PlayState(info_), PlayStateBuffering) << rate;
    EXPECT_EQ(recorder_->Count(), 0u);

    player->PutSamples(0, samples.data(), 1);
    EXPECT_EQ(PlayState(info_), PlayStatePlaying);
    EXPECT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; })) << "both buffers go out at once";
    EXPECT_EQ(player->Position(), 0) << "the receiver's position is not advanced";
    SetPlayState(info_, PlayStateStop);
    DestroyWhileAdvancing(player);
    recorder_ = std::make_shared<Recorder>();
  }
}

TEST_F(PlayerTest, ShortSoundStartsAtDestructionAndTheLastBufferIsPaddedWithZeros) {
  auto player = MakePlayer(8000, 1);
  const auto samples = Ramp(8000);
  player->PutSamples(0, samples.data(), 5000);
  player->PutSamples(0, samples.data() + 5000, 3000);
  EXPECT_EQ(PlayState(info_), PlayStateBuffering);
  EXPECT_EQ(recorder_->Count(), 0u);
  DestroyWhileAdvancing(player);

  EXPECT_EQ(PlayState(info_), PlayStatePlaying);
  const auto buffers = recorder_->Buffers();
  ASSERT_EQ(buffers.size(), 1u);
  ASSERT_EQ(buffers[0].size(), static_cast<std::size_t>(kPlayBufferFrames));
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), buffers[0].begin()));
  EXPECT_TRUE(std::all_of(buffers[0].begin() + 8000, buffers[0].end(), [](std::int16_t s) { return s == 0; }));
  EXPECT_EQ(Played(), kPlayBufferFrames);
}

TEST_F(PlayerTest, StereoPlaysInterleavedChannelZeroFirst) {
  auto player = MakePlayer(8000, 2);
  const auto left = Ramp(20000, 1, 1);
  const auto right = Ramp(20000, -1, -1);
  for (std::int32_t at = 0; at < 20000; at += 4000) {
    player->PutSamples(0, left.data() + at, 4000);
    player->PutSamples(1, right.data() + at, 4000);
  }
  DestroyWhileAdvancing(player);

  const auto played = recorder_->Joined();
  ASSERT_EQ(played.size(), 2u * 2 * kPlayBufferFrames);
  for (std::size_t k = 0; k < 20000; ++k) {
    ASSERT_EQ(played[2 * k], left[k]) << k;
    ASSERT_EQ(played[2 * k + 1], right[k]) << k;
  }
  EXPECT_TRUE(std::all_of(played.begin() + 40000, played.end(), [](std::int16_t s) { return s == 0; }));
  EXPECT_EQ(Played(), 2 * 2 * kPlayBufferFrames);
}

// Samples played grows by one play buffer (all channels) as the device finishes each buffer,
// never for a buffer still sounding.
TEST_F(PlayerTest, SamplesPlayedCountsFinishedBuffers) {
  struct Seen {
    std::vector<std::int64_t> played;
  } seen;
  TProgressCallback<TPlayInfo> progress{[](void* data, TPlayInfo* info) {
                                          static_cast<Seen*>(data)->played.push_back(std::int64_t{info->SamplesPlayed});
                                        },
                                        &seen};
  info_.SamplesPlayed = 0;
  auto player = MakePlayer(8000, 1, progress);
  const auto samples = Ramp(40000);
  player->PutSamples(0, samples.data(), 40000);  // three buffers, the last one partly filled
  ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; }));
  player->PutSamples(0, samples.data(), 0);
  EXPECT_EQ(Played(), 0) << "nothing has finished yet";

  clock_.Advance(2047);  // one buffer lasts 2048 ms
  player->PutSamples(0, samples.data(), 0);
  EXPECT_EQ(Played(), 0);
  clock_.Advance(1);
  ASSERT_TRUE(WaitUntil([&] {
    player->PutSamples(0, samples.data(), 0);
    return Played() == kPlayBufferFrames;
  }));

  DestroyWhileAdvancing(player, 50);
  EXPECT_EQ(Played(), 3 * kPlayBufferFrames);
  ASSERT_FALSE(seen.played.empty());
  EXPECT_TRUE(std::is_sorted(seen.played.begin(), seen.played.end()));
  for (std::int64_t value : seen.played) EXPECT_EQ(value % kPlayBufferFrames, 0);
}

TEST_F(PlayerTest, PauseHoldsFurtherBuffersAndResumeGoesOn) {
  auto player = MakePlayer(8000, 1);
  const auto samples = Ramp(80000);
  player->PutSamples(0, samples.data(), 80000);
  ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; }));

  SetPlayState(info_, PlayStatePaused);
  clock_.Advance(10000);  // the two buffers already written play out
  // Once the thread has taken both done events it has seen the pause with nothing sounding.
  ASSERT_TRUE(WaitUntil([&] {
    player->PutSamples(0, samples.data(), 0);
    return Played() == 2 * kPlayBufferFrames;
  }));
  clock_.Advance(10000);
  EXPECT_EQ(recorder_->Count(), 2u);
  std::vector<std::int16_t> sounding(3, 1);
  EXPECT_EQ(player->CopyPosition(sounding), 0) << "nothing sounds while paused";
  EXPECT_TRUE(sounding.empty());

  SetPlayState(info_, PlayStatePlaying);
  EXPECT_TRUE(WaitUntil([&] { return recorder_->Count() == 4; }));
  DestroyWhileAdvancing(player);

  const auto played = recorder_->Joined();
  ASSERT_EQ(recorder_->Count(), 5u);  // 80000 samples fill four buffers and part of a fifth
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), played.begin())) << "nothing lost or repeated over the pause";
  EXPECT_EQ(Played(), 5 * kPlayBufferFrames);
}

TEST_F(PlayerTest, StopEndsTheDrainWaitAndDropsTheRest) {
  auto player = MakePlayer(8000, 1);
  const auto samples = Ramp(30000);
  for (int i = 0; i < 10; ++i) player->PutSamples(0, samples.data(), 30000);  // 37.5 s
  ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; }));
  SetPlayState(info_, PlayStateStop);
  const std::uint32_t took = DestroyWhileAdvancing(player);
  EXPECT_EQ(recorder_->Count(), 2u) << "nothing is played after the stop";
  EXPECT_LT(took, 10000u) << "nothing of the 37 s queued plays out";
  EXPECT_EQ(PlayState(info_), PlayStateStop);
}

TEST_F(PlayerTest, FullQueueHoldsTheProducerUntilPlayedDown) {
  QueueWaits waits;  // before the player, whose queue takes the hook when made
  auto player = MakePlayer(8000, 1);
  const std::vector<std::int16_t> samples(1'800'000, 3);
  player->PutSamples(0, samples.data(), 1'800'000);
  ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; }));  // 1,767,232 left: full

  auto producer = std::async(std::launch::async, [&] { player->PutSamples(0, samples.data(), 100); });
  ASSERT_TRUE(waits.WaitFor());
  // One more buffer taken brings the queue to 1,750,848, below the limit.
  EXPECT_TRUE(AdvanceUntil([&] { return producer.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_EQ(recorder_->Count(), 3u);
  producer.get();

  SetPlayState(info_, PlayStateStop);
  DestroyWhileAdvancing(player);
}

TEST_F(PlayerTest, StopReleasesAProducerWaitingOnAFullQueue) {
  QueueWaits waits;  // before the player, whose queue takes the hook when made
  auto player = MakePlayer(8000, 1);
  const std::vector<std::int16_t> samples(1'800'000, 3);
  player->PutSamples(0, samples.data(), 1'800'000);
  ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; }));
  auto producer = std::async(std::launch::async, [&] {
    for (int i = 0; i < 100; ++i) player->PutSamples(0, samples.data(), 16384);
  });
  ASSERT_TRUE(waits.WaitFor());
  SetPlayState(info_, PlayStateStop);
  EXPECT_EQ(producer.wait_for(soundtest::kEventTimeout), std::future_status::ready)
      << "the clock stands still: only the stop frees it";
  producer.get();
  DestroyWhileAdvancing(player);
}

TEST_F(PlayerTest, ProducerStallLongerThanTheTimeOutDoesNotEndPlayback) {
  auto player = MakePlayer(8000, 1);
  const auto samples = Ramp(30000);
  player->PutSamples(0, samples.data(), 30000);
  ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; }));
  clock_.Advance(20000);  // both buffers done, then a long stall with nothing queued
  ASSERT_TRUE(WaitUntil([&] {
    player->PutSamples(0, samples.data(), 0);
    return Played() == 2 * kPlayBufferFrames;
  }));
  clock_.Advance(20000);

  player->PutSamples(0, samples.data(), 30000);
  EXPECT_TRUE(WaitUntil([&] { return recorder_->Count() == 4; })) << "the thread is still there to play it";
  DestroyWhileAdvancing(player);
  EXPECT_EQ(Played(), 4 * kPlayBufferFrames);
}

TEST_F(PlayerTest, NothingQueuedEndsWithoutPlaying) {
  auto player = MakePlayer(8000, 1);
  player.reset();  // no clock needed: nothing sounds
  EXPECT_EQ(PlayState(info_), PlayStateBuffering);
  EXPECT_EQ(recorder_->Count(), 0u);
}

// The copy starts at the frame now sounding and runs to the end of its play buffer: exactly
// what the device was given from that frame on.
TEST_F(PlayerTest, CopyPositionHoldsTheRestOfTheBufferNowSounding) {
  for (const std::int32_t channels : {1, 2}) {
    info_ = {};
    recorder_ = std::make_shared<Recorder>();
    auto player = MakePlayer(8000, channels);
    std::vector<std::int16_t> copy(3, 1);
    EXPECT_EQ(player->CopyPosition(copy), 0) << "buffering";
    EXPECT_TRUE(copy.empty());

    const auto samples = Ramp(30000, 1, 1);
    for (std::int32_t c = 0; c < channels; ++c) player->PutSamples(c, samples.data(), 30000);
    ASSERT_TRUE(WaitUntil([&] { return recorder_->Count() == 2; }));
    const auto buffers = recorder_->Buffers();

    struct Step {
      std::uint32_t advance_ms;
      std::int32_t frame;   // frame of the sound now sounding
      std::int32_t offset;  // its place in its buffer
    };
    for (const Step& step : {Step{0, 0, 0}, Step{1000, 8000, 0 + 8000}, Step{1048, 16384, 0}, Step{250, 18384, 2000}}) {
      clock_.Advance(step.advance_ms);
      std::int32_t count = 0;
      ASSERT_TRUE(WaitUntil([&] {
        count = player->CopyPosition(copy);
        return count > 0 && copy[0] == samples[static_cast<std::size_t>(step.frame)];
      })) << channels
          << " channels at frame " << step.frame;
      EXPECT_EQ(count, (kPlayBufferFrames - step.offset) * channels);
      ASSERT_EQ(copy.size(), static_cast<std::size_t>(count));
      const auto& buffer = buffers[static_cast<std::size_t>(step.frame / kPlayBufferFrames)];
      EXPECT_TRUE(std::equal(copy.begin(), copy.end(), buffer.begin() + step.offset * channels, buffer.end()))
          << channels << " channels at frame " << step.frame;
      for (std::int32_t c = 0; c < channels; ++c) EXPECT_EQ(copy[static_cast<std::size_t>(c)], samples[step.frame]);
    }
    SetPlayState(info_, PlayStateStop);
    EXPECT_EQ(player->CopyPosition(copy), 0);
    DestroyWhileAdvancing(player);
  }
}

// --- failing devices ----------------------------------------------------------------------------

TEST_F(PlayerTest, DeviceThatDoesNotOpenIsReportedAndNothingWaits) {
  testing::internal::CaptureStderr();
  auto player =
      std::make_unique<TSamplePlayer>(8000, 1, 2, &info_, TProgressCallback<TPlayInfo>{},
                                      [](const platform::AudioFormat&) -> std::unique_ptr<platform::AudioOut> {
                                        throw platform::AudioOutError(-2, "Cannot open the sound device \"x\": gone");
                                      });
  const std::vector<std::int16_t> samples(100'000, 1);
  for (int i = 0; i < 20; ++i) player->PutSamples(0, samples.data(), 100'000);  // past the queue's limit
  player.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sound output error: Cannot open the sound device \"x\": gone\n");
}

// Takes buffers and never finishes one.
class HungDevice final : public platform::AudioOut {
 public:
  HungDevice(const platform::AudioFormat& format, platform::ManualAudioClock& clock)
      : AudioOut(format), clock_(clock) {}
  void Write(const std::int16_t*, std::int32_t) override {}
  bool WaitBufferDone(std::chrono::milliseconds timeout) override {
    const std::uint32_t until = clock_.TickCount() + static_cast<std::uint32_t>(timeout.count());
    for (std::uint32_t now = clock_.TickCount(); now < until; now = clock_.TickCount()) clock_.WaitForChange(now);
    return false;
  }
  std::int64_t Position() override { return 0; }
  std::uint32_t TickCount() override { return clock_.TickCount(); }
  void Close() override {}

 private:
  platform::ManualAudioClock& clock_;
};

TEST_F(PlayerTest, HungDeviceEndsPlaybackWithAnError) {
  testing::internal::CaptureStderr();
  auto player = std::make_unique<TSamplePlayer>(
      8000, 1, 2, &info_, TProgressCallback<TPlayInfo>{},
      [this](const platform::AudioFormat& format) { return std::make_unique<HungDevice>(format, clock_); });
  const auto samples = Ramp(80000);
  player->PutSamples(0, samples.data(), 80000);  // most of it still queued when the device hangs
  const std::uint32_t took = DestroyWhileAdvancing(player, 20);
  // The owner's 20 ms polls run on the real clock while the test moves the device's on.
  EXPECT_GE(took, 3000u + 2 * 2048);
  EXPECT_LT(took, 3000u + 2 * 2048 + 2000);
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("Sound output error: The sound device stopped finishing buffers"),
      std::string::npos);
}

TEST(PlaybackDevice, FallsBackToTheNullDeviceWithAnErrorLine) {
  testing::internal::CaptureStderr();
  auto device =
      OpenPlaybackDevice({8000, 1, 2}, [](const platform::AudioFormat&) -> std::unique_ptr<platform::AudioOut> {
        throw platform::AudioOutError(-16, "Cannot open the sound device \"default\": busy");
      });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Sound output error: Cannot open the sound device \"default\": busy\n");
  ASSERT_NE(dynamic_cast<platform::NullAudioOut*>(device.get()), nullptr);
  EXPECT_EQ(device->Format().rate, 8000);
}

TEST(PlaybackDevice, ShowWaveErrorWritesOneLine) {
  testing::internal::CaptureStderr();
  ShowWaveError(platform::AudioOutError(-5, "Cannot write sound on the sound device \"default\": I/O error"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Sound output error: Cannot write sound on the sound device \"default\": I/O error\n");
}

}  // namespace
