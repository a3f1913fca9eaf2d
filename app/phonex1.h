#pragma once
// The typed-answer exercise, in which the learner fills in fields and picks words.
// This version answers no page command yet; the operations are virtual so that tests can watch
// the main window's calls.
#include <string>
#include <string_view>

namespace platform {
class Browser;
}

class TPhonEx1 {
 public:
  TPhonEx1() = default;
  virtual ~TPhonEx1() = default;
  TPhonEx1(const TPhonEx1&) = delete;
  TPhonEx1& operator=(const TPhonEx1&) = delete;

  // The page commands the exercise takes, in the order HandleCommand tests them (each matched
  // as TPhonVar::MatchCommand matches). The main window decides from this list alone, before
  // the page may be read, whether a navigation is the exercise's to carry out.
  static constexpr std::string_view kPageCommands[] = {
      "#_initEx1F=",
      "#_initEx1",
      "#_ins=",
      "#_click1=",
      "#_click=",
      "#_clear=",
      "#_getstatEx1"};

  // True when the URL held one of the exercise's page commands.
  virtual bool HandleCommand(const std::string& URL) {
    (void)URL;
    return false;
  }

  // The main pane, whose page the exercise reads and writes.
  platform::Browser* Browser = nullptr;
};
