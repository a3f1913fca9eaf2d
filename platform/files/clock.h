#pragma once
// Clock, SystemClock, ManualClock: tick count and time of day behind one interface, so that
// timers, countdowns and time-stamped file names can be driven by a manual clock in tests.
#include <chrono>
#include <cstdint>
#include <memory>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start (the platform's tick count).
  virtual std::uint32_t TickCount() const = 0;
  // Wall-clock time of day.
  virtual std::chrono::system_clock::time_point Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::uint32_t TickCount() const override;
  std::chrono::system_clock::time_point Now() const override;
};

// Time moves only when a test advances it.
class ManualClock final : public Clock {
 public:
  std::uint32_t TickCount() const override { return ticks_; }
  std::chrono::system_clock::time_point Now() const override { return now_; }
  void Advance(std::uint32_t milliseconds) {
    ticks_ += milliseconds;
    now_ += std::chrono::milliseconds(milliseconds);
  }
  void SetNow(std::chrono::system_clock::time_point now) { now_ = now; }

 private:
  std::uint32_t ticks_ = 0;
  std::chrono::system_clock::time_point now_{};
};

}  // namespace platform
