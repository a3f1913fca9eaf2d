// The way a navigation of the three panes becomes a page command: the before-navigate handlers,
// the main pane's chain (sound links, the four exercises, then the window's own table), and the
// decision the panes ask for before the page may be read. The decision and the handlers test the
// same things in the same order, so a pane holds exactly the navigations its handler takes.
#include <string>

#include "app/course/string_fields.h"
#include "app/exercises/audio_choice.h"
#include "app/exercises/dictation.h"
#include "app/exercises/typed_answers.h"
#include "app/exercises/word_listening.h"
#include "app/main_window/command_table.h"
#include "app/main_window/main_window.h"
#include "app/options/course_folders.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "platform/files/textcodec.h"

namespace {

bool ExerciseTakes(std::span<const std::string_view> commands, std::string_view url) {
  std::string arg;
  for (std::string_view command : commands) {
    if (TPhonVar::MatchCommand(url, command, arg)) return true;
  }
  return false;
}

// What TForm1::HandleNavigate (pane 1) or TForm1::ExecCommand (panes 2 and 3) answers for this
// URL text, without carrying anything out.
bool ChainTakes(std::int32_t pane, std::string_view url) {
  if (pane == kTextPane) {
    std::string name;
    std::int32_t id = 0;
    if (TPhonVar::ParseSoundLink(url, name, id)) return true;
    if (ExerciseTakes(TPhonDict::kPageCommands, url) || ExerciseTakes(TPhonAudi::kPageCommands, url) ||
        ExerciseTakes(TPhonEx1::kPageCommands, url) || ExerciseTakes(TPhonAudi_1::kPageCommands, url)) {
      return true;
    }
  }
  const auto row = FindPageCommand(url);
  return row && MainPageCommands()[*row].Outcome == TCommandOutcome::Taken;
}

}  // namespace

bool MatchPageCommand(const TPageCommand& Row, std::string_view URL, TCommandCall& Call) {
  switch (Row.Rule) {
    case TMatchRule::Every:
      Call.Position = 0;
      Call.Arg.clear();
      return true;
    case TMatchRule::Position: {
      const auto position = URL.find(Row.Command);
      if (position == std::string_view::npos) return false;
      Call.Position = position;
      Call.Arg.clear();
      return true;
    }
    case TMatchRule::Match: {
      if (!TPhonVar::MatchCommand(URL, Row.Command, Call.Arg)) return false;
      Call.Position = UpperAscii(URL).find(UpperAscii(Row.Command));
      return true;
    }
  }
  return false;
}

std::optional<std::size_t> FindPageCommand(std::string_view URL) {
  const auto table = MainPageCommands();
  TCommandCall call;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].Rule == TMatchRule::Every) continue;
    if (MatchPageCommand(table[i], URL, call)) return i;
  }
  return std::nullopt;
}

bool PaneSendsUtf8(std::int32_t Pane) {
  return Pane == kMenuPane || Pane == kTopPane || (Pane == kTextPane && PhonVar.BaseFileUtf8);
}

std::string PaneUrlText(std::int32_t Pane, std::u16string_view URL) {
  return PaneSendsUtf8(Pane) ? platform::Utf16ToUtf8(URL) : platform::Utf16ToCp1251(URL);
}

bool TForm1::IsPaneCommandUrl(std::int32_t Pane, std::u16string_view URL) {
  if (Pane != kTextPane && Pane != kMenuPane && Pane != kTopPane) return false;
  if (!IsCoursePageUrl(URL)) return false;
  return ChainTakes(Pane, PaneUrlText(Pane, URL));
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
  if (PhonDict && PhonDict->HandleCommand(URL)) return true;
  if (PhonAudi && PhonAudi->HandleCommand(URL)) return true;
  if (PhonEx1 && PhonEx1->HandleCommand(URL)) return true;
  if (PhonAudi_1 && PhonAudi_1->HandleCommand(URL)) return true;
  return ExecCommand(kTextPane, URL);
}

bool TForm1::ExecCommand(std::int32_t Pane, const std::string& URL) {
  for (const TPageCommand& row : MainPageCommands()) {
    TCommandCall call;
    if (!MatchPageCommand(row, URL, call)) continue;
    call.Pane = Pane;
    call.URL = URL;
    row.Action(*this, call);
    if (row.Outcome != TCommandOutcome::Continue) return row.Outcome == TCommandOutcome::Taken;
  }
  return false;
}
