// TForm1, PaneUrlText, PaneSendsUtf8: the way a navigation of the three panes becomes a page
// command, through the before-navigate handlers, the main pane's chain (sound links, the
// exercises, then the window's own table), and the decision the panes ask for before the page
// may be read. The decision and the handlers test the same things in the same order, so a pane
// holds exactly the navigations its handler takes.
#include <string>

#include "app/exercises/exercise.h"
#include "app/main_window/command_table.h"
#include "app/main_window/main_window.h"
#include "app/options/course_files.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "platform/files/textcodec.h"

std::optional<std::size_t> FindPageCommand(std::string_view URL) { return FindPageCommand(MainPageCommands(), URL); }

bool PaneSendsUtf8(std::int32_t Pane) {
  return Pane == kMenuPane || Pane == kTopPane || (Pane == kTextPane && PhonVar.BaseFileUtf8);
}

std::string PaneUrlText(std::int32_t Pane, std::u16string_view URL) {
  return PaneSendsUtf8(Pane) ? platform::Utf16ToUtf8(URL) : platform::Utf16ToCp1251(URL);
}

// What HandleNavigate (pane 1) or ExecCommand (panes 2 and 3) answers for the URL, without
// carrying anything out.
bool TForm1::IsPaneCommandUrl(std::int32_t Pane, std::u16string_view URL) const {
  if (Pane != kTextPane && Pane != kMenuPane && Pane != kTopPane) return false;
  if (!IsCoursePageUrl(URL)) return false;
  const std::string url = PaneUrlText(Pane, URL);
  if (Pane == kTextPane) {
    std::string name;
    std::int32_t id = 0;
    if (TPhonVar::ParseSoundLink(url, name, id)) return true;
    for (const auto& exercise : Exercises) {
      if (exercise->FindCommand(url)) return true;
    }
  }
  const auto row = FindPageCommand(url);
  return row && MainPageCommands()[*row].Outcome == TCommandOutcome::Taken;
}

// A page from outside the course navigates as in any browser: its "#_" links are not commands.
void TForm1::WebBrowser1BeforeNavigate2(platform::NavigateEvent& Event) {
  if (!IsCoursePageUrl(Event.url)) return;
  Event.cancel = HandleNavigate(PaneUrlText(kTextPane, Event.url));
}

void TForm1::WebBrowser2BeforeNavigate2(platform::NavigateEvent& Event) {
  if (!IsCoursePageUrl(Event.url)) return;
  Event.cancel = ExecCommand(kMenuPane, PaneUrlText(kMenuPane, Event.url));
}

void TForm1::WebBrowser3BeforeNavigate2(platform::NavigateEvent& Event) {
  if (!IsCoursePageUrl(Event.url)) return;
  Event.cancel = ExecCommand(kTopPane, PaneUrlText(kTopPane, Event.url));
}

bool TForm1::HandleNavigate(const std::string& URL) {
  std::string name;
  std::int32_t id = 0;
  if (TPhonVar::ParseSoundLink(URL, name, id)) {
    PhonVar.MarkPending = false;
    if (View) View->ClearUserSound();
    PlayModel(name, id);
    return true;
  }
  for (const auto& exercise : Exercises) {
    if (exercise->HandleCommand(URL)) return true;
  }
  return ExecCommand(kTextPane, URL);
}

bool TForm1::ExecCommand(std::int32_t Pane, const std::string& URL) {
  return RunPageCommands(MainPageCommands(), *this, Pane, URL);
}
