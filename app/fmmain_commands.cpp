// The page commands that the demo course needs to show its panes, until the full command table
// with auto-play and the solving-time countdown replaces this file: the three before-navigate
// handlers, the main pane's chain, "#_text=", "#_menu=", "#_top=", "#_replaymodel", "#_close"
// and script calls.
#include <string>

#include "app/cns.h"
#include "app/fmmain.h"
#include "app/phaudi_1.h"
#include "app/phonaudi.h"
#include "app/phondict.h"
#include "app/phonex1.h"
#include "app/phonvar.h"
#include "app/phonview.h"
#include "app/strutils.h"
#include "platform/textcodec.h"

namespace {

// Every pane's URL becomes UTF-8 here, except the main pane's in a course whose sound base is not
// UTF-8.
std::string Utf8Url(const std::u16string& url) { return platform::Utf16ToUtf8(url); }

// The command's argument: from lies just past the command text and never past the end, and the
// rest is trimmed, so "a#_text= Intro " gives "Intro".
std::string TrimmedRest(const std::string& url, std::size_t from) { return Trim(url.substr(from)); }

}  // namespace

// Cancels the main pane's navigation whenever HandleNavigate takes the URL, so a command link
// never leaves the current page.
void TForm1::WebBrowser1BeforeNavigate2(platform::NavigateEvent& Event) {
  const std::string url = PhonVar.BaseFileUtf8 ? Utf8Url(Event.url) : platform::Utf16ToCp1251(Event.url);
  Event.cancel = HandleNavigate(url);
}

// The left and top panes skip sound links and the exercise handlers, and go straight to the
// command chain in UTF-8.
void TForm1::WebBrowser2BeforeNavigate2(platform::NavigateEvent& Event) {
  Event.cancel = ExecCommand(kMenuPane, Utf8Url(Event.url));
}

void TForm1::WebBrowser3BeforeNavigate2(platform::NavigateEvent& Event) {
  Event.cancel = ExecCommand(kTopPane, Utf8Url(Event.url));
}

// A sound link is tried first, then each exercise handler that exists, and the first one to accept
// wins; anything left goes to the command chain as the main pane's, and true means taken.
bool TForm1::HandleNavigate(const std::string& URL) {
  std::string name;
  std::int32_t id = 0;
  // A model sound link clears the pending mark and the learner's last recording before the model
  // plays.
  if (TPhonVar::ParseSoundLink(URL, name, id)) {
    PhonVar.MarkPending = false;
    if (View) View->ClearUserSound();
    PlayModel(name, id);
    return true;
  }
  if (PhonDict && PhonDict->HandleCommand(URL)) return true;
  if (PhonAudi && PhonAudi->HandleCommand(URL)) return true;
  if (PhonEx1 && PhonEx1->HandleCommand(URL)) return true;
  if (PhonAudi_1 && PhonAudi_1->HandleCommand(URL)) return true;
  return ExecCommand(kTextPane, URL);
}

// Each command is found anywhere in the URL and the first test to hit wins, so a URL with both
// "#_close" and "#_text=" only closes; false lets the navigation go on.
bool TForm1::ExecCommand(std::int32_t Pane, const std::string& URL) {
  (void)Pane;
  if (URL.find("#_close") != std::string::npos) {
    Window().Close();
    return true;
  }
  if (const auto at = URL.find("#_replaymodel"); at != std::string::npos) {
    if (FormConsole != nullptr) FormConsole->AddLine("Test: com_replaymodel", kConsoleWhite);
    ReplayModel();
    return true;
  }
  if (const auto at = URL.find("#_text="); at != std::string::npos) {
    const std::int32_t item = FindStructItem(TrimmedRest(URL, at + 7));
    LastTextItem = item;
    // With TextIndex reset, SetText loads the item even when it is the current one, since SetText
    // returns early on an equal index.
    TextIndex = -1;
    SetText(item);
    if (View) View->ModelPicture = false;
    return true;
  }
  if (const auto at = URL.find("#_menu="); at != std::string::npos) {
    MenuIndex = -1;
    SetMenu(FindStructItem(TrimmedRest(URL, at + 7)));
    return true;
  }
  if (const auto at = URL.find("#_top="); at != std::string::npos) {
    TopIndex = -1;
    // 6 is the length of "#_top=", as 7 is of "#_text=" and "#_menu=".
    SetTop(FindStructItem(TrimmedRest(URL, at + 6)));
    return true;
  }
  return false;
}

// A pane id outside the three panes, or a pane with no document, runs nothing; template and
// argument are read as Windows-1251 and joined by InsertScriptArg.
void TForm1::CallScript(std::int32_t Pane, const std::string& Template, const std::string& Arg) {
  platform::Browser* browser = Pane == kTextPane ? WebBrowser1 : Pane == kMenuPane ? WebBrowser2
                               : Pane == kTopPane ? WebBrowser3 : nullptr;
  if (browser == nullptr) return;
  const auto page = browser->Document();
  if (!page) return;
  const std::u16string code = TPhonVar::InsertScriptArg(platform::Cp1251ToUtf16(Template), platform::Cp1251ToUtf16(Arg));
  page->RunScript(code, platform::Cp1251ToUtf16(PhonVar.ScriptLang));
}

void TForm1::PlayModel(const std::string& Name, std::int32_t Id) {
  if (!View) return;
  View->SetBrowser(WebBrowser1);
  View->LoadSound(Name, Id);
  // Integer division: a ModelDuration of 450 gives 450 / 100 + 2 = 6.
  AutoCountdown = View->ModelDuration / 100 + 2;
}

void TForm1::RestartAnimation() {}
void TForm1::StartAuto() {}
void TForm1::StopAuto() {}
void TForm1::RunAutoClick() {}
void TForm1::RunAutoNext() {}
void TForm1::Timer1Timer() {}
void TForm1::SolveTimerTimer() {}
void TForm1::SetTimerText(std::int32_t Seconds) { (void)Seconds; }
void TForm1::SetNavigator(const std::string& Value) { (void)Value; }
void TForm1::SetMainMenu(const std::string& Value) { (void)Value; }
void TForm1::DoFindWord(const std::u16string& Word) { (void)Word; }
void TForm1::SetLang(std::int32_t Pane) { (void)Pane; }
