/*
 * Tests the sample queue (TSndBuffer) and the sample player (TSamplePlayer) on a null audio
 * device, along with failing devices and the fallback that opens a device. The fixture builds each
 * player with a device factory whose null devices copy every written buffer into a shared
 * Recorder, so tests compare what reached the device with what was put in. Device time moves only
 * when a test advances clock_, which makes buffer ends, pauses and drains repeatable. Real-time
 * polling (Eventually) is kept for work the playing thread does on its own. Destroying a player
 * takes device time, so tests destroy it through DestroyWhileAdvancing.
 */
#include "sound/vwplayer.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>

#include "platform/audio/audioout_null.h"

namespace {

using namespace std::chrono_literals;

// Real-time wait for something the playing thread does on its own, without moving the clock.
template <typename Predicate>
bool Eventually(Predicate predicate, std::chrono::milliseconds timeout = 5000ms) {
  // The deadline is on the real steady clock, not on clock_, so a test that never advances the
  // device clock still ends after the time-out.
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  // Polls every millisecond. It returns true as soon as the predicate holds, and false only once
  // the deadline has passed with the predicate still false.
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Gives count samples that start at first and grow by step, for example Ramp(3, 101) gives 101,
// 102, 103. The differing values show which frame landed in which slot.
std::vector<std::int16_t> Ramp(std::int32_t count, std::int16_t first = 1, std::int16_t step = 1) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  std::int16_t value = first;
  for (auto& sample : samples) {
    sample = value;
    value = static_cast<std::int16_t>(value + step);
  }
  return samples;
}

// What the null device was given, buffer by buffer.
class Recorder {
 public:
  // Copies the samples at once, because the device's buffer is not kept. The lock is needed
  // because the device calls this from the playing thread while the test reads.
  void Add(const std::int16_t* samples, std::size_t count) {
    std::lock_guard lock(mutex_);
    buffers_.emplace_back(samples, samples + count);
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return buffers_.size();
  }
  std::vector<std::vector<std::int16_t>> Buffers() const {
    std::lock_guard lock(mutex_);
    return buffers_;
  }
  // Works on the snapshot from Buffers, so the lock is not held while joining. The buffers are
  // joined in the order the device was given them.
  std::vector<std::int16_t> Joined() const {
    std::vector<std::int16_t> all;
    for (const auto& buffer : Buffers()) all.insert(all.end(), buffer.begin(), buffer.end());
    return all;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::int16_t>> buffers_;
};

class PlayerTest : public ::testing::Test {
 protected:
  // The player calls this factory with its format to open a device. Each device shares clock_ and
  // reports every Write as frames, which the lambda turns into channels * frames samples.
  TOpenAudioOut NullDevice() {
    return [this](const platform::AudioFormat& format) {
      // The shared pointer is copied into the callback, so a device keeps recording into the
      // Recorder current when it opened, even after a test assigns a fresh recorder_.
      auto recorder = recorder_;
      const auto channels = static_cast<std::size_t>(format.channels);
      return std::make_unique<platform::NullAudioOut>(
          format, platform::NullAudioOptions{&clock_, [recorder, channels](const std::int16_t* samples, std::int32_t frames) {
                                               recorder->Add(samples, channels * static_cast<std::size_t>(frames));
                                             }});
    };
  }

  std::unique_ptr<TSamplePlayer> MakePlayer(std::int32_t rate, std::int32_t channels,
                                            TProgressCallback<TPlayInfo> progress = {}) {
    // The player writes its state into info_, and tests steer it by changing that state with
    // SetPlayState.
    return std::make_unique<TSamplePlayer>(rate, channels, 2, &info_, progress, NullDevice());
  }

  // Moves the clock in steps until the condition holds; false when it never does.
  template <typename Predicate>
  bool AdvanceUntil(Predicate predicate, std::uint32_t step = 100) {
    // At the default step, the 20000 rounds allow up to 2,000,000 ms of device time. The 1 ms real
    // sleep in each round lets the playing thread react before the clock moves again.
    for (int round = 0; round < 20000; ++round) {
      if (predicate()) return true;
      clock_.Advance(step);
      std::this_thread::sleep_for(1ms);
    }
    return predicate();
  }

