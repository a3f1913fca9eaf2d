#pragma once
// Timer: window timers, each a handler that runs on the GUI thread every Interval() milliseconds
// while the timer is enabled. The GTK backend runs them from the GLib main loop; the headless
// backend from its manual clock, so tests decide when time passes.
#include <cstdint>
#include <functional>

namespace platform {

class Timer {
 public:
  virtual ~Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  std::uint32_t Interval() const { return interval_; }
  // Changing the interval of a running timer starts its period again; 0 stops the ticks.
  void SetInterval(std::uint32_t milliseconds);
  bool Enabled() const { return enabled_; }
  // Enabling starts a full period from now.
  void SetEnabled(bool enabled);
  // Whether ticks are due: enabled with an interval above 0.
  bool Running() const { return enabled_ && interval_ > 0; }

  std::function<void()> OnTimer;
  // One tick: runs OnTimer.
  void Tick();

 protected:
  Timer() = default;
  // The backend starts or stops its native timer to match Running() and Interval().
  virtual void Rearm() = 0;

 private:
  std::uint32_t interval_ = 1000;
  bool enabled_ = false;
};

}  // namespace platform
