#pragma once
// MessageBoxes, ScriptedMessageBoxes, MessageButtons, MessageIcon, ModalResult: message and
// input boxes. The program shows them through whichever backend is installed: GTK dialogs for
// users, a scripted recorder in tests. Texts are 8-bit Windows-1251 strings.
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MessageIcon { None, Information, Warning, Error, Question };

// Modal results, numbered as the platform numbers them (2 is Cancel, which the login relies on).
enum ModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the text modally and returns the button pressed.
  virtual int Show(const std::string& text, const std::string& caption, MessageButtons buttons, MessageIcon icon) = 0;
  // Asks for one line of text; false when cancelled. Password input hides what is typed.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool password) = 0;
};

// The backend in use; the scripted one until the program installs another.
MessageBoxes& Dialogs();
void SetDialogs(std::shared_ptr<MessageBoxes> dialogs);

// Records every box and answers from a script; with an empty script a box answers its first
// button (Ok, Yes, Retry, Abort) and an input box is cancelled.
class ScriptedMessageBoxes final : public MessageBoxes {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    MessageButtons buttons;
    MessageIcon icon;
  };
  struct InputAnswer {
    bool accept;
    std::string value;
  };

  int Show(const std::string& text, const std::string& caption, MessageButtons buttons, MessageIcon icon) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool password) override;

  std::vector<Shown> shown;
  std::vector<std::string> prompts;
  std::deque<int> answers;
  std::deque<InputAnswer> input_answers;
};

}  // namespace platform
