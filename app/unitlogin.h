#pragma once
// The login form. This version logs nobody in: its modal show returns at once as though the
// learner went on without a name, so the course runs with the common temp folder.
#include <string>

#include "platform/gui/messagebox.h"

class TFormLogIn {
 public:
  TFormLogIn() = default;
  virtual ~TFormLogIn() = default;
  TFormLogIn(const TFormLogIn&) = delete;
  TFormLogIn& operator=(const TFormLogIn&) = delete;

  // Sets the captions and reads the users from the user file.
  virtual void LoadUsers(const std::string& FileName) { (void)FileName; }
  // Shows the form modally; platform::mrCancel (2) when the learner left through Exit.
  virtual int ShowModal() { return platform::mrOk; }
};

// The one login form; null before start-up creates it and after it is gone.
extern TFormLogIn* FormLogIn;
