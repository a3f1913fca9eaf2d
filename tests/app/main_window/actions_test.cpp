// The main window's actions: their shortcuts with the menu bar shown or hidden, the two menus,
// the debug command window and its password, and the valuation actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands_fixture.h"

namespace {

using namespace commands_test;

const std::string kPasswordCaption = "\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0 \xEF\xE0\xF0\xEE\xEB\xFF";
const std::string kCommandCaption = "\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0 \xEA\xEE\xEC\xE0\xED\xE4";

// Press parses a shortcut such as "Ctrl+Alt+E" and sends the key to the window, returning whether
// any action took it. Answer queues the reply that the next input box takes, in the order queued.
class Actions : public CommandsFixture {
 protected:
  bool Press(const char* shortcut) {
    const auto keys = platform::Shortcut::Parse(shortcut).value();
    return form_->Window().KeyDown(keys.key, keys.modifiers);
  }
  void Answer(bool accept, const std::string& value) { dialogs_->input_answers.push_back({accept, value}); }
};

}  // namespace

// The window must hold exactly these eight actions in this order. Shortcuts are compared as parsed
// values, so the text form of the table does not matter.
TEST_F(Actions, EightActionsWithTheirShortcutsAndTwoMenus) {
  CommandsForm& form = Create();
  struct Expected {
    const char* name;
    const char* caption;
    const char* category;
    const char* shortcut;
  };
  const std::vector<Expected> expected = {
      {"ShowDebugWindow", "ShowDebugWindow", "Other", "Ctrl+D"},
      {"ShowMarkWindow", "ShowMarkWindow", "Valuation", "Ctrl+Alt+O"},
      {"ActionValuate", "Valuate", "Valuation", "Ctrl+Alt+V"},
      {"ShowSoundBorders", "ShowSoundBorders", "Other", "Ctrl+Alt+B"},
      {"ShowConsole", "ShowConsole", "Other", "Ctrl+Alt+C"},
      {"TestValuation", "TestValuation", "Valuation", "Ctrl+Alt+T"},
      {"ActionShowPhonStat", "ActionShowPhonStat", "Other", "Ctrl+Alt+S"},
      {"ActionShowMenu", "ShowMenu", "Other", "Ctrl+Alt+E"},
  };
  const auto& actions = form.Window().Actions();
  ASSERT_EQ(actions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actions[i]->Name(), expected[i].name);
    EXPECT_EQ(actions[i]->caption, expected[i].caption);
    EXPECT_EQ(actions[i]->category, expected[i].category);
    EXPECT_EQ(actions[i]->shortcut, platform::Shortcut::Parse(expected[i].shortcut).value()) << expected[i].name;
  }

  const auto& menus = form.ActionMainMenuBar1->Menus();
  ASSERT_EQ(menus.size(), 2u);
  const auto captions = [](const platform::MenuBar::Menu& menu) {
    std::vector<std::string> texts;
    // Each item becomes "caption=action name", where "&" in the caption marks the menu's key
    // letter.
    for (const auto& item : menu.items) texts.push_back(item.caption + "=" + item.action->Name());
    return texts;
  };
  EXPECT_EQ(menus[0].caption, "&Valuation");
  EXPECT_EQ(captions(menus[0]), (std::vector<std::string>{"&ShowMarkWindow=ShowMarkWindow", "&Valuate=ActionValuate",
                                                          "&TestValuation=TestValuation"}));
  EXPECT_EQ(menus[1].caption, "&Other");
  EXPECT_EQ(captions(menus[1]),
            (std::vector<std::string>{"&ShowDebugWindow=ShowDebugWindow", "S&howSoundBorders=ShowSoundBorders",
                                      "Sh&owConsole=ShowConsole", "&ActionShowPhonStat=ActionShowPhonStat",
                                      "Sho&wMenu=ActionShowMenu"}));
}

TEST_F(Actions, TheMenuBarFollowsTheOptionAndItsActionAndShortcutsWorkEitherWay) {
  // The ShowMenu start-up option makes the menu bar visible when the window is created.
  CommandsForm& form = Create(R"(<dir name="StartUp"><var name="ShowMenu" value="True"/></dir>)");
  EXPECT_TRUE(form.ActionMainMenuBar1->Visible());
  // Ctrl+Alt+E toggles the bar; the shortcut still works with the bar hidden.
  ASSERT_TRUE(Press("Ctrl+Alt+E"));
  EXPECT_FALSE(form.ActionMainMenuBar1->Visible());
  log_.clear();
  EXPECT_TRUE(Press("Ctrl+Alt+T")) << "a hidden menu bar keeps its shortcuts";
  EXPECT_EQ(log_, CallLog{"TestValuation"});
  ASSERT_TRUE(Press("Ctrl+Alt+E"));
  EXPECT_TRUE(form.ActionMainMenuBar1->Visible());
  // The menu runs the same action as the shortcut.
  log_.clear();
  // Item 2 of the Valuation menu is TestValuation, as listed in the previous test.
  form.ActionMainMenuBar1->Menus()[0].items[2].action->Execute();
  EXPECT_EQ(log_, CallLog{"TestValuation"});
  EXPECT_FALSE(Press("Ctrl+T")) << "other keys run nothing";
}

