// TForm1: how the main window answers its pages, with script calls into the three panes, the
// model sound played from a sound link with the restart of the page's animated picture,
// auto-play paced by Timer1, and the solving-time countdown of exercise pages paced by
// SolveTimer.
#include <string>

#include "app/exercises/exercise.h"
#include "app/main_window/main_window.h"
#include "app/options/messages.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "platform/files/textcodec.h"
#include "platform/gui/messagebox.h"

namespace {

platform::Browser* PaneBrowser(const TForm1& form, std::int32_t pane) {
  switch (pane) {
    case kTextPane: return form.WebBrowser1;
    case kMenuPane: return form.WebBrowser2;
    case kTopPane: return form.WebBrowser3;
    default: return nullptr;
  }
}

// A script call never disturbs the program: no page, no such function or a failing script
// leaves everything as it was.
void RunPageScript(platform::Browser* browser, const std::u16string& code) {
  if (browser == nullptr) return;
  try {
    const auto page = browser->Document();
    if (!page) return;
    page->RunScript(code, platform::Cp1251ToUtf16(PhonVar.ScriptLang));
  } catch (const std::exception&) {}
}

}  // namespace

void TForm1::CallScript(std::int32_t Pane, const std::string& Template, const std::string& Arg) {
  platform::Browser* browser = PaneBrowser(*this, Pane);
  if (browser == nullptr) return;
  RunPageScript(browser, TPhonVar::InsertScriptArg(platform::Cp1251ToUtf16(Template), platform::Cp1251ToUtf16(Arg)));
}

void TForm1::PlayModel(const std::string& Name, std::int32_t Id) {
  // The animation starts with the sound: after it, since reading the page would delay the sound.
  if (View) {
    View->SetBrowser(WebBrowser1);
    View->LoadSound(Name, Id);
    AutoCountdown = View->ModelDuration / 100 + 2;
  }
  RestartAnimation();
}

// Writing a picture's own address back to it starts its animation from the first frame. Image
// buttons and plain pictures both carry one; an element of any other kind is left alone.
void TForm1::RestartAnimation() {
  if (WebBrowser1 == nullptr) return;
  const auto page = WebBrowser1->Document();
  if (!page) return;
  const auto element = page->ElementById(platform::Cp1251ToUtf16(PhonVar.AnimSndId));
  if (!element) return;
  if (const auto src = element->Src()) element->SetSrc(*src);
}

void TForm1::StartAuto() {
  AutoPlayOn = true;
  RunAutoClick();
}

void TForm1::StopAuto() {
  if (!AutoPlayOn) return;
  CallScript(kTextPane, PhonVar.StopAutoPlay, "");
  AutoPlayOn = false;
}

void TForm1::RunAutoClick() {
  if (AutoPlayOn) CallScript(kTextPane, PhonVar.AutoClickScript, "");
}

void TForm1::RunAutoNext() {
  if (AutoPlayOn) CallScript(kTextPane, PhonVar.AutoNextScript, "");
}

// The countdown stays at 0 once it gets there, so the page is asked for the next item at every
// tick until a new model sound sets the countdown again.
void TForm1::Timer1Timer() {
  if (AutoPlayOn) {
    if (AutoCountdown != 0) {
      --AutoCountdown;
    } else {
      RunAutoNext();
      RunAutoClick();
    }
  }
  for (const auto& exercise : Exercises) exercise->TimerTick();
}

// The page shows S at once, S again after one second, then S-1 down to 0, and is locked one
// second after it showed 0.
void TForm1::SolveTimerTimer() {
  SetTimerText(SolveSecondsLeft);
  if (SolveSecondsLeft == 0) {
    SolveTimer->SetEnabled(false);
    // The box runs the message loop: other commands may come while it is open.
    platform::Dialogs().Show(PhonVar.EndOfTime, ApplicationTitle(), platform::MessageButtons::Ok,
                             platform::MessageIcon::None);
    CallScript(kTextPane, "LockPage()", "");
    return;
  }
  --SolveSecondsLeft;
}

void TForm1::SetTimerText(std::int32_t Seconds) { CallScript(kTextPane, "SetTimerText()", std::to_string(Seconds)); }

void TForm1::SetNavigator(const std::string& Value) { CallScript(kMenuPane, PhonVar.SetNavigator, Value); }

void TForm1::SetMainMenu(const std::string& Value) { CallScript(kTopPane, PhonVar.SetMainMenu, Value); }

void TForm1::DoFindWord(const std::u16string& Word) {
  RunPageScript(WebBrowser1, TPhonVar::InsertScriptArg(platform::Cp1251ToUtf16(PhonVar.DoFindWord), Word));
}

void TForm1::SetLang(std::int32_t Pane) {
  if (!PhonVar.CurLang.empty()) CallScript(Pane, PhonVar.SetLang, PhonVar.CurLang);
}
