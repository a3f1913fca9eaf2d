#pragma once
// The word-listening exercise, in which the learner picks the word heard among several.
// This version answers no page command yet; the operations are virtual so that tests can watch
// the main window's calls.
#include <string>
#include <string_view>

#include "app/exevents.h"

namespace platform {
class Browser;
}

class TPhonAudi {
 public:
  TPhonAudi() = default;
  virtual ~TPhonAudi() = default;
  TPhonAudi(const TPhonAudi&) = delete;
  TPhonAudi& operator=(const TPhonAudi&) = delete;

  // The page commands the exercise takes, in the order HandleCommand tests them (each matched
  // as TPhonVar::MatchCommand matches). The main window decides from this list alone, before
  // the page may be read, whether a navigation is the exercise's to carry out.
  static constexpr std::string_view kPageCommands[] = {
      "#_initAudi",
      "#_playaudi",
      "#_nextlist",
      "#_nextaudi",
      "#_idaudi=",
      "#_auditransl",
      "#_auditext",
      "#_getstatPhAudi"};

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
  TGetSoundEvent OnGetSound;
};
