#pragma once
// The audio-choice exercise, in which the learner answers questions about the sounds played.
// This version answers no page command yet; the operations are virtual so that tests can watch
// the main window's calls.
#include <string>

#include "app/exevents.h"

namespace platform {
class Browser;
}

class TPhonAudi_1 {
 public:
  TPhonAudi_1() = default;
  virtual ~TPhonAudi_1() = default;
  TPhonAudi_1(const TPhonAudi_1&) = delete;
  TPhonAudi_1& operator=(const TPhonAudi_1&) = delete;

  // True when the URL held one of the exercise's page commands.
  virtual bool HandleCommand(const std::string& URL) {
    (void)URL;
    return false;
  }
  // One tick of the main window's 100 ms timer.
  virtual void TimerTick() {}

  // The main pane, whose page the exercise reads and writes.
  platform::Browser* Browser = nullptr;
  TPlayEvent OnPlay;
};
