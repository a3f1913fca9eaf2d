#pragma once
// NullAudioOut, NullAudioOptions, ManualAudioClock: the null sound device. It plays nothing,
// but takes buffers as a sound card would, one after the other at the format's rate, so that a
// player runs and ends as it does with real sound. It paces itself on the real clock, or on a
// manual clock that a test moves.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/audio/audioout.h"
#include "platform/files/clock.h"

namespace platform {

// Time for null devices in tests: a manual clock that the test moves forward from its own
// thread while playing threads wait on it. While devices use it, move it only through here.
class ManualAudioClock {
 public:
  void Advance(std::uint32_t milliseconds);
  std::uint32_t TickCount() const;
  // Returns once the clock no longer reads `seen`, or after a short real pause, so that a
  // waiter looks at its other conditions again now and then.
  void WaitForChange(std::uint32_t seen) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable advanced_;
  ManualClock clock_;
};

struct NullAudioOptions {
  ManualAudioClock* clock = nullptr;  // none: buffers take their real playing time
  // Sees every buffer just after it is queued, on the writing thread; tests check with it what
  // would have sounded.
  std::function<void(const std::int16_t* samples, std::int32_t frames)> on_write;
};

class NullAudioOut final : public AudioOut {
 public:
  explicit NullAudioOut(const AudioFormat& format, NullAudioOptions options = {});
  ~NullAudioOut() override;

  void Write(const std::int16_t* samples, std::int32_t frames) override;
  bool WaitBufferDone(std::chrono::milliseconds timeout) override;
  std::int64_t Position() override;
  std::uint32_t TickCount() override;
  void Close() override;

 private:
  std::int64_t NowNanoseconds() const;
  // Plays on up to `now`: frames pass at the rate while anything is queued.
  void CatchUp(std::int64_t now);
  std::int64_t NanosecondsToNextDone() const;

  NullAudioOptions options_;
  std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::int64_t> buffer_ends_;  // frame count at which each queued buffer is done
  std::int64_t frames_written_ = 0;
  std::int64_t frames_played_ = 0;
  std::int64_t caught_up_to_ = 0;  // nanoseconds on the device's clock
  std::int64_t carry_ = 0;         // part of a frame already played, in nanosecond-frames
  std::int32_t done_events_ = 0;
  bool closed_ = false;
};

}  // namespace platform
