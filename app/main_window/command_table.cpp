// TForm1's command table (MainPageCommands) and what each command does. The order is the
// protocol: the course pages were written against a first-match search, so a command that
// contains another ("#_showMarkCommon" and "#_showMark") is listed first, and a command found
// inside a longer word of the URL still counts.
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/course/string_fields.h"
#include "app/exercises/solving_times.h"
#include "app/main_window/command_table.h"
#include "app/main_window/main_window.h"
#include "app/options/course_files.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/console_window.h"
#include "app/windows/popup_window.h"
#include "platform/files/inifile.h"
#include "platform/files/pathmap.h"
#include "platform/files/strconv.h"
#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"

namespace {

using Rule = TMatchRule;
using Outcome = TCommandOutcome;

void ConsoleTest(const std::string& text) { ConsoleLine("Test: " + text, kConsoleWhite); }

// A number of a command's argument; a console error line when it is not one. A command that cannot
// be carried out says why in the console and does nothing more: the page that sent it is the course
// author's to mend, and the learner has nothing to answer.
std::optional<std::int32_t> CommandNumber(std::string_view command, std::string_view text) {
  const auto number = platform::TryStrToInt(text);
  if (!number) ConsoleError(std::string(command) + ": \"" + std::string(text) + "\" is not a valid integer value");
  return number;
}

void MissingField(std::string_view command, int field) {
  ConsoleError(std::string(command) + ": field " + std::to_string(field) + " of the argument is missing");
}

std::string MarkFolder() { return platform::Utf16ToCp1251(PhonVar.MarkPath(u"")); }

// The 8-bit text of a URL that the pane handed over in UTF-8.
std::string Cp1251FromPane(std::int32_t pane, std::string_view text) {
  return PaneSendsUtf8(pane) ? platform::Utf8ToCp1251(text) : std::string(text);
}

std::u16string WideFromPane(std::int32_t pane, std::string_view text) {
  return PaneSendsUtf8(pane) ? platform::Utf8ToUtf16(text) : platform::Cp1251ToUtf16(text);
}

// A popup page named by a page: only a page of the course, or of the program's temp folder for a
// request that says so, is shown.
void ShowCoursePopup(TForm1& form, const std::string& folder, const std::string& request) {
  const std::string path = PopupFilePath(folder, request);
  const bool in_temp = IsTempPopupRequest(request);
  const bool allowed = in_temp ? IsInsideFolder(path, PhonVar.TempPath("", true)) : IsCourseFile(path);
  if (!allowed) {
    ConsoleError("the popup page \"" + ExtractField(request, ",", 1) + "\" is not a file of the course");
    return;
  }
  form.ShowPopup(folder, request);
}

// ExtractRelativePath: Dest relative to the folder Base, with "..\" steps where they part;
// folder names compare in either letter case, as course data is authored on Windows.
std::string RelativePath(const std::string& base_folder, const std::string& dest) {
  if (base_folder.empty() || dest.empty() || base_folder[0] != '\\' || dest[0] != '\\') return dest;
  const std::vector<std::string> base = SplitString(platform::ExtractFilePath(base_folder), "\\");
  const std::vector<std::string> target = SplitString(platform::ExtractFilePath(dest), "\\");
  std::size_t common = 0;
  while (common < base.size() && common < target.size() &&
         platform::UpperCase1251(base[common]) == platform::UpperCase1251(target[common])) {
    ++common;
  }
  std::string relative;
  for (std::size_t i = common; i < base.size(); ++i) {
    if (!base[i].empty()) relative += "..\\";
  }
  for (std::size_t i = common; i < target.size(); ++i) {
    if (!target[i].empty()) relative += target[i] + "\\";
  }
  return relative + platform::ExtractFileName(dest);
}

// The desktop's volume control, the first of these found on the program search path. A search
// path folder that is empty or relative is taken from the current folder, which may be the
// course's: a page could start a program the course brought along under that name.
std::string VolumeControlProgram() {
  const char* search_path = std::getenv("PATH");
  if (search_path == nullptr) return {};
  for (std::string_view program : {"pavucontrol", "pavucontrol-qt"}) {
    for (const std::string& folder : SplitString(search_path, ":")) {
      if (folder.empty() || folder.front() != '/') continue;
      const std::string candidate = folder + "/" + std::string(program);
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return {};
}

// --- the rows' actions, in table order --------------------------------------------------------

void ReplayUser(TForm1& form, const TCommandCall&) { form.ReplayUser(); }

void ShowMarkCommon(TForm1& form, const TCommandCall&) {
  TPhonView* view = form.View.get();
  if (view == nullptr) return;
  if (view->UserPresent && PhonVar.SoundType == 2 && !view->IsMCIActive() && PhonVar.UseMark) {
    if (!PhonVar.UseMarkWord) {
      view->ValuationPending = true;
      PhonVar.MarkPending = true;
    }
    form.ShowPopup(MarkFolder(), "MarkCommon.xml,200,100,400,320,CommonMark");
  }
}

void ShowMark(TForm1& form, const TCommandCall& call) {
  TPhonView* view = form.View.get();
  if (view == nullptr || !view->UserPresent || PhonVar.SoundType == 3) return;
  bool ok = true;
  const std::size_t after = call.Position + std::string_view("#_showMark").size();
  if (call.URL.find('_', after) != std::string_view::npos) {
    // The segment number follows one separator character after the command.
    const std::string text = after + 1 < call.URL.size() ? std::string(call.URL.substr(after + 1)) : std::string();
    const auto segment = CommandNumber("#_showMark", text);
    if (!segment) return;
    ok = view->ShowMark(*segment);
  }
  if (ok && PhonVar.UseMark && (PhonVar.UseMarkWord || PhonVar.MarkPending || PhonVar.SoundType == 0) &&
      !view->IsMCIActive()) {
    form.ShowPopup(MarkFolder(), "Mark.xml,200,100,400,320,Mark");
  }
}

void ShowSoundBorders(TForm1& form, const TCommandCall&) {
  PhonVar.DrawBorders = !PhonVar.DrawBorders;
  if (form.View) form.View->Redraw();
}

void UserLeft(TForm1& form, const TCommandCall&) {
  if (form.View) form.View->ShiftUserLeft();
}
void UserRight(TForm1& form, const TCommandCall&) {
  if (form.View) form.View->ShiftUserRight();
}
void UserExpand(TForm1& form, const TCommandCall&) {
  if (form.View) form.View->WidthUserExpand();
}
void UserCramp(TForm1& form, const TCommandCall&) {
  if (form.View) form.View->WidthUserCramp();
}
void GetStatPhon(TForm1& form, const TCommandCall&) {
  if (form.View) form.View->ShowStatPhon();
}

// Any navigation of a pane past the view's commands leaves the popup page behind.
void HidePopup(TForm1&, const TCommandCall&) {
  if (FormBlank != nullptr && FormBlank->Window().Visible()) FormBlank->Window().Hide();
}

void Minimize(TForm1&, const TCommandCall&) { platform::Gui().Minimize(); }
void Maximize(TForm1& form, const TCommandCall&) { form.ToggleMaximize(); }
void Close(TForm1& form, const TCommandCall&) { form.Window().Close(); }

void ReplayModel(TForm1& form, const TCommandCall& call) {
  ConsoleTest("com_replaymodel");
  if (call.URL.empty() || call.URL.back() != '2') {
    form.ReplayModel();
    return;
  }
  // The segment form: the command, one separator, the segment number, "_" and the final "2".
  const std::size_t from = call.Position + std::string_view("#_replaymodel").size() + 1;
  const std::size_t end = from <= call.URL.size() ? call.URL.find('_', from) : std::string_view::npos;
  if (end == std::string_view::npos) {
    MissingField("#_replaymodel", 1);
    return;
  }
  const auto segment = CommandNumber("#_replaymodel", call.URL.substr(from, end - from));
  if (!segment) return;
  if (form.View) form.View->RePlayModelSegment(*segment);
}

void StartRecord(TForm1& form, const TCommandCall&) {
  form.StopAuto();
  if (form.View && form.View->ModelPicture) form.View->StartRecord();
}

void StartSimpleRecord(TForm1& form, const TCommandCall&) {
  form.StopAuto();
  if (form.View) form.View->StartSimpleRecord();
}

void StopRecord(TForm1& form, const TCommandCall&) {
  ConsoleTest("com_stoprecord");
  if (form.View) form.View->ShowUserSound();
}

// "#_setCurrentEx=name~count": the exercise key is the page file relative to the program folder
// followed by the name; a new key loads that exercise's phonetics statistics.
void SetCurrentEx(TForm1& form, const TCommandCall& call) {
  const std::vector<std::string> parts = SplitString(call.Arg, "~");
  if (parts.empty()) {
    MissingField("#_setCurrentEx=", 1);
    return;
  }
  std::string key = RelativePath(PhonVar.ProgramPath(""), TPhonVar::FileUrlToPath(call.URL)) + parts[0];
  // A key the statistics file cannot hold would fail every save of a mark, each time as an error
  // in the learner's face: the exercise gets no key, so its marks are not kept, and the page's
  // author is told once here.
  if (!platform::IniFile::CanStoreKey(key)) {
    ConsoleError("#_setCurrentEx=: the exercise key \"" + key + "\" cannot be stored in the statistics file");
    key.clear();
  }
  if (key == PhonVar.CurrentEx) return;
  PhonVar.CurrentEx = key;
  if (form.View) form.View->Stat->Load();
  if (parts.size() < 2) {
    MissingField("#_setCurrentEx=", 2);
    return;
  }
  if (form.View) form.View->Stat->Count = platform::TryStrToInt(parts[1]).value_or(0);
}

// "#_solveTime=seconds,id": starts the page's solving-time countdown, resuming the seconds saved
// for the same id on the same structure item; -1 seconds stops it.
void SolveTime(TForm1& form, const TCommandCall& call) {
  const std::vector<std::string> parts = SplitString(call.Arg, ",");
  if (parts.empty()) {
    MissingField("#_solveTime=", 1);
    return;
  }
  const std::int32_t seconds = platform::TryStrToInt(parts[0]).value_or(-1);
  if (form.SolveKey != -1 && form.SolveStore) form.SolveStore->Put(form.SolveKey, form.SolveSecondsLeft);
  if (seconds == -1) {
    form.SolveTimer->SetEnabled(false);
    form.SolveKey = -1;
    return;
  }
  if (parts.size() < 2) {
    MissingField("#_solveTime=", 2);
    return;
  }
  const std::int32_t id = platform::TryStrToInt(parts[1]).value_or(-1);
  std::int64_t key = id;
  if (id != -1) key += static_cast<std::int64_t>(form.LastTextItem) * 1000;
  if (key < std::numeric_limits<std::int32_t>::min() || key > std::numeric_limits<std::int32_t>::max()) {
    ConsoleError("#_solveTime=: the id " + parts[1] + " on item " + std::to_string(form.LastTextItem) +
                 " gives no valid key");
    return;
  }
  form.SolveKey = static_cast<std::int32_t>(key);
  form.SolveSecondsLeft = seconds;
  if (form.SolveStore) form.SolveStore->Get(form.SolveKey, form.SolveSecondsLeft);
  if (form.SolveSecondsLeft > 0) {
    form.SetTimerText(form.SolveSecondsLeft);
    form.SolveTimer->SetEnabled(true);
  } else {
    // A countdown of the previous key left running would go on below zero under this one and
    // never lock the page.
    form.SolveTimer->SetEnabled(false);
  }
}

// Structure names from a page: a name that is not in the structure file selects nothing. The
// index is reset first, so that the same name again reloads the page.
std::string StructName(const TCommandCall& call, std::string_view command) {
  const std::size_t from = call.Position + command.size();
  return Trim(from < call.URL.size() ? call.URL.substr(from) : std::string_view());
}

void Text(TForm1& form, const TCommandCall& call) {
  const std::int32_t item = form.FindStructItem(StructName(call, "#_text="));
  form.LastTextItem = item;
  form.TextIndex = -1;
  form.SetText(item);
  if (form.View) form.View->ModelPicture = false;
}

void Menu(TForm1& form, const TCommandCall& call) {
  const std::int32_t item = form.FindStructItem(StructName(call, "#_menu="));
  form.MenuIndex = -1;
  form.SetMenu(item);
}

void Top(TForm1& form, const TCommandCall& call) {
  const std::int32_t item = form.FindStructItem(StructName(call, "#_top="));
  form.TopIndex = -1;
  form.SetTop(item);
}

void Auto(TForm1& form, const TCommandCall&) {
  form.StopPlayback();
  if (form.AutoPlayOn) {
    form.StopAuto();
  } else {
    form.StartAuto();
  }
}

void Valuate(TForm1& form, const TCommandCall&) {
  if (!PhonVar.UseMark || !form.View) return;
  form.View->Valuation();
  form.View->ShowUserSound();
}

// A page's own popup request. The folder is that of the sending page, read in the encoding its pane
// sent the URL in; the request goes to the popup as the page wrote it (its caption is UTF-8).
void PagePopup(TForm1& form, const TCommandCall& call) {
  ShowCoursePopup(form, TPhonVar::FileUrlDir(Cp1251FromPane(call.Pane, call.URL)), call.Arg);
}

void ClickBack(TForm1& form, const TCommandCall&) {
  if (!form.CanGoBack) return;
  form.TextIndex = -1;
  if (form.WebBrowser1 != nullptr) form.WebBrowser1->GoBack();
}

void ClickForward(TForm1& form, const TCommandCall&) {
  if (!form.CanGoForward) return;
  form.TextIndex = -1;
  if (form.WebBrowser1 != nullptr) form.WebBrowser1->GoForward();
}

void ClickHome(TForm1& form, const TCommandCall&) {
  form.TextIndex = -1;
  form.MenuIndex = -1;
  form.TopIndex = -1;
  form.SetMenu(0);
  form.SetText(0);
  form.SetTop(0);
}

void PhonRedraw(TForm1& form, const TCommandCall&) {
  if (form.View) form.View->Redraw();
}

void SetNavig(TForm1& form, const TCommandCall& call) { form.SetNavigator(call.Arg); }
void SetMenuScript(TForm1& form, const TCommandCall& call) { form.SetMainMenu(call.Arg); }

// The word a learner looks for is free text: it is read in the encoding its pane sent it in, and
// kept in UTF-8 until the page that searches for it asks.
void FindWord(TForm1& form, const TCommandCall& call) {
  const std::u16string word = WideFromPane(call.Pane, call.Arg);
  form.PendingFindWord = platform::Utf16ToUtf8(word);
  form.DoFindWord(word);
}

void DoFindWordCommand(TForm1& form, const TCommandCall&) {
  if (form.PendingFindWord.empty()) return;
  const std::u16string word = platform::Utf8ToUtf16(form.PendingFindWord);
  form.PendingFindWord.clear();
  form.DoFindWord(word);
}

// "#_langdef='en'": the language code in quotes; its sound base must be a file of the course.
void LangDef(TForm1& form, const TCommandCall& call) {
  const std::string& quoted = call.Arg;
  const std::string lang = quoted.size() > 2 ? quoted.substr(1, quoted.size() - 2) : std::string();
  if (PhonVar.BaseFile.empty()) {
    const std::string base_file = PhonVar.BaseName + "_" + lang + ".sbf";
    if (!IsInsideFolder(PhonVar.ProgramPath(base_file), PhonVar.ProgramPath(""))) {
      ConsoleError("the sound base \"" + base_file + "\" is not a file of the course");
      return;
    }
  }
  PhonVar.CurLang = quoted;
  form.LoadSoundBase(lang);
}

void DoSetLang(TForm1& form, const TCommandCall& call) { form.SetLang(call.Pane); }
void ReloadMenu(TForm1& form, const TCommandCall&) { form.CallScript(kTopPane, PhonVar.ReloadMenu, ""); }
void ReloadNavig(TForm1& form, const TCommandCall&) { form.CallScript(kMenuPane, PhonVar.ReloadNavig, ""); }
void ReloadText(TForm1& form, const TCommandCall&) { form.CallScript(kTextPane, PhonVar.ReloadText, ""); }

void ShowVolumeControl(TForm1&, const TCommandCall&) {
  const std::string program = VolumeControlProgram();
  if (program.empty()) {
    ConsoleError("no volume control program found (pavucontrol)");
    return;
  }
  constexpr std::uint16_t kShowNormal = 1;
  if (!ExecuteFile(platform::FromNativePath(program), {}, kShowNormal, false)) {
    ConsoleError("cannot start " + program);
  }
}

constexpr TPageCommand kMainPageCommands[] = {
    {"#_replayuser", Rule::Position, ReplayUser},
    {"#_showMarkCommon", Rule::Position, ShowMarkCommon},
    {"#_showMark", Rule::Position, ShowMark},
    {"#_showSoundBorders", Rule::Position, ShowSoundBorders},
    {"#_userleft", Rule::Match, UserLeft},
    {"#_userright", Rule::Match, UserRight},
    {"#_userexpand", Rule::Match, UserExpand},
    {"#_usercramp", Rule::Match, UserCramp},
    {"#_getstatPhon", Rule::Position, GetStatPhon},
    {"", Rule::Every, HidePopup, Outcome::Continue},
    {"#_minimize", Rule::Position, Minimize},
    {"#_maximize", Rule::Position, Maximize},
    {"#_close", Rule::Position, Close},
    {"#_replaymodel", Rule::Position, ReplayModel},
    {"#_startrecord", Rule::Position, StartRecord},
    {"#_startsimplerecord", Rule::Position, StartSimpleRecord},
    {"#_stoprecord", Rule::Position, StopRecord},
    {"#_setCurrentEx=", Rule::Match, SetCurrentEx},
    {"#_solveTime=", Rule::Match, SolveTime},
    {"#_text=", Rule::Position, Text},
    {"#_menu=", Rule::Position, Menu},
    {"#_top=", Rule::Position, Top},
    {"#_auto", Rule::Position, Auto},
    {"#_valuate", Rule::Position, Valuate},
    {"#FormStat=", Rule::Match, PagePopup},
    {"FormBlank=", Rule::Match, PagePopup},
    {"#_clickback", Rule::Position, ClickBack},
    {"#_clickfw", Rule::Position, ClickForward},
    {"#_clickhome", Rule::Position, ClickHome},
    {"#_phonredraw", Rule::Match, PhonRedraw},
    {"#_setnavig=", Rule::Match, SetNavig},
    {"#_setmenu=", Rule::Match, SetMenuScript},
    {"#_findword=", Rule::Match, FindWord},
    {"#_dofindword", Rule::Match, DoFindWordCommand},
    {"#_langdef=", Rule::Match, LangDef},
    {"#_dosetlang", Rule::Match, DoSetLang},
    {"#_doreloadmenu", Rule::Match, ReloadMenu},
    {"#_doreloadnavig", Rule::Match, ReloadNavig},
    {"#_doreloadtext", Rule::Match, ReloadText},
    // Starts the volume control and lets the navigation go on.
    {"#_showvolumecontrol", Rule::Position, ShowVolumeControl, Outcome::NotTaken},
};

}  // namespace

std::span<const TPageCommand> MainPageCommands() { return kMainPageCommands; }
