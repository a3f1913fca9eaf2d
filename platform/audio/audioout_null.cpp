// NullAudioOut and ManualAudioClock: the null device paced on the real clock or on a test's manual
// one.
#include "platform/audio/audioout_null.h"

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
// Time is played on in steps of at most an hour, so that steps times rate stays in 64 bits.
constexpr std::int64_t kLongestStep = 3600 * kNanosecondsPerSecond;

}  // namespace

// Moves the clock under the lock and wakes the waiters after releasing it, so that each woken
// WaitForChange can take the lock at once.
void ManualAudioClock::Advance(std::uint32_t milliseconds) {
  {
    std::lock_guard lock(mutex_);
    clock_.Advance(milliseconds);
  }
  advanced_.notify_all();
}

std::uint32_t ManualAudioClock::TickCount() const {
  std::lock_guard lock(mutex_);
  return clock_.TickCount();
}

void ManualAudioClock::WaitForChange(std::uint32_t seen) const {
  std::unique_lock lock(mutex_);
  // The 20 ms real bound makes a waiter come back even when the test never moves the clock.
  advanced_.wait_for(lock, std::chrono::milliseconds(20), [&] { return clock_.TickCount() != seen; });
}

NullAudioOut::NullAudioOut(const AudioFormat& format, NullAudioOptions options)
    : AudioOut(format), options_(std::move(options)) {
  CheckFormat(format);
  // Starting at the current reading means time before the open, on either clock, is never played.
  caught_up_to_ = NowNanoseconds();
}

NullAudioOut::~NullAudioOut() { Close(); }

std::int64_t NullAudioOut::NowNanoseconds() const {
  // A manual clock only has milliseconds, so its reading is scaled to nanoseconds; otherwise time
  // runs from opened_.
  if (options_.clock != nullptr)
    return static_cast<std::int64_t>(options_.clock->TickCount()) * kNanosecondsPerMillisecond;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - opened_).count();
}

void NullAudioOut::CatchUp(std::int64_t now) {
  const std::int64_t rate = Format().rate;
  while (caught_up_to_ < now) {
    const std::int64_t step = std::min(now - caught_up_to_, kLongestStep);
    caught_up_to_ += step;
    // A device with nothing queued lets time pass without moving its position, so a later buffer
    // starts playing only from its Write.
    if (frames_played_ >= frames_written_) {
      carry_ = 0;  // starved: the device waits for the next buffer, its position stands still
      continue;
    }
    // At 44100 Hz a 1 ms step gives 44,100,000,000 nanosecond-frames: 44 frames played, and
    // 100,000,000 (a tenth of a frame) carried into the next step.
    const std::int64_t total = step * rate + carry_;
    frames_played_ += total / kNanosecondsPerSecond;
    carry_ = total % kNanosecondsPerSecond;
    // Play stops exactly at the end of what was queued, and the partial frame is dropped with it.
    if (frames_played_ >= frames_written_) {
      frames_played_ = frames_written_;
      carry_ = 0;
    }
  }
  // The ends rise with frames_written_, so only the front needs checking, and every buffer reached
  // gives one event.
  while (!buffer_ends_.empty() && buffer_ends_.front() <= frames_played_) {
    buffer_ends_.pop_front();
    ++done_events_;
  }
}

// Rounding up means a wake at this time has reached the buffer's end: with one frame left, no
// carry and 44100 Hz, it gives 22676 ns.
std::int64_t NullAudioOut::NanosecondsToNextDone() const {
  if (buffer_ends_.empty()) return kLongestStep;
  const std::int64_t rate = Format().rate;
  const std::int64_t needed = (buffer_ends_.front() - frames_played_) * kNanosecondsPerSecond - carry_;
  return std::max<std::int64_t>(1, (needed + rate - 1) / rate);
}

void NullAudioOut::Write(const std::int16_t* samples, std::int32_t frames) {
  if (samples == nullptr || frames < 1) throw AudioOutError(-EINVAL, "Empty buffer written to the sound device");
  {
    std::lock_guard lock(mutex_);
    if (closed_) throw AudioOutError(-EBADF, "The sound device is closed");
    // Catching up first keeps the starved time before this Write from being credited to the new
    // buffer.
    CatchUp(NowNanoseconds());
    frames_written_ += frames;
    buffer_ends_.push_back(frames_written_);
  }
  changed_.notify_all();
  // Called outside the lock, so the callback may use the device.
  if (options_.on_write) options_.on_write(samples, frames);
}

bool NullAudioOut::WaitBufferDone(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const std::int64_t deadline =
      NowNanoseconds() + std::max<std::int64_t>(0, timeout.count()) * kNanosecondsPerMillisecond;
  for (;;) {
    // The manual clock is read once per round, so that a step taken while this round looks at
    // the queue wakes the wait below at once.
    const std::uint32_t tick = options_.clock != nullptr ? options_.clock->TickCount() : 0;
    const std::int64_t now =
        options_.clock != nullptr ? static_cast<std::int64_t>(tick) * kNanosecondsPerMillisecond : NowNanoseconds();
    CatchUp(now);
    if (done_events_ > 0) {
      --done_events_;
      return true;
    }
    if (closed_ || now >= deadline) return false;
    if (options_.clock != nullptr) {
      lock.unlock();
      options_.clock->WaitForChange(tick);
      lock.lock();
    } else {
      const std::int64_t wake = std::min(deadline, now + NanosecondsToNextDone());
      // A Write or Close notifies changed_, so the wait is looked at again before its time.
      changed_.wait_until(lock, opened_ + std::chrono::nanoseconds(wake));
    }
  }
}

std::int64_t NullAudioOut::Position() {
  std::lock_guard lock(mutex_);
  CatchUp(NowNanoseconds());
  return frames_played_;
}

std::uint32_t NullAudioOut::TickCount() {
  return static_cast<std::uint32_t>(NowNanoseconds() / kNanosecondsPerMillisecond);
}

void NullAudioOut::Close() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    CatchUp(NowNanoseconds());
    closed_ = true;
    buffer_ends_.clear();
    // Dropped buffers count as never written, so the position stands still from here on.
    frames_written_ = frames_played_;
    done_events_ = 0;
  }
  changed_.notify_all();
}

}  // namespace platform
