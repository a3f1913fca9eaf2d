/*
 * Exercises the audio output interface mainly through its null backend, which plays nothing and
 * runs on a clock the test steps by hand. On that clock, Position grows with elapsed device time
 * at the format's rate but stops at the end of the written frames, and WaitBufferDone reports one
 * event for each finished buffer. Because waits count device time and not real time, one helper
 * runs a wait on another thread while the test moves the clock. Further cases cover the real-time
 * rate, the tap that sees each written buffer, Close, refused formats and the ALSA backend.
 */
#include "platform/audio/audioout.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/audio/audioout_null.h"

namespace {

using namespace std::chrono_literals;

// Sample rate, channel count and sample size, in the order the refused-format cases confirm: 8
// frames a millisecond, so 800 frames last 100 ms.
platform::AudioFormat Mono8k() { return {8000, 1, 2}; }

TEST(NullAudioOut, FinishesBuffersInOrderAtTheRateOfTheManualClock) {
  platform::ManualAudioClock clock;
  // The options give the clock to run on and a tap, here none; a device built without options runs
  // in real time.
  platform::NullAudioOut device(Mono8k(), {&clock, nullptr});
  const std::vector<std::int16_t> samples(800, 1);  // 100 ms each
  device.Write(samples.data(), 800);
  device.Write(samples.data(), 800);

  // At 99 ms, 99 × 8 = 792 frames have played and the first 800-frame buffer is one millisecond
  // short of done.
  clock.Advance(99);
  EXPECT_FALSE(device.WaitBufferDone(0ms));
  EXPECT_EQ(device.Position(), 792);
  clock.Advance(1);
  EXPECT_TRUE(device.WaitBufferDone(0ms));
  // A second poll after the event must find nothing, since each buffer yields exactly one event.
  EXPECT_FALSE(device.WaitBufferDone(0ms)) << "one event per buffer";
  EXPECT_EQ(device.Position(), 800);

  // The clock stands at 350 ms: both buffers are done by 200 ms, so Position stops at 1600 and the
  // last 150 ms count for nothing.
  clock.Advance(250);  // the second buffer ends at 200 ms; the device then starves
  EXPECT_TRUE(device.WaitBufferDone(0ms));
  EXPECT_EQ(device.Position(), 1600);

  // Time spent starved is not played: a buffer written now takes its full length from now.
  device.Write(samples.data(), 800);
  // Written at 350 ms, this buffer has played 50 × 8 = 400 frames at 400 ms, giving 1600 + 400.
  clock.Advance(50);
  EXPECT_EQ(device.Position(), 2000);
  clock.Advance(50);
  EXPECT_TRUE(device.WaitBufferDone(0ms));
  EXPECT_EQ(device.Position(), 2400);
  // TickCount is the clock's own total, 99 + 1 + 250 + 50 + 50, starved time included.
  EXPECT_EQ(device.TickCount(), 450u);
}

TEST(NullAudioOut, FractionalFramesAddUpAcrossSteps) {
  platform::ManualAudioClock clock;
  // Stereo 44.1 kHz: 44.1 frames a millisecond, and a frame holds two samples, hence the doubled
  // buffer.
  platform::NullAudioOut device({44100, 2, 2}, {&clock, nullptr});
  const std::vector<std::int16_t> samples(2 * 44100, 0);
  device.Write(samples.data(), 44100);
  for (int step = 0; step < 999; ++step) clock.Advance(1);
  // 999 × 44.1 = 44055.9, floored once; flooring each 1 ms step would give 44 × 999 = 43956.
  EXPECT_EQ(device.Position(), 44055);  // 44.1 frames a millisecond, rounded down once
  EXPECT_FALSE(device.WaitBufferDone(0ms));
  clock.Advance(1);
  EXPECT_TRUE(device.WaitBufferDone(0ms));
  EXPECT_EQ(device.Position(), 44100);
}

// Runs a wait on another thread while the test moves the clock in steps; returns its result
// and the device time it took (give or take one step).
std::pair<bool, std::uint32_t> WaitWhileAdvancing(platform::ManualAudioClock& clock, platform::AudioOut& device,
                                                  std::chrono::milliseconds timeout) {
  // The thread measures its wait with the manual clock, so the result is device time and ignores
  // how long the main thread's stepping took in real time.
  auto waiter = std::async(std::launch::async, [&] {
    const std::uint32_t start = clock.TickCount();
    const bool done = device.WaitBufferDone(timeout);
    return std::make_pair(done, clock.TickCount() - start);
  });
  // A real pause does not end a wait on the manual clock.
  EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
  while (waiter.wait_for(2ms) != std::future_status::ready) clock.Advance(50);
  // The loop ends only once the wait returns, so each 50 ms step can overshoot, which is why the
  // callers allow up to 200 ms extra.
  return waiter.get();
}

TEST(NullAudioOut, WaitEndsOnTimeOutOrEventInDeviceTime) {
  platform::ManualAudioClock clock;
  platform::NullAudioOut device(Mono8k(), {&clock, nullptr});

  // With nothing queued no event can come, so the wait ends only when 3000 device milliseconds
  // have passed.
  const auto [timed_out_done, timed_out_after] = WaitWhileAdvancing(clock, device, 3000ms);
  EXPECT_FALSE(timed_out_done);
  EXPECT_GE(timed_out_after, 3000u);
  EXPECT_LE(timed_out_after, 3200u);

  // 8000 frames at 8 frames a millisecond finish after 1000 ms, well before the 3000 ms limit.
  const std::vector<std::int16_t> samples(8000, 0);  // one second
  device.Write(samples.data(), 8000);
  const auto [finished_done, finished_after] = WaitWhileAdvancing(clock, device, 3000ms);
  EXPECT_TRUE(finished_done);
  EXPECT_GE(finished_after, 1000u);
  EXPECT_LE(finished_after, 1200u);
}

TEST(NullAudioOut, RealRateTakesThePlayingTime) {
  // No clock is given, so the 400 frames take about 50 real milliseconds.
  platform::NullAudioOut device(Mono8k());
  const std::vector<std::int16_t> samples(400, 0);  // 50 ms
  const auto start = std::chrono::steady_clock::now();
  device.Write(samples.data(), 400);
  // A zero wait returns at once: no time has passed for the buffer to finish.
  EXPECT_FALSE(device.WaitBufferDone(0ms));
  EXPECT_TRUE(device.WaitBufferDone(2000ms));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 49ms);
  EXPECT_LT(took, 1000ms);
  EXPECT_EQ(device.Position(), 400);
}

