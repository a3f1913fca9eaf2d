/*
 * Tests timers made by HeadlessGui, whose clock starts at 0 and moves only through AdvanceTime,
 * which fires due handlers in time order. Make creates a timer with an interval and a handler that
 * records the timer's name and the clock at the moment it runs. Timers start disabled. Enabling a
 * timer, or changing its interval, restarts its period from the current time.
 */
#include "platform/gui/timers.h"

#include <gtest/gtest.h>

#include "platform/headless/headlessgui.h"

namespace {

struct TimerFixture : ::testing::Test {
  platform::HeadlessGui gui;
  std::vector<std::pair<std::string, std::uint32_t>> ticks;
  std::unique_ptr<platform::Timer> Make(const std::string& name, std::uint32_t interval) {
    auto timer = gui.CreateTimer();
    timer->SetInterval(interval);
    // The handler reads the clock while running, so each entry shows the tick's due time rather
    // than the end of the AdvanceTime call.
    timer->OnTimer = [this, name] { ticks.emplace_back(name, gui.GetClock().TickCount()); };
    return timer;
  }
};

TEST_F(TimerFixture, EnabledTimersTickInTimeOrderOnTheManualClock) {
  auto fast = Make("fast", 100);
  auto slow = Make("slow", 250);
  EXPECT_FALSE(fast->Enabled());
  // Disabled timers do not tick, but the clock still moves from 0 to 1000.
  gui.AdvanceTime(1000);
  EXPECT_TRUE(ticks.empty());

  fast->SetEnabled(true);
  slow->SetEnabled(true);
  // From 1000, "fast" is due every 100 up to 1500 and "slow" at 1250 and 1500. At 1500 "fast" runs
  // first because it was made first.
  gui.AdvanceTime(500);
  // Handlers see the clock at their own due time; due at the same moment, the timer made first
  // runs first.
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"fast", 1100}, {"fast", 1200}, {"slow", 1250}, {"fast", 1300}, {"fast", 1400}, {"fast", 1500}, {"slow", 1500}};
  EXPECT_EQ(ticks, expected);
  EXPECT_EQ(gui.GetClock().TickCount(), 1500u);
}

TEST_F(TimerFixture, ChangesRestartThePeriod) {
  auto timer = Make("solve", 1000);
  timer->SetEnabled(true);
  // The clock is at 600, and disabling then re-enabling restarts the period, so the next tick is
  // due at 1600, not 1000.
  gui.AdvanceTime(600);
  timer->SetEnabled(false);
  timer->SetEnabled(true);  // a full second from now
  gui.AdvanceTime(900);
  EXPECT_TRUE(ticks.empty());
  gui.AdvanceTime(100);
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].second, 1600u);
  // The new interval counts from 1600, so the next tick comes at 1900.
  timer->SetInterval(300);
  gui.AdvanceTime(300);
  EXPECT_EQ(ticks.back().second, 1900u);
  timer->SetInterval(0);  // no ticks, though enabled
  gui.AdvanceTime(5000);
  // The count stays at the two ticks from before the interval became 0.
  EXPECT_EQ(ticks.size(), 2u);
}

TEST_F(TimerFixture, HandlersMayStopOrDestroyTimers) {
  auto countdown = Make("countdown", 100);
  int left = 3;
  countdown->OnTimer = [&] {
    // Ticks at 100, 200 and 300 bring left to 0, and the handler then disables its own timer. No
    // further ticks follow up to 1000.
    if (--left == 0) countdown->SetEnabled(false);
  };
  auto record = Make("record", 50);
  // At its first tick, at 50, the handler destroys the very timer that is running it, and
  // AdvanceTime must carry on without it.
  record->OnTimer = [&] { record.reset(); };
  countdown->SetEnabled(true);
  record->SetEnabled(true);
  gui.AdvanceTime(1000);
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(countdown->Enabled());
  EXPECT_EQ(record, nullptr);
}

TEST_F(TimerFixture, ErrorsInTickHandlersGoToTheExceptionHandler) {
  std::vector<std::string> errors;
  gui.SetExceptionHandler([&](const std::exception& error) { errors.push_back(error.what()); });
  auto timer = Make("bad", 100);
  timer->OnTimer = [] { throw std::runtime_error("tick failed"); };
  timer->SetEnabled(true);
  gui.AdvanceTime(200);
  // Ticks at 100 and 200 each throw. Both errors reach the handler, and the timer keeps running
  // after the first.
  EXPECT_EQ(errors.size(), 2u);
}

}  // namespace