  // The owner's wait and the thread's end both take device time, so the player is destroyed
  // on another thread while the clock moves. Returns the device time it took.
  std::uint32_t DestroyWhileAdvancing(std::unique_ptr<TSamplePlayer>& player, std::uint32_t step = 100) {
    // The tick difference below is unsigned, so it gives the device time used even if the tick
    // count wraps.
    const std::uint32_t start = clock_.TickCount();
    // The player is captured by reference. This function waits for the reset to finish before
    // returning, so the player outlives the task.
    auto destroyed = std::async(std::launch::async, [&] { player.reset(); });
    while (destroyed.wait_for(1ms) != std::future_status::ready) clock_.Advance(step);
    // Rethrows any exception the destruction raised on the other thread.
    destroyed.get();
    return clock_.TickCount() - start;
  }

  // The record is packed: its fields are read by value.
  std::int64_t Played() const { return info_.SamplesPlayed; }

  // Device time for every null device and for HungDevice. It moves only when a test advances it.
  platform::ManualAudioClock clock_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  // The packed record the player reports into. Tests read its fields by value and reset it with {}
  // between rounds.
  TPlayInfo info_{};
};

// --- the sample queue ---------------------------------------------------------------------------

// Gets frames out of blocks of any sizes: each Get takes as many frames as the shortest
// channel holds (at most one play buffer), channel 0 first in each frame, zeros after them.
TEST(SndBuffer, GetInterleavesAcrossBlocks) {
  // The sizes of each channel's blocks add up to that channel's stream. For example, {4, 6} and
  // {7} give channel 0 ten samples and channel 1 seven.
  struct Case {
    std::vector<std::vector<std::int32_t>> blocks;  // per channel, the sizes of its blocks
  };
  // In the last case every channel holds 20000 samples. One Get takes 16384 frames and a second
  // takes 3616, so the block edges fall inside the frames taken.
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
        // Each block starts at 1000 * (ch + 1) plus its place in the stream mod 1000. For example,
        // channel 1's second block in the second case starts at 2003, so a block that restarted or
        // swapped channels would show.
        const auto block = Ramp(size, static_cast<std::int16_t>(streams[static_cast<std::size_t>(ch)].size() % 1000 +
                                                                1000 * (ch + 1)));
        streams[static_cast<std::size_t>(ch)].insert(streams[static_cast<std::size_t>(ch)].end(), block.begin(),
                                                     block.end());
        queue.Put(ch, block.data(), size);
      }
    }
    // Only whole frames count as queued, so Queued must equal the shortest channel. In the {4,
    // 6}/{7} case that is 7, with 3 samples of channel 0 left behind.
    std::size_t shortest = streams[0].size();
    for (const auto& stream : streams) shortest = std::min(shortest, stream.size());
    ASSERT_EQ(queue.Queued(), static_cast<std::int64_t>(shortest));

    // The buffer is prefilled with 99 so that any slot Get leaves unwritten shows up, instead of
    // passing as the expected zero.
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(channels) * kPlayBufferFrames, 99);
    std::size_t taken = 0;
    while (queue.Get(buffer.data())) {
      // A Get takes the frames left or one play buffer, whichever is fewer. Every slot after those
      // frames must be zero.
      const std::size_t frames = std::min<std::size_t>(shortest - taken, kPlayBufferFrames);
      for (std::size_t k = 0; k < kPlayBufferFrames; ++k) {
        for (std::int32_t ch = 0; ch < channels; ++ch) {
          const std::int16_t expected = k < frames ? streams[static_cast<std::size_t>(ch)][taken + k] : 0;
          ASSERT_EQ(buffer[k * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)], expected)
              << "case of " << channels << " channels, frame " << taken + k << ", channel " << ch;
        }
      }
      taken += frames;
      // After each Get the queue has shrunk by exactly the frames it took.
      ASSERT_EQ(queue.Queued(), static_cast<std::int64_t>(shortest - taken));
    }
    // The loop ends at the first failing Get, which must come just when every queued frame has
    // been taken.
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
  // The first Get takes 7 frames, limited by channel 1. Frame 6 sits at slots 12 and 13 and holds
  // left[6] = 7 and right[6] = 107.
  EXPECT_EQ(buffer[12], 7);  // frame 6
  EXPECT_EQ(buffer[13], 107);
  EXPECT_FALSE(queue.Get(buffer.data())) << "channel 1 is empty while channel 0 keeps 3";

  const auto right_second = Ramp(3, 201);
  // Channel 1 now has 3 more samples, matching the 3 that channel 0 held back in its second block.
  queue.Put(1, right_second.data(), 3);
  ASSERT_TRUE(queue.Get(buffer.data()));
  // Taking goes on at sample 8, four samples into channel 0's second block. The three frames come
  // first, and the slots after them are cleared.
  EXPECT_EQ((std::vector<std::int16_t>(buffer.begin(), buffer.begin() + 7)),
            (std::vector<std::int16_t>{8, 201, 9, 202, 10, 203, 0}));
}