TEST(NullAudioOut, TapSeesEachBufferAndCloseDropsTheQueue) {
  platform::ManualAudioClock clock;
  std::vector<std::vector<std::int16_t>> seen;
  // The tap gets the sample pointer and a frame count; two channels make 2 × frames samples to
  // copy.
  platform::NullAudioOut device({8000, 2, 2}, {&clock, [&](const std::int16_t* samples, std::int32_t frames) {
                                                 seen.emplace_back(samples, samples + 2 * frames);
                                               }});
  std::vector<std::int16_t> samples(8);
  std::iota(samples.begin(), samples.end(), 1);
  device.Write(samples.data(), 4);
  // The tap has already run by the time Write returns.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], samples);

  // Close drops the queued buffer, so no event comes even after 1000 ms that would have finished
  // it.
  device.Close();
  clock.Advance(1000);
  EXPECT_FALSE(device.WaitBufferDone(0ms)) << "a closed device holds no buffer";
  EXPECT_THROW(device.Write(samples.data(), 4), platform::AudioOutError);
}

TEST(AudioOut, RefusesFormatsItCannotPlay) {
  struct Case {
    platform::AudioFormat format;
    const char* names;
  };
  // Each format has one bad field; the error text must name it and the code must be negative.
  for (const Case& c :
       {Case{{8000, 1, 1}, "sample size"}, Case{{8000, 0, 2}, "channel count"}, Case{{0, 1, 2}, "sample rate"}}) {
    try {
      platform::NullAudioOut device(c.format);
      ADD_FAILURE() << c.names;
    } catch (const platform::AudioOutError& error) {
      EXPECT_NE(std::string(error.what()).find(c.names), std::string::npos) << error.what();
      EXPECT_LT(error.Code(), 0);
    }
  }
}

TEST(AlsaAudioOut, UnknownDeviceIsAnErrorThatNamesIt) {
  try {
    // The second argument is the ALSA device name; an unknown one throws with the name and the
    // failing step in the text.
    platform::OpenSoundDevice(Mono8k(), "rusqor_no_such_device");
    FAIL() << "opened a device that does not exist";
  } catch (const platform::AudioOutError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("rusqor_no_such_device"), std::string::npos) << text;
    EXPECT_NE(text.find("Cannot open"), std::string::npos) << text;
    EXPECT_LT(error.Code(), 0);
  }
}

// ALSA's own null device plays nothing and needs no card, so the ALSA backend can be run here.
TEST(AlsaAudioOut, PlaysBuffersToTheEndOnAlsasNullDevice) {
  std::unique_ptr<platform::AudioOut> device;
  try {
    device = platform::OpenSoundDevice({8000, 2, 2}, "null");
  } catch (const platform::AudioOutError& error) {
    // Where ALSA cannot open even its null device, the test is skipped rather than failed.
    GTEST_SKIP() << error.what();
  }
  std::vector<std::int16_t> first(2 * 3000, 7);
  std::vector<std::int16_t> second(2 * 5000, -7);
  device->Write(first.data(), 3000);
  device->Write(second.data(), 5000);
  // One event each for the 3000-frame and the 5000-frame buffer, in turn.
  EXPECT_TRUE(device->WaitBufferDone(5000ms));
  EXPECT_TRUE(device->WaitBufferDone(5000ms));
  EXPECT_EQ(device->Position(), 8000);
  // Both buffers are reported, so a third wait finds nothing and ends at its limit.
  EXPECT_FALSE(device->WaitBufferDone(20ms));
  device->Close();
  // Writing after Close throws, as on the null device.
  EXPECT_THROW(device->Write(first.data(), 3000), platform::AudioOutError);
}

}  // namespace
