#pragma once
// TEvent: an event that a hook of the engine announces (a producer waiting on a full play
// queue), and a wait for it. The time-out is only a safety net: the wait ends when the event
// comes.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace soundtest {

// Long enough for the slowest sanitizer build to decode a few minutes of sound first.
inline constexpr std::chrono::seconds kEventTimeout{60};

class TEvent {
 public:
  void Signal() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  // Waits until the event has come at least `times` times in all.
  bool WaitFor(int times = 1, std::chrono::milliseconds limit = kEventTimeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ >= times; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

}  // namespace soundtest
