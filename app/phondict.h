#pragma once
// The dictation exercise, in which the learner types the word heard.
// This version answers no page command yet; the operations are virtual so that tests can watch
// the main window's calls.
#include <string>

#include "app/exevents.h"

namespace platform {
class Browser;
}

class TPhonDict {
 public:
  TPhonDict() = default;
  virtual ~TPhonDict() = default;
  TPhonDict(const TPhonDict&) = delete;
  TPhonDict& operator=(const TPhonDict&) = delete;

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
  TRepeatEvent OnRepeat;
};