TEST_F(Actions, TheDebugPasswordIsAskedOnceAndWrongRepliesRunNothing) {
  CommandsForm& form = Create();
  const bool borders = PhonVar.DrawBorders;
  // The password must match exactly, so a reply in another letter case fails, and a cancelled box
  // fails whatever it holds.
  Answer(true, "tundra");  // letter case counts
  Press("Ctrl+D");
  Answer(false, "Tundra");  // cancelled
  Press("Ctrl+D");
  EXPECT_EQ(dialogs_->prompts.size(), 2u);
  EXPECT_FALSE(form.DebugWindowUnlocked);

  Answer(true, "Tundra");
  Answer(true, "#_showSoundBorders");
  Press("Ctrl+D");
  EXPECT_TRUE(form.DebugWindowUnlocked);
  // Once unlocked, the queued command runs at once and toggles DrawBorders; the second Ctrl+D
  // toggles it back.
  EXPECT_NE(PhonVar.DrawBorders, borders);
  Answer(true, "#_showSoundBorders");
  Press("Ctrl+D");
  EXPECT_EQ(PhonVar.DrawBorders, borders);
  // Three password boxes, then a command box each time.
  EXPECT_EQ(dialogs_->prompts.size(), 5u);
  // Every queued reply was used, so no box was shown more or fewer times than expected.
  EXPECT_TRUE(dialogs_->input_answers.empty());
}

TEST_F(Actions, TheDebugPasswordIsAnOptionWithTheOldDefault) {
  // The start-up option replaces the built-in password, so the built-in one no longer unlocks.
  CommandsForm& form = Create(R"(<dir name="StartUp"><var name="DebugPassword" value="Kolyma"/></dir>)");
  Answer(true, "Tundra");
  form.ShowDebugWindowExecute();
  EXPECT_FALSE(form.DebugWindowUnlocked);
  Answer(true, "Kolyma");
  // An empty command after unlocking runs nothing.
  Answer(true, "");
  form.ShowDebugWindowExecute();
  EXPECT_TRUE(form.DebugWindowUnlocked);
  // A new main window asks again.
  CommandsForm& again = Create();
  EXPECT_FALSE(again.DebugWindowUnlocked);
  // Creating the window again without the option brings back the built-in password.
  EXPECT_EQ(PhonVar.DebugPassword, "Tundra");
}

TEST_F(Actions, AnEmptyOrCancelledCommandOnlyHidesThePopup) {
  CommandsForm& form = Create();
  form.DebugWindowUnlocked = true;
  ShowPages();
  for (const bool accept : {true, false}) {
    FormBlank->Window().Show();
    Answer(accept, "");
    form.ShowDebugWindowExecute();
    // FormBlank is shown first so that each pass can prove the command box hid it.
    EXPECT_FALSE(FormBlank->Window().Visible());
  }
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(AllScripts().empty());
  EXPECT_TRUE(form.popups.empty());
}

TEST_F(Actions, ACommandFromTheDebugWindowRunsAsFromPaneZero) {
  CommandsForm& form = Create();
  form.DebugWindowUnlocked = true;
  ShowPages();
  Answer(true, "#_text=Lesson 2");
  form.ShowDebugWindowExecute();
  // The fragment is run as a command from pane zero, and the page it names still loads in the main
  // pane.
  EXPECT_EQ(Pane(1).LocationUrl(), Utf16(PageUrl("Text/Lesson 2.htm")));
  ASSERT_EQ(dialogs_->prompts.size(), 1u);
}

TEST_F(Actions, ValuationActions) {
  CommandsForm& form = Create();
  ShowPages();
  form.view->ValuationPending = false;
  Press("Ctrl+Alt+V");
  EXPECT_EQ(log_, (CallLog{"Valuation", "MakeMarkPicture full"}));
  // ValuationPending is set before the valuation runs, and the log shows the valuation followed by
  // the full mark picture.
  EXPECT_TRUE(form.view->ValuationPending) << "set before the valuation, whatever UseMark says";

  log_.clear();
  PhonVar.UseMark = false;
  // With UseMark off, Ctrl+Alt+O shows no mark window.
  Press("Ctrl+Alt+O");
  EXPECT_TRUE(log_.empty());
  PhonVar.UseMark = true;
  Press("Ctrl+Alt+O");
  EXPECT_EQ(log_, CallLog{"ShowForm"});
  PhonVar.UseMark = false;

  log_.clear();
  const bool borders = PhonVar.DrawBorders;
  Press("Ctrl+Alt+B");
  EXPECT_EQ(log_, CallLog{"Redraw"});
  // Ctrl+Alt+B redraws and flips DrawBorders.
  EXPECT_NE(PhonVar.DrawBorders, borders) << "as the page command does";

  Press("Ctrl+Alt+S");
  ASSERT_EQ(form.popups.size(), 1u);
  // Ctrl+Alt+S opens the statistics popup from the program's stat folder, with its fixed position,
  // size and name.
  EXPECT_EQ(form.popups[0].first, PhonVar.ProgramPath("stat\\"));
  EXPECT_EQ(form.popups[0].second, "statPhon.xml,200,100,400,320,CommonMark");
}

TEST_F(Actions, ShowConsoleBringsTheConsoleUp) {
  Create();
  EXPECT_FALSE(FormConsole->Window().Visible());
  Press("Ctrl+Alt+C");
  EXPECT_TRUE(FormConsole->Window().Visible());
  // The console is both shown and made the active form.
  EXPECT_EQ(gui_->ActiveForm(), &FormConsole->Window());
}
