#pragma once
// Waiting in tests for a condition that another thread brings about. The wait ends as soon as
// the condition holds; the time-out is only a safety net against a hang, long enough never to
// decide a test on a loaded machine. Tests assert no durations.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testwait {

inline constexpr std::chrono::seconds kSafetyNet{60};

// A condition that the code under test does not announce: looked at again and again until it
// holds. False when it never did within `limit`.
template <typename Predicate>
bool WaitFor(Predicate predicate, std::chrono::milliseconds limit = kSafetyNet) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// An event that a hook of the code under test announces, and a waiter for it.
class TEvent {
 public:
  void Signal() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  // Waits until the event has been signalled at least `times` times in all.
  bool WaitFor(int times = 1, std::chrono::milliseconds limit = kSafetyNet) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ >= times; });
  }
  int Count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

}  // namespace testwait
