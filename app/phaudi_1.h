#pragma once
// The audio-choice exercise, in which the learner answers questions about the sounds played.
// This version answers no page command yet; the operations are virtual so that tests can watch
// the main window's calls.
#include <string>
#include <string_view>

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

  // The page commands the exercise takes, in the order HandleCommand tests them (each matched
  // as TPhonVar::MatchCommand matches). The main window decides from this list alone, before
  // the page may be read, whether a navigation is the exercise's to carry out.
  static constexpr std::string_view kPageCommands[] = {
      "#_initAEx1F=",
      "#_initAEx1",
      "#_playAEx1=",
      "#_clickAEx1=",
      "#_clickBEx1=",
      "#_clickCEx1=",
      "#_clickDEx1=",
      "#_testtbl=",
      "#_clearAEx1=",
      "#_getstatAudiEx1"};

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