// Put throws for a channel outside 0..channels-1 and for a negative count. A count of zero is
// accepted and queues nothing.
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

TEST(SndBuffer, ProducerWaitsWhileBusyUntilClearedStoppedOrClosed) {
  enum class Release { Clear, Stop, Close };
  for (Release release : {Release::Clear, Release::Stop, Release::Close}) {
    TPlayInfo info{};
    TSndBuffer queue(1, &info);
    queue.SetBusy(true);
    const std::int16_t sample = 5;
    auto producer = std::async(std::launch::async, [&] { queue.Put(0, &sample, 1); });
    // 30 ms of real time without the put returning shows that it is held while the queue is busy.
    EXPECT_EQ(producer.wait_for(30ms), std::future_status::timeout);
    if (release == Release::Clear) queue.SetBusy(false);
    if (release == Release::Stop) SetPlayState(info, PlayStateStop);
    if (release == Release::Close) queue.Close();
    EXPECT_EQ(producer.wait_for(5s), std::future_status::ready) << static_cast<int>(release);
    // Clearing the busy flag and stopping both leave the one sample queued. Close drops it.
    EXPECT_EQ(queue.Queued(), release == Release::Close ? 0 : 1) << "nobody takes samples after a close";
  }
}

// --- the player on the null device --------------------------------------------------------------

TEST_F(PlayerTest, StartsOnceMoreThanThreeSecondsAreQueued) {
  for (const std::int32_t rate : {8000, 11025}) {
    info_ = {};
    auto player = MakePlayer(rate, 1);
    EXPECT_EQ(PlayState(info_), PlayStateBuffering);
    EXPECT_EQ(std::int32_t{info_.Rate}, rate);
    EXPECT_EQ(std::int32_t{info_.Channels}, 1);
    // Exactly three seconds of sound, which is not yet more than three, so the player keeps
    // buffering.
    const auto samples = Ramp(3 * rate);
    EXPECT_EQ(player->PutSamples(0, samples.data(), 3 * rate), 3 * rate);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(PlayState(info_), PlayStateBuffering) << rate;
    EXPECT_EQ(recorder_->Count(), 0u);

    // The one extra sample passes three seconds. The state turns to playing before this put
    // returns.
    player->PutSamples(0, samples.data(), 1);
    EXPECT_EQ(PlayState(info_), PlayStatePlaying);
    EXPECT_TRUE(Eventually([&] { return recorder_->Count() == 2; })) << "both buffers go out at once";
    // The clock has not moved, so no device time has passed.
    EXPECT_EQ(player->Position(), 0) << "the receiver's position is not advanced";
    SetPlayState(info_, PlayStateStop);
    DestroyWhileAdvancing(player);
    // The next rate starts with a fresh recorder, so its buffer count starts at zero.
    recorder_ = std::make_shared<Recorder>();
  }
}

TEST_F(PlayerTest, ShortSoundStartsAtDestructionAndTheLastBufferIsPaddedWithZeros) {
  auto player = MakePlayer(8000, 1);
  const auto samples = Ramp(8000);
  // 8000 samples is one second at 8000 Hz, below the start threshold, so nothing plays until the
  // player is destroyed.
  player->PutSamples(0, samples.data(), 5000);
  player->PutSamples(0, samples.data() + 5000, 3000);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(recorder_->Count(), 0u);
  DestroyWhileAdvancing(player);

  EXPECT_EQ(PlayState(info_), PlayStatePlaying);
  const auto buffers = recorder_->Buffers();
  ASSERT_EQ(buffers.size(), 1u);
  // The one buffer has full length: 8000 samples of sound, then zeros. Played counts it as a whole
  // buffer.
  ASSERT_EQ(buffers[0].size(), static_cast<std::size_t>(kPlayBufferFrames));
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), buffers[0].begin()));
  EXPECT_TRUE(std::all_of(buffers[0].begin() + 8000, buffers[0].end(), [](std::int16_t s) { return s == 0; }));
  EXPECT_EQ(Played(), kPlayBufferFrames);
}

