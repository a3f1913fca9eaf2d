// ScriptedMessageBoxes, Dialogs, SetDialogs: the installed message boxes and the scripted ones of
// the tests.
#include "platform/gui/messagebox.h"

namespace platform {
namespace {

std::shared_ptr<MessageBoxes>& Installed() {
  // Starts as the scripted recorder and stays so until SetDialogs replaces it.
  static std::shared_ptr<MessageBoxes> dialogs = std::make_shared<ScriptedMessageBoxes>();
  return dialogs;
}

// OkCancel and Ok both fall to the default and yield mrOk.
int FirstButton(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel: return mrYes;
    case MessageButtons::RetryCancel: return mrRetry;
    case MessageButtons::AbortRetryIgnore: return mrAbort;
    default: return mrOk;
  }
}

}  // namespace

MessageBoxes& Dialogs() { return *Installed(); }
void SetDialogs(std::shared_ptr<MessageBoxes> dialogs) { Installed() = std::move(dialogs); }

int ScriptedMessageBoxes::Show(const std::string& text, const std::string& caption, MessageButtons buttons,
                               MessageIcon icon) {
  // Each box is recorded before it is answered, so a test sees even the unscripted ones.
  shown.push_back({text, caption, buttons, icon});
  if (answers.empty()) return FirstButton(buttons);
  // A scripted answer is returned as it stands, whether or not the box offers that button.
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

bool ScriptedMessageBoxes::InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                                      bool password) {
  (void)caption;
  (void)password;
  // Only the prompt is recorded; the caption and the password flag are ignored.
  prompts.push_back(prompt);
  if (input_answers.empty()) return false;
  const InputAnswer answer = input_answers.front();
  input_answers.pop_front();
  // On a refusal or an empty script, value keeps what the caller passed in.
  if (answer.accept) value = answer.value;
  return answer.accept;
}

}  // namespace platform
