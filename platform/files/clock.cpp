// SystemClock: the tick count and time of day of the running system.
#include "platform/files/clock.h"

namespace platform {

std::uint32_t SystemClock::TickCount() const {
  const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
  // The tick count wraps at 2^32 ms like the platform's own.
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count());
}

std::chrono::system_clock::time_point SystemClock::Now() const { return std::chrono::system_clock::now(); }

}  // namespace platform