TEST_F(PlayerTest, StereoPlaysInterleavedChannelZeroFirst) {
  auto player = MakePlayer(8000, 2);
  const auto left = Ramp(20000, 1, 1);
  const auto right = Ramp(20000, -1, -1);
  // The channels are put in alternating 4000-frame pieces, and the output is still interleaved
  // frame by frame.
  for (std::int32_t at = 0; at < 20000; at += 4000) {
    player->PutSamples(0, left.data() + at, 4000);
    player->PutSamples(1, right.data() + at, 4000);
  }
  DestroyWhileAdvancing(player);

  const auto played = recorder_->Joined();
  // 20000 frames fill one buffer and part of a second. Each buffer holds 2 * 16384 samples, and
  // the second is padded with zeros.
  ASSERT_EQ(played.size(), 2u * 2 * kPlayBufferFrames);
  for (std::size_t k = 0; k < 20000; ++k) {
    ASSERT_EQ(played[2 * k], left[k]) << k;
    ASSERT_EQ(played[2 * k + 1], right[k]) << k;
  }
  // The sound ends at sample 40000 (2 * 20000), and everything after that is padding.
  EXPECT_TRUE(std::all_of(played.begin() + 40000, played.end(), [](std::int16_t s) { return s == 0; }));
  EXPECT_EQ(Played(), 2 * 2 * kPlayBufferFrames);
}

// Samples played grows by one play buffer (all channels) as the device finishes each buffer,
// never for a buffer still sounding.
TEST_F(PlayerTest, SamplesPlayedCountsFinishedBuffers) {
  struct Seen {
    std::vector<std::int64_t> played;
  } seen;
  // Records each SamplesPlayed value the player reports through the callback. The data pointer is
  // &seen.
  TProgressCallback<TPlayInfo> progress{[](void* data, TPlayInfo* info) {
                                          static_cast<Seen*>(data)->played.push_back(std::int64_t{info->SamplesPlayed});
                                        },
                                        &seen};
  info_.SamplesPlayed = 0;
  auto player = MakePlayer(8000, 1, progress);
  const auto samples = Ramp(40000);
  // 40000 samples is 2 * 16384 + 7232.
  player->PutSamples(0, samples.data(), 40000);  // three buffers, the last one partly filled
  ASSERT_TRUE(Eventually([&] { return recorder_->Count() == 2; }));
  player->PutSamples(0, samples.data(), 0);
  EXPECT_EQ(Played(), 0) << "nothing has finished yet";

  // A buffer of 16384 frames at 8000 Hz lasts 2048 ms. At 2047 ms the first buffer is not
  // finished, so Played stays 0 until one more millisecond passes.
  clock_.Advance(2047);  // one buffer lasts 2048 ms
  std::this_thread::sleep_for(30ms);
  player->PutSamples(0, samples.data(), 0);
  EXPECT_EQ(Played(), 0);
  clock_.Advance(1);
  ASSERT_TRUE(Eventually([&] {
    player->PutSamples(0, samples.data(), 0);
    return Played() == kPlayBufferFrames;
  }));

  DestroyWhileAdvancing(player, 50);
  // All three buffers count in full, including the padded last one.
  EXPECT_EQ(Played(), 3 * kPlayBufferFrames);
  ASSERT_FALSE(seen.played.empty());
  EXPECT_TRUE(std::is_sorted(seen.played.begin(), seen.played.end()));
  // Each reported value is a whole number of buffers, and the values never go down.
  for (std::int64_t value : seen.played) EXPECT_EQ(value % kPlayBufferFrames, 0);
}

