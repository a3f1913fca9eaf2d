// TForm1's actions: shortcuts that work whether or not the menu bar shows them, for the course
// author and the support staff rather than the learner.
#include <string>

#include "app/main_window/main_window.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/console_window.h"
#include "platform/gui/messagebox.h"

namespace {

// The debug window's boxes, in the program's own language (Windows-1251).
constexpr char kPasswordCaption[] = "\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0 \xEF\xE0\xF0\xEE\xEB\xFF";  // password check
constexpr char kPasswordPrompt[] = "\xC2\xE2\xE5\xE4\xE8\xF2\xE5 \xEF\xE0\xF0\xEE\xEB\xFC";       // enter the password
constexpr char kCommandCaption[] = "\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0 \xEA\xEE\xEC\xE0\xED\xE4";   // command check
constexpr char kCommandPrompt[] = "\xC2\xE2\xE5\xE4\xE8\xF2\xE5 \xEA\xEE\xEC\xE0\xED\xE4\xF3";    // enter a command

// One action's row: name both adds the action and finds it again for the menu bar, caption is the
// action's own text, and menu_caption is the text shown in the menu.
struct ActionDef {
  const char* name;
  const char* caption;
  const char* category;
  const char* shortcut;
  const char* menu_caption;
  void (TForm1::*execute)();
};

// Actions are added in this order; the menus below pick their own order by name.
constexpr ActionDef kActions[] = {
    {"ShowDebugWindow", "ShowDebugWindow", "Other", "Ctrl+D", "&ShowDebugWindow", &TForm1::ShowDebugWindowExecute},
    {"ShowMarkWindow", "ShowMarkWindow", "Valuation", "Ctrl+Alt+O", "&ShowMarkWindow", &TForm1::ShowMarkWindowExecute},
    {"ActionValuate", "Valuate", "Valuation", "Ctrl+Alt+V", "&Valuate", &TForm1::ActionValuateExecute},
    {"ShowSoundBorders", "ShowSoundBorders", "Other", "Ctrl+Alt+B", "S&howSoundBorders",
     &TForm1::ShowSoundBordersExecute},
    {"ShowConsole", "ShowConsole", "Other", "Ctrl+Alt+C", "Sh&owConsole", &TForm1::ShowConsoleExecute},
    {"TestValuation", "TestValuation", "Valuation", "Ctrl+Alt+T", "&TestValuation", &TForm1::TestValuationExecute},
    {"ActionShowPhonStat", "ActionShowPhonStat", "Other", "Ctrl+Alt+S", "&ActionShowPhonStat",
     &TForm1::ActionShowPhonStatExecute},
    {"ActionShowMenu", "ShowMenu", "Other", "Ctrl+Alt+E", "Sho&wMenu", &TForm1::ActionShowMenuExecute},
};

}  // namespace

void TForm1::CreateActions() {
  platform::Form& form = Window();
  for (const ActionDef& def : kActions) {
    platform::Action& action = form.AddAction(def.name);
    action.caption = def.caption;
    action.category = def.category;
    // Every shortcut text in the table has to parse, as the result is taken with value().
    action.shortcut = platform::Shortcut::Parse(def.shortcut).value();
    // The member pointer is copied into the handler, which calls it on this form.
    action.OnExecute = [this, execute = def.execute] { (this->*execute)(); };
  }
  // Builds menu items in the order of names, each from the action of that name and its row's
  // menu_caption; a name with no row adds nothing.
  const auto items = [&](std::initializer_list<const char*> names) {
    std::vector<platform::MenuBar::Item> made;
    for (const char* name : names) {
      for (const ActionDef& def : kActions) {
        if (std::string_view(def.name) == name) made.push_back({form.FindAction(name), def.menu_caption});
      }
    }
    return made;
  };
  // The two menus together list all eight actions, three under Valuation and five under Other.
  ActionMainMenuBar1->AddMenu("&Valuation", items({"ShowMarkWindow", "ActionValuate", "TestValuation"}));
  ActionMainMenuBar1->AddMenu(
      "&Other", items({"ShowDebugWindow", "ShowSoundBorders", "ShowConsole", "ActionShowPhonStat", "ActionShowMenu"}));
}

void TForm1::ShowDebugWindowExecute() {
  // The password is asked for only until it has once been entered right; a cancel or a wrong
  // password ends the shortcut quietly.
  if (!DebugWindowUnlocked) {
    std::string password;
    if (!platform::Dialogs().InputQuery(kPasswordCaption, kPasswordPrompt, password, true)) return;
    if (password != PhonVar.DebugPassword) return;
    DebugWindowUnlocked = true;
  }
  // A cancelled box leaves the reply empty; it then runs as an empty command.
  std::string command;
  platform::Dialogs().InputQuery(kCommandCaption, kCommandPrompt, command, false);
  // The reply goes through ExecCommand like a page's URL, so any page command can be tried by
  // hand.
  ExecCommand(kDebugPane, command);
}

void TForm1::ShowMarkWindowExecute() {
  if (PhonVar.UseMark && View) View->ShowForm();
}

void TForm1::ActionValuateExecute() {
  if (!View) return;
  View->ValuationPending = true;
  View->Valuation();
  View->MakeMarkPicture(true);
}

// The command text takes the same path as a page link, so the shortcut and the link behave alike.
void TForm1::ShowSoundBordersExecute() { ExecCommand(kDebugPane, "#_showSoundBorders"); }

// BringToFront after Show raises a console that was already open behind other windows.
void TForm1::ShowConsoleExecute() {
  if (FormConsole == nullptr) return;
  FormConsole->Window().Show();
  FormConsole->Window().BringToFront();
}

void TForm1::TestValuationExecute() {
  if (View) View->TestValuation();
}

// The first comma-separated field of the request names the page file inside the stat folder under
// the program path.
void TForm1::ActionShowPhonStatExecute() {
  ShowPopup(PhonVar.ProgramPath("stat\\"), "statPhon.xml,200,100,400,320,CommonMark");
}

// Flips the bar's visibility; since actions work while the bar is hidden, the same shortcut brings
// it back.
void TForm1::ActionShowMenuExecute() { ActionMainMenuBar1->SetVisible(!ActionMainMenuBar1->Visible()); }
