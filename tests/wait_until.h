#pragma once
// WaitUntil: waiting in a test for a condition that another thread, another process or a main
// loop brings about. The time-out is only a safety net for a fault that would otherwise hang
// the test: keep it generous, and assert on the condition, never on how long it took.
#include <chrono>
#include <thread>

namespace testutil {

inline constexpr std::chrono::milliseconds kWaitTimeout = std::chrono::seconds(10);

// Checks `condition` until it holds, running `between` after each check that failed (a main
// loop's iteration, a manual clock's step); false when it still did not hold after `timeout`.
template <typename Condition, typename Between>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout, Between between) {
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    between();
  }
  return true;
}

// The same, with a short pause between the checks.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = kWaitTimeout) {
  return WaitUntil(condition, timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

}  // namespace testutil