TEST_F(PlayerTest, PauseHoldsFurtherBuffersAndResumeGoesOn) {
  auto player = MakePlayer(8000, 1);
  // 80000 samples is 4 * 16384 + 14464, which makes five buffers.
  const auto samples = Ramp(80000);
  player->PutSamples(0, samples.data(), 80000);
  ASSERT_TRUE(Eventually([&] { return recorder_->Count() == 2; }));

  SetPlayState(info_, PlayStatePaused);
  clock_.Advance(10000);  // the two buffers already written play out
  std::this_thread::sleep_for(50ms);
  clock_.Advance(10000);
  std::this_thread::sleep_for(50ms);
  // During the pause the two buffers already written play out, but no third one is written,
  // however far the clock moves.
  EXPECT_EQ(recorder_->Count(), 2u);
  std::int32_t count = -1;
  // While paused, nothing is sounding: no position is given and the count is zero.
  EXPECT_EQ(player->GetPosition(count), nullptr);
  EXPECT_EQ(count, 0);

  SetPlayState(info_, PlayStatePlaying);
  EXPECT_TRUE(Eventually([&] { return recorder_->Count() == 4; }));
  DestroyWhileAdvancing(player);

  const auto played = recorder_->Joined();
  ASSERT_EQ(recorder_->Count(), 5u);  // 80000 samples fill four buffers and part of a fifth
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), played.begin())) << "nothing lost or repeated over the pause";
  EXPECT_EQ(Played(), 5 * kPlayBufferFrames);
}

TEST_F(PlayerTest, StopEndsTheDrainWaitAndDropsTheRest) {
  auto player = MakePlayer(8000, 1);
  const auto samples = Ramp(30000);
  // 10 * 30000 = 300000 samples, which is 37.5 s at 8000 Hz.
  for (int i = 0; i < 10; ++i) player->PutSamples(0, samples.data(), 30000);  // 37.5 s
  ASSERT_TRUE(Eventually([&] { return recorder_->Count() == 2; }));
  SetPlayState(info_, PlayStateStop);
  const std::uint32_t took = DestroyWhileAdvancing(player);
  EXPECT_EQ(recorder_->Count(), 2u) << "nothing is played after the stop";
  // The destruction ends in less device time than a small part of the queue would take to play.
  EXPECT_LT(took, 10000u) << "nothing of the 37 s queued plays out";
  EXPECT_EQ(PlayState(info_), PlayStateStop);
}

TEST_F(PlayerTest, BusyQueueHoldsTheProducerUntilPlayedDown) {
  auto player = MakePlayer(8000, 1);
  const std::vector<std::int16_t> samples(1'800'000, 3);
  // After the first two buffers, 1,800,000 - 2 * 16384 = 1,767,232 samples stay queued, and a
  // further put is held.
  player->PutSamples(0, samples.data(), 1'800'000);
  ASSERT_TRUE(Eventually([&] { return recorder_->Count() == 2; }));  // 1,767,232 left: busy

  auto producer = std::async(std::launch::async, [&] { player->PutSamples(0, samples.data(), 100); });
  EXPECT_EQ(producer.wait_for(50ms), std::future_status::timeout);
  // One more buffer taken brings the queue to 1,750,848, below the limit.
  EXPECT_TRUE(AdvanceUntil([&] { return producer.wait_for(0ms) == std::future_status::ready; }));
  // The producer is freed by the third buffer taken, at 1,750,848 queued. The limit therefore lies
  // between those two counts.
  EXPECT_EQ(recorder_->Count(), 3u);
  producer.get();

  SetPlayState(info_, PlayStateStop);
  DestroyWhileAdvancing(player);
}

TEST_F(PlayerTest, StopReleasesAProducerWaitingOnABusyQueue) {
  auto player = MakePlayer(8000, 1);
  const std::vector<std::int16_t> samples(1'800'000, 3);
  player->PutSamples(0, samples.data(), 1'800'000);
  ASSERT_TRUE(Eventually([&] { return recorder_->Count() == 2; }));
  auto producer = std::async(std::launch::async, [&] {
    // Each of these puts waits on the busy queue. The test expects all of them to return soon
    // after the stop.
    for (int i = 0; i < 100; ++i) player->PutSamples(0, samples.data(), 16384);
  });
  EXPECT_EQ(producer.wait_for(50ms), std::future_status::timeout);
  SetPlayState(info_, PlayStateStop);
  EXPECT_EQ(producer.wait_for(5s), std::future_status::ready) << "the clock stands still: only the stop frees it";
  producer.get();
  DestroyWhileAdvancing(player);
}

