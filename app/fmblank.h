#pragma once
// The popup window: a stay-on-top window with one browser pane that shows mark, statistics and
// about pages. This version has the hidden window and the operations the main window calls,
// which do nothing yet; they are virtual so that tests can watch the calls.
#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/form.h"

class TFormBlank {
 public:
  // Builds the hidden window.
  TFormBlank();
  virtual ~TFormBlank();
  TFormBlank(const TFormBlank&) = delete;
  TFormBlank& operator=(const TFormBlank&) = delete;

  platform::Form& Window() { return *form_; }

  virtual void Navigate(const std::string& Path) { (void)Path; }
  // Runs a script function of the popup page; errors are dropped.
  virtual void CallScript(std::u16string_view Template, std::u16string_view Arg) { (void)Template, (void)Arg; }
  virtual void PlaySound(const std::string& FileName) { (void)FileName; }
  virtual void LoadAboutText(std::u16string& Text) { Text.clear(); }

 private:
  std::unique_ptr<platform::Form> form_;
};

// The one popup window; null before start-up creates it and after it is gone.
extern TFormBlank* FormBlank;
