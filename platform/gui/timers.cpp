// Timer: the interval and the enabling, which re-arm the backend's timer.
#include "platform/gui/timers.h"

namespace platform {

void Timer::SetInterval(std::uint32_t milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Rearm();
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Rearm();
}

void Timer::Tick() {
  if (OnTimer) OnTimer();
}

}  // namespace platform