TEST_F(PlayerTest, ProducerStallLongerThanTheTimeOutDoesNotEndPlayback) {
  auto player = MakePlayer(8000, 1);
  const auto samples = Ramp(30000);
  player->PutSamples(0, samples.data(), 30000);
  ASSERT_TRUE(Eventually([&] { return recorder_->Count() == 2; }));
  // The first 30000 samples went out as 16384 and a padded 13616. After 20000 ms both are done and
  // nothing is queued.
  clock_.Advance(20000);  // both buffers done, then a long stall with nothing queued
  std::this_thread::sleep_for(50ms);
  clock_.Advance(20000);
  std::this_thread::sleep_for(50ms);

  // The second 30000 samples again make two buffers, so four buffers are played in all.
  player->PutSamples(0, samples.data(), 30000);
  EXPECT_TRUE(Eventually([&] { return recorder_->Count() == 4; })) << "the thread is still there to play it";
  DestroyWhileAdvancing(player);
  EXPECT_EQ(Played(), 4 * kPlayBufferFrames);
}

TEST_F(PlayerTest, NothingQueuedEndsWithoutPlaying) {
  auto player = MakePlayer(8000, 1);
  const auto start = std::chrono::steady_clock::now();
  // With nothing queued, the destruction returns at once and playback never starts.
  player.reset();  // no clock needed: nothing sounds
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(PlayState(info_), PlayStateBuffering);
  EXPECT_EQ(recorder_->Count(), 0u);
}

TEST_F(PlayerTest, PositionPointsIntoTheBufferNowSounding) {
  for (const std::int32_t channels : {1, 2}) {
    info_ = {};
    recorder_ = std::make_shared<Recorder>();
    auto player = MakePlayer(8000, channels);
    std::int32_t count = -1;
    EXPECT_EQ(player->GetPosition(count), nullptr) << "buffering";
    EXPECT_EQ(count, 0);

    const auto samples = Ramp(30000, 1, 1);
    for (std::int32_t c = 0; c < channels; ++c) player->PutSamples(c, samples.data(), 30000);
    ASSERT_TRUE(Eventually([&] { return recorder_->Count() == 2; }));

    struct Step {
      std::uint32_t advance_ms;
      std::int32_t frame;   // frame of the sound now sounding
      std::int32_t offset;  // its place in its buffer
    };
    // The buffer starts at 0 ms. At 1000 ms frame 8000 sounds, 8000 frames into the first buffer.
    // At 2048 ms the second buffer starts at frame 16384. 250 ms later, frame 18384 sounds, 2000
    // frames into it.
    for (const Step& step : {Step{0, 0, 0}, Step{1000, 8000, 0 + 8000}, Step{1048, 16384, 0}, Step{250, 18384, 2000}}) {
      clock_.Advance(step.advance_ms);
      std::vector<std::int16_t> copy;
      ASSERT_TRUE(Eventually([&] {
        const std::int16_t* now = player->GetPosition(count);
        return now != nullptr && count > 0 && *now == samples[static_cast<std::size_t>(step.frame)];
      })) << channels << " channels at frame " << step.frame;
      // The count covers the samples left in the sounding buffer over all channels. At 1000 ms
      // with two channels that is (16384 - 8000) * 2 = 16768.
      EXPECT_EQ(count, (kPlayBufferFrames - step.offset) * channels);
      EXPECT_EQ(player->CopyPosition(copy), count);
      ASSERT_EQ(copy.size(), static_cast<std::size_t>(count));
      for (std::int32_t c = 0; c < channels; ++c) EXPECT_EQ(copy[static_cast<std::size_t>(c)], samples[step.frame]);
      // The copy starts with every channel of the sounding frame, and the next frame follows.
      EXPECT_EQ(copy[static_cast<std::size_t>(channels)], samples[static_cast<std::size_t>(step.frame) + 1]);
    }
    SetPlayState(info_, PlayStateStop);
    // After a stop, no position is given.
    EXPECT_EQ(player->GetPosition(count), nullptr);
    DestroyWhileAdvancing(player);
  }
}

// --- failing devices ----------------------------------------------------------------------------

TEST_F(PlayerTest, DeviceThatDoesNotOpenIsReportedAndNothingWaits) {
  testing::internal::CaptureStderr();
  auto player = std::make_unique<TSamplePlayer>(8000, 1, 2, &info_, TProgressCallback<TPlayInfo>{},
                                                [](const platform::AudioFormat&) -> std::unique_ptr<platform::AudioOut> {
                                                  throw platform::AudioOutError(-2, "Cannot open the sound device \"x\": gone");
                                                });
  const std::vector<std::int16_t> samples(100'000, 1);
  // 20 * 100000 samples goes past the busy limit. With no device open, these puts still return,
  // and the destruction does not hang.
  for (int i = 0; i < 20; ++i) player->PutSamples(0, samples.data(), 100'000);  // past the busy limit
  player.reset();
  // The open error is written to stderr once, as one line with the prefix.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sound output error: Cannot open the sound device \"x\": gone\n");
}

// Takes buffers and never finishes one.
class HungDevice final : public platform::AudioOut {
 public:
  HungDevice(const platform::AudioFormat& format, platform::ManualAudioClock& clock) : AudioOut(format), clock_(clock) {}
  void Write(const std::int16_t*, std::int32_t) override {}
  // Returns only once the manual clock has moved timeout ms past the call, and then always reports
  // that no buffer finished.
  bool WaitBufferDone(std::chrono::milliseconds timeout) override {
    const std::uint32_t until = clock_.TickCount() + static_cast<std::uint32_t>(timeout.count());
    // Each pass waits with WaitForChange on the tick just read, then reads the tick again. The
    // wait ends only as the test moves the clock.
    for (std::uint32_t now = clock_.TickCount(); now < until; now = clock_.TickCount()) clock_.WaitForChange(now);
    return false;
  }
  // The position never advances, because no buffer ever finishes.
  std::int64_t Position() override { return 0; }
  std::uint32_t TickCount() override { return clock_.TickCount(); }
  void Close() override {}

 private:
  platform::ManualAudioClock& clock_;
};

TEST_F(PlayerTest, HungDeviceEndsPlaybackWithAnError) {
  testing::internal::CaptureStderr();
  auto player = std::make_unique<TSamplePlayer>(8000, 1, 2, &info_, TProgressCallback<TPlayInfo>{},
                                                [this](const platform::AudioFormat& format) {
                                                  return std::make_unique<HungDevice>(format, clock_);
                                                });
  const auto samples = Ramp(80000);
  player->PutSamples(0, samples.data(), 80000);  // most of it still queued when the device hangs
  // The fine 20 ms step keeps the measured device time close to the moment the player gives up.
  const std::uint32_t took = DestroyWhileAdvancing(player, 20);
  // The owner's 20 ms polls run on the real clock while the test moves the device's on.
  EXPECT_GE(took, 3000u + 2 * 2048);
  // The device time must fall between 7096 and 9096 ms.
  EXPECT_LT(took, 3000u + 2 * 2048 + 2000);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Sound output error: The sound device stopped finishing buffers"),
            std::string::npos);
}

TEST(PlaybackDevice, FallsBackToTheNullDeviceWithAnErrorLine) {
  testing::internal::CaptureStderr();
  // When the factory throws, the error is written as one line and a null device is returned in its
  // place.
  auto device = OpenPlaybackDevice({8000, 1, 2}, [](const platform::AudioFormat&) -> std::unique_ptr<platform::AudioOut> {
    throw platform::AudioOutError(-16, "Cannot open the sound device \"default\": busy");
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sound output error: Cannot open the sound device \"default\": busy\n");
  ASSERT_NE(dynamic_cast<platform::NullAudioOut*>(device.get()), nullptr);
  // The null device keeps the requested format.
  EXPECT_EQ(device->Format().rate, 8000);
}

TEST(PlaybackDevice, ShowWaveErrorWritesOneLine) {
  testing::internal::CaptureStderr();
  // The line is the prefix "Sound output error: " followed by the error's message and a newline.
  ShowWaveError(platform::AudioOutError(-5, "Cannot write sound on the sound device \"default\": I/O error"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Sound output error: Cannot write sound on the sound device \"default\": I/O error\n");
}

}  // namespace
