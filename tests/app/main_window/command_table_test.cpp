/*
 * Checks how the main window handles page commands. MainPageCommands holds the ordered table, and
 * FindPageCommand returns the first row whose text occurs anywhere in a URL. Through
 * CommandsFixture, a pane's navigation is offered in turn to the sound link, the dictionary, the
 * listening exercise, the Ex1 exercise, the AEx1 exercise and then the window's own rows. The
 * tests cover argument parsing, scripts sent to panes, auto-play and the solving-time countdown
 * under a fake clock, errors written to the console, and the rule that only course pages and
 * course files are accepted. Run sends a fragment as if from the main pane's page; ExecCommand and
 * Offer name the pane themselves.
 */
#include "app/main_window/command_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "app/exercises/solving_times.h"
#include "app/options/course_files.h"
#include "commands_fixture.h"
#include "platform/files/inifile.h"
#include "platform/files/pathmap.h"
#include "wait_until.h"

namespace commands_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Commands : public CommandsFixture {
 protected:
  // Runs a command of the main pane's page through the main pane's chain.
  bool Run(const std::string& fragment) { return form_->HandleNavigate(Command(fragment)); }
};

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    // A substring search, so a log entry matches whatever arguments follow its name.
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// --- the table and its order ---------------------------------------------------------------

TEST(CommandTable, EveryCommandIsReachedByItsOwnText) {
  // A command that contains an earlier one could never be reached; the table lists the longer
  // command first wherever one contains another.
  const auto table = MainPageCommands();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // A row with the Every rule matches any URL, so it has no text of its own to find.
    if (table[i].Rule == TMatchRule::Every) continue;
    // The command sits in a course-like page URL with an extra "x" after it. If an earlier row's
    // text were contained in this one, the lookup would return that row and the index check would
    // fail.
    const std::string url = "file:///c/Text/a.htm" + std::string(table[i].Command) + "x";
    EXPECT_EQ(FindPageCommand(url), i) << table[i].Command;
  }
}

TEST(CommandTable, ContainedCommandsComeAfterTheCommandsContainingThem) {
  const auto table = MainPageCommands();
  const auto row = [&](std::string_view command) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i].Command == command) return i;
    }
    // A missing command records a failure and returns table.size(), which no real row has.
    ADD_FAILURE() << command;
    return table.size();
  };
  EXPECT_LT(row("#_showMarkCommon"), row("#_showMark"));
  EXPECT_EQ(FindPageCommand("a.htm#_showMarkCommon"), row("#_showMarkCommon"));
  // "#_showMark_3" does not contain "#_showMarkCommon", so the lookup goes on to the shorter row.
  EXPECT_EQ(FindPageCommand("a.htm#_showMark_3"), row("#_showMark"));
  // The popup is hidden between the view's commands and the window's.
  EXPECT_EQ(table[row("#_getstatPhon") + 1].Rule, TMatchRule::Every);
  EXPECT_EQ(row("#_getstatPhon") + 2, row("#_minimize"));
  // The volume control row is last, and its outcome NotTaken lets the navigation continue after it
  // runs.
  EXPECT_EQ(table[row("#_showvolumecontrol")].Outcome, TCommandOutcome::NotTaken);
  EXPECT_EQ(row("#_showvolumecontrol"), table.size() - 1);
}

TEST(CommandTable, TheFirstCommandFoundWinsEvenInsideALongerWord) {
  const auto command_of = [](std::string_view url) {
    const auto row = FindPageCommand(url);
    // FindPageCommand returns an empty optional when no row matches; that case is reported as
    // "none".
    return row ? std::string(MainPageCommands()[*row].Command) : std::string("none");
  };
  const struct {
    const char* url;
    const char* command;
  } cases[] = {
      {"a.htm#_automatic", "#_auto"},
      {"a.htm#_closeAll", "#_close"},
      {"a.htm#_userleftmost", "#_userleft"},
      {"a.htm#_USERLEFT", "#_userleft"},    // M: either case
      {"a.htm#_CLOSE", "none"},             // P: exact case
      {"a.htm#_TEXT=Lesson", "none"},       //
      {"a.htm#_text=x#_close", "#_close"},  // table order, not URL order
      {"a.htm#_replayuser#_showMarkCommon", "#_replayuser"},
      {"a.htm#formstat=x.htm", "#FormStat="},
      {"a.htm?FORMBLANK=x.htm", "FormBlank="},
      {"a.htm#_setmenu=1", "#_setmenu="},
      {"a.htm#_menu=1", "#_menu="},
      {"a.htm#_dofindword", "#_dofindword"},
      {"a.htm#_findword=x", "#_findword="},
      {"a.htm#top", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(command_of(c.url), c.command) << c.url;
}

// Each fragment is taken by the first handler in the chain, and the log prefix names it: Dict,
// Audi, Ex1 or AEx1, or the view's calls for the window's rows. A second command in the same URL
// never runs.
TEST_F(Commands, TheChainOffersAUrlToTheSoundLinkTheExercisesAndTheWindowInTurn) {
  Create();
  ShowPages();
  form_->Window().Show();
  const struct {
    const char* fragment;
    std::vector<std::string> calls;
  } cases[] = {
      {"#_sb=cat#_close", {"ClearUserSound", "SetBrowser", "LoadSound cat#_close 0"}},  // a link takes the rest
      {"#_playdict#_initAudi", {"Dict #_playdict"}},
      {"#_initDictF=a.ini", {"Dict #_initDictF="}},
      {"#_nextaudi#_click=a", {"Audi #_nextaudi"}},
      {"#_click1=a,b#_playAEx1=1", {"Ex1 #_click1="}},
      {"#_clickAEx1=yes#_replayuser", {"AEx1 #_clickAEx1="}},
      {"#_getstatPhAudi", {"Audi #_getstatPhAudi"}},
      {"#_replayuser", {"RePlayUser"}},
  };
  for (const auto& c : cases) {
    log_.clear();
    EXPECT_TRUE(Run(c.fragment)) << c.fragment;
    EXPECT_EQ(log_, c.calls) << c.fragment;
  }
  // "#_close" appears in the first case but was never run, so the window is still visible.
  EXPECT_TRUE(form_->Window().Visible()) << "no later step ran";
}

TEST_F(Commands, SoundLinksPlayTheModelAndArmTheAutoPlayCountdown) {
  Create();
  ShowPages();
  form_->view->ModelDuration = 1234;
  PhonVar.MarkPending = true;
  // "[id=3]" after the name becomes the sound index 3. A plain "#_sb=" gives 0 and "#_sf=" gives
  // -1, as the logs show.
  EXPECT_TRUE(Run("#_sb=cat[id=3]"));
  EXPECT_THAT(log_, ElementsAre("ClearUserSound", "SetBrowser", "LoadSound cat 3"));
  // A sound link clears the pending mark.
  EXPECT_FALSE(PhonVar.MarkPending);
  EXPECT_EQ(form_->AutoCountdown, 14);  // 1234 div 100 + 2
  log_.clear();
  EXPECT_TRUE(Run("#_sf=a b.wav"));
  EXPECT_THAT(log_, ElementsAre("ClearUserSound", "SetBrowser", "LoadSound a b.wav -1"));
  // The page's animated picture gets its own address written back.
  EXPECT_NE(Pane(1).Html().find("src=\"file://"), std::string::npos) << Pane(1).Html();
}

TEST_F(Commands, SoundLinksAreOnlyTheMainPanes) {
  Create();
  ShowPages();
  // Sound links and dictionary commands from the navigator or top panes are not taken and call
  // nothing.
  EXPECT_FALSE(Offer(2, PageUrl("Navigate/Lesson 1.htm", "#_sb=cat")));
  EXPECT_FALSE(Offer(3, PageUrl("Top/orv_top.htm", "#_playdict")));
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_TRUE(Offer(1, Command("#_sb=cat")));
}

// --- arguments -----------------------------------------------------------------------------

TEST_F(Commands, ArgumentsAreTheRestOfTheUrlInItsOwnCase) {
  Create();
  ShowPages();
  const struct {
    const char* fragment;
    const char* script;
  } cases[] = {
      {"#_setnavig='Abc'", "SetNavigator('Abc')"},
      {"#_SETNAVIG=AbC", "SetNavigator(AbC)"},
      {"#_setnavig=", "SetNavigator()"},
      {"#_setnavig=1,2#3", "SetNavigator(1,2#3)"},
  };
  for (const auto& c : cases) {
    ClearScripts();
    EXPECT_TRUE(form_->ExecCommand(kMenuPane, Command(c.fragment))) << c.fragment;
    // Scripts(2) reads the navigator pane, where SetNavigator runs.
    EXPECT_THAT(Scripts(2), ElementsAre(c.script)) << c.fragment;
  }
  // A command without "=" takes no argument, whatever follows it.
  EXPECT_TRUE(Run("#_userleft=5"));
  EXPECT_THAT(log_, ElementsAre("ShiftUserLeft"));
}

TEST_F(Commands, StructureNamesAreTrimmedAndAResetIndexReloadsThePage) {
  CommandsForm& form = Create();
  ShowPages();
  // Surrounding spaces are trimmed; Lesson 2 is structure item 2, so both indexes become 2.
  EXPECT_TRUE(Run("#_text= Lesson 2 "));
  EXPECT_EQ(form.LastTextItem, 2);
  EXPECT_EQ(form.TextIndex, 2);
  EXPECT_EQ(Pane(1).LocationUrl(), Utf16(PageUrl("Text/Lesson 2.htm")));
  const int loads = Pane(1).LoadCount();
  // Names match without regard to case, and the same item again reloads the page instead of
  // leaving it in place.
  EXPECT_TRUE(Run("#_text=lesson 2"));
  EXPECT_EQ(Pane(1).LoadCount(), loads + 1) << "the same name again reloads the page";

  form.view->ModelPicture = true;
  // An unknown name sets both indexes to -1 and clears ModelPicture, but loads no page.
  EXPECT_TRUE(Run("#_text=No such item"));
  EXPECT_EQ(form.LastTextItem, -1);
  EXPECT_EQ(form.TextIndex, -1);
  EXPECT_FALSE(form.view->ModelPicture);
  EXPECT_EQ(Pane(1).LoadCount(), loads + 1) << "a name not in the structure shows nothing";

  // "#_menu=" loads the item into the navigator pane and "#_top=" into the top pane, both from the
  // top pane's URL, and each sets its own index to 0.
  EXPECT_TRUE(form.ExecCommand(kTopPane, PageUrl("Top/orv_top.htm", "#_menu=Lesson 1")));
  EXPECT_EQ(Pane(2).LocationUrl(), Utf16(PageUrl("Navigate/Lesson 1.htm")));
  EXPECT_TRUE(form.ExecCommand(kTopPane, PageUrl("Top/orv_top.htm", "#_top=Lesson 1")));
  EXPECT_EQ(Pane(3).LocationUrl(), Utf16(PageUrl("Top/Lesson 1.htm")));
  EXPECT_EQ(form.MenuIndex, 0);
  EXPECT_EQ(form.TopIndex, 0);
}

TEST_F(Commands, HomeShowsTheFirstItemInEveryPaneAndHistoryMovesTheMainPane) {
  CommandsForm& form = Create();
  ShowPages();
  EXPECT_TRUE(Run("#_text=Lesson 2"));
  // Home loads item 0 into all three panes.
  EXPECT_TRUE(Run("#_clickhome"));
  EXPECT_EQ(Pane(1).LocationUrl(), Utf16(PageUrl("Text/Lesson 1.htm")));
  EXPECT_EQ(Pane(2).LocationUrl(), Utf16(PageUrl("Navigate/Lesson 1.htm")));
  EXPECT_EQ(Pane(3).LocationUrl(), Utf16(PageUrl("Top/Lesson 1.htm")));
  EXPECT_EQ(form.TextIndex, 0);

  EXPECT_TRUE(Run("#_clickback"));
  EXPECT_EQ(Pane(1).LocationUrl(), Utf16(PageUrl("Text/Lesson 2.htm")));
  // Going back through history leaves the text index at -1 even though the page is an item of the
  // structure.
  EXPECT_EQ(form.TextIndex, -1);
  EXPECT_TRUE(form.CanGoForward);
  EXPECT_TRUE(Run("#_clickfw"));
  EXPECT_EQ(Pane(1).LocationUrl(), Utf16(PageUrl("Text/Lesson 1.htm")));
  EXPECT_FALSE(form.CanGoForward);
  // Forward with nowhere to go is still taken, so the URL goes no further down the chain, and the
  // page stays as it was.
  EXPECT_TRUE(Run("#_clickfw")) << "taken even with nowhere to go";
  EXPECT_EQ(Pane(1).LocationUrl(), Utf16(PageUrl("Text/Lesson 1.htm")));
}

// --- script texts --------------------------------------------------------------------------

TEST_F(Commands, ScriptsGoToTheirPanesWithTheExactTexts) {
  Create();
  ShowPages();
  // The quotes are part of the value, so SetLang receives them verbatim.
  PhonVar.CurLang = "'en'";
  const struct {
    int from_pane;
    const char* fragment;
    std::vector<std::string> scripts;
  } cases[] = {
      {1, "#_setnavig='3'", {"2: SetNavigator('3')"}},
      {2, "#_setmenu=2,'x'", {"3: SetMainMenu(2,'x')"}},
      {3, "#_findword='dom'", {"1: DoFindWord('dom')"}},
      {1, "#_dofindword", {"1: DoFindWord('dom')"}},
      {1, "#_dofindword", {}},  // the word was used up
      {1, "#_doreloadmenu", {"3: ReloadMenu()"}},
      {1, "#_doreloadnavig", {"2: ReloadNavig()"}},
      {2, "#_doreloadtext", {"1: ReloadText()"}},
      {2, "#_dosetlang", {"2: SetLang('en')"}},
      {3, "#_dosetlang", {"3: SetLang('en')"}},
      {1, "#_auto", {"1: AutoClick()"}},
      {1, "#_auto", {"1: StopAutoPlay()"}},
  };
  for (const auto& c : cases) {
    ClearScripts();
    EXPECT_TRUE(form_->ExecCommand(c.from_pane, Command(c.fragment))) << c.fragment;
    EXPECT_EQ(AllScripts(), c.scripts) << c.fragment;
  }
  for (int pane = 1; pane <= 3; ++pane) {
    // Every script call in all three panes is made in JavaScript.
    for (const auto& call : Pane(pane).Scripts()) EXPECT_EQ(call.language, u"JavaScript");
  }
}

TEST_F(Commands, LanguageScriptsNeedALanguageAndAPage) {
  Create();
  ShowPages();
  PhonVar.CurLang = "'en'";
  // The debug pane sends a bare fragment that belongs to no page, so no language script runs even
  // with a language set.
  EXPECT_TRUE(form_->ExecCommand(kDebugPane, "#_dosetlang"));
  PhonVar.CurLang.clear();
  // With no language set, no script runs even from a page.
  EXPECT_TRUE(form_->ExecCommand(kMenuPane, Command("#_dosetlang")));
  EXPECT_THAT(AllScripts(), IsEmpty());
  // A pane without a page takes no script and raises nothing.
  CommandsForm& form = *form_;
  // With no browser in the pane, neither a named call nor a call to an unknown pane number may
  // escape as an exception.
  form.WebBrowser2 = nullptr;
  form.SetNavigator("1");
  form.CallScript(7, "X()", "");
  EXPECT_THAT(escaped_, IsEmpty());
}

TEST_F(Commands, FindWordsAreReadInTheEncodingTheirPaneSent) {
  Create();
  ShowPages();
  const std::string dom_utf8 = "\xD0\xB4\xD0\xBE\xD0\xBC";  // Cyrillic "dom"
  const std::string dom_1251 = "\xE4\xEE\xEC";
  EXPECT_TRUE(form_->ExecCommand(kTopPane, Command("#_findword='" + dom_utf8 + "'")));
  EXPECT_TRUE(form_->ExecCommand(kTextPane, Command("#_dofindword")));
  // Both spellings of the word reach the script as the same UTF-8 text.
  EXPECT_TRUE(form_->ExecCommand(kTextPane, Command("#_findword='" + dom_1251 + "'")));
  const std::string expected = "DoFindWord('" + dom_utf8 + "')";
  EXPECT_THAT(Scripts(1), ElementsAre(expected, expected, expected));
}

TEST_F(Commands, FormResizeCallsBothPanes) {
  Create();
  ShowPages();
  form_->FormResize();
  // Resizing calls FormResize in the text pane, then FormResizeN in the navigator pane.
  EXPECT_THAT(AllScripts(), ElementsAre("1: FormResize()", "2: FormResizeN()"));
}

// --- auto-play -----------------------------------------------------------------------------

TEST_F(Commands, AutoPlayAsksForTheNextItemOneTickAfterTheCountdownRunsOut) {
  Create();
  ShowPages();
  form_->FormShow();
  // 250 / 100 + 2 gives 4, the same formula as 1234 giving 14 above.
  form_->view->ModelDuration = 250;  // countdown 4
  EXPECT_TRUE(Run("#_auto"));
  EXPECT_TRUE(Run("#_sb=cat"));
  ASSERT_EQ(form_->AutoCountdown, 4);
  ClearScripts();
  log_.clear();
  std::vector<std::vector<std::string>> per_tick;
  for (int tick = 1; tick <= 6; ++tick) {
    gui_->AdvanceTime(100);
    per_tick.push_back(Scripts(1));
    ClearScripts();
  }
  const std::vector<std::string> none;
  const std::vector<std::string> pair = {"AutoNext()", "AutoClick()"};
  // Each tick is 100 ms. The countdown of 4 runs out over four ticks, and on the fifth and every
  // later tick the text pane gets AutoNext and then AutoClick.
  EXPECT_EQ(per_tick, (std::vector<std::vector<std::string>>{none, none, none, none, pair, pair}));
  // The exercises tick on every tick, in their order.
  ASSERT_EQ(log_.size(), 18u);
  EXPECT_THAT(std::vector<std::string>(log_.begin(), log_.begin() + 3),
              ElementsAre("Dict tick", "Audi tick", "AEx1 tick"));
}

TEST_F(Commands, AutoPlayStopsWithANewPageARecordingAndTheHiddenWindow) {
  Create();
  ShowPages();
  form_->FormShow();
  EXPECT_TRUE(Run("#_auto"));
  EXPECT_TRUE(form_->AutoPlayOn);
  EXPECT_TRUE(Run("#_text=Lesson 2"));
  // Loading another item stops auto-play, and the text pane gets StopAutoPlay after the earlier
  // AutoClick.
  EXPECT_FALSE(form_->AutoPlayOn);
  EXPECT_THAT(Scripts(1), ElementsAre("AutoClick()", "StopAutoPlay()"));

  EXPECT_TRUE(Run("#_auto"));
  ClearScripts();
  // Starting a simple recording also stops it.
  EXPECT_TRUE(Run("#_startsimplerecord"));
  EXPECT_FALSE(form_->AutoPlayOn);
  EXPECT_THAT(Scripts(1), ElementsAre("StopAutoPlay()"));

  EXPECT_TRUE(Run("#_auto"));
  form_->FormHide();
  EXPECT_FALSE(form_->AutoPlayOn);
  // Hiding the window stops auto-play and the timer, so a second of fake time brings no ticks and
  // no scripts.
  EXPECT_FALSE(form_->Timer1->Enabled());
  ClearScripts();
  log_.clear();
  gui_->AdvanceTime(1000);
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_THAT(AllScripts(), IsEmpty());
}

// --- the solving-time countdown ------------------------------------------------------------

TEST_F(Commands, TheCountdownShowsItsStartTwiceAndLocksThePageAfterZero) {
  CommandsForm& form = Create();
  EXPECT_TRUE(Run("#_text=Lesson 2"));
  ClearScripts();
  EXPECT_TRUE(Run("#_solveTime=3,5"));
  // Lesson 2 is item 2: 2 × 1000 + 5 gives key 2005.
  EXPECT_EQ(form.SolveKey, 2005);
  EXPECT_TRUE(form.SolveTimer->Enabled());
  std::vector<std::string> shown = Scripts(1);
  ClearScripts();
  for (int second = 1; second <= 4; ++second) {
    gui_->AdvanceTime(1000);
    for (const std::string& code : Scripts(1)) shown.push_back(code);
    ClearScripts();
    if (second < 4) {
      EXPECT_THAT(Texts(), IsEmpty()) << "second " << second;
    }
  }
  // The start value is shown at once and again on the first tick, then each second counts down. At
  // zero the page is locked and "End of time" is shown.
  EXPECT_THAT(shown, ElementsAre("SetTimerText(3)", "SetTimerText(3)", "SetTimerText(2)", "SetTimerText(1)",
                                 "SetTimerText(0)", "LockPage()"));
  EXPECT_THAT(Texts(), ElementsAre("End of time"));
  // After zero the timer is off, so three more seconds add no script.
  EXPECT_FALSE(form.SolveTimer->Enabled());
  gui_->AdvanceTime(3000);
  EXPECT_THAT(Scripts(1), IsEmpty());
}

TEST_F(Commands, AStoppedCountdownResumesOnTheSameItemAndId) {
  CommandsForm& form = Create();
  EXPECT_TRUE(Run("#_text=Lesson 2"));
  EXPECT_TRUE(Run("#_solveTime=30,5"));
  gui_->AdvanceTime(5000);
  // Five seconds of 30 leave 25.
  EXPECT_EQ(form.SolveSecondsLeft, 25);
  // -1 stops the countdown, keeps its seconds under the key 2005 and sets the current key to -1.
  EXPECT_TRUE(Run("#_solveTime=-1"));
  EXPECT_FALSE(form.SolveTimer->Enabled());
  EXPECT_EQ(form.SolveKey, -1);

  // Another id on the same item starts afresh; the first one resumes.
  EXPECT_TRUE(Run("#_solveTime=30,6"));
  EXPECT_EQ(form.SolveSecondsLeft, 30);
  ClearScripts();
  EXPECT_TRUE(Run("#_solveTime=30,5"));
  EXPECT_EQ(form.SolveKey, 2005);
  // Key 2005 resumes with its 25 seconds and shows that value once.
  EXPECT_EQ(form.SolveSecondsLeft, 25);
  EXPECT_THAT(Scripts(1), ElementsAre("SetTimerText(25)"));
  std::int32_t saved = 0;
  ASSERT_TRUE(form.SolveStore->Get(2006, saved));
  // Switching back to 2005 saved 30 under 2006, since no time had run on that key.
  EXPECT_EQ(saved, 30);

  // A countdown that ran out stays out: its 0 is saved and keeps the timer off.
  gui_->AdvanceTime(27000);
  EXPECT_FALSE(form.SolveTimer->Enabled());
  ClearScripts();
  EXPECT_TRUE(Run("#_solveTime=30,5"));
  EXPECT_EQ(form.SolveSecondsLeft, 0);
  EXPECT_FALSE(form.SolveTimer->Enabled());
  // Restarting a key saved at zero leaves the timer off and shows nothing.
  EXPECT_THAT(Scripts(1), IsEmpty());
}

TEST_F(Commands, CountdownArgumentsThatAreNoNumbers) {
  CommandsForm& form = Create();
  EXPECT_TRUE(Run("#_text=Lesson 2"));
  // Seconds that are no number stop the countdown; an id that is none makes a key of -1,
  // which is never saved.
  EXPECT_TRUE(Run("#_solveTime=10,x"));
  // An id that is no number gives key -1, but the timer still runs.
  EXPECT_EQ(form.SolveKey, -1);
  EXPECT_TRUE(form.SolveTimer->Enabled());
  EXPECT_TRUE(Run("#_solveTime=ten,5"));
  EXPECT_FALSE(form.SolveTimer->Enabled());
  // Key -1 is never stored, so the store is empty after both steps.
  EXPECT_EQ(form.SolveStore->Count(), 0);
  // Unlike a missing field, arguments that are no numbers write no console error.
  EXPECT_THAT(ConsoleErrors(), IsEmpty());
  // A negative count changes nothing more.
  EXPECT_TRUE(Run("#_solveTime=-5,5"));
  EXPECT_EQ(form.SolveKey, 2005);
  // A negative count sets the key from the id but does not start the timer.
  EXPECT_FALSE(form.SolveTimer->Enabled());
}

TEST_F(Commands, ANegativeCountNeverLeavesARunningCountdownGoingBelowZero) {
  CommandsForm& form = Create();
  EXPECT_TRUE(Run("#_text=Lesson 2"));
  EXPECT_TRUE(Run("#_solveTime=30,5"));
  ASSERT_TRUE(form.SolveTimer->Enabled());
  EXPECT_TRUE(Run("#_solveTime=-5,6"));
  // The running 2005 countdown is saved, and the key moves to 2006 with the timer off.
  EXPECT_EQ(form.SolveKey, 2006);
  EXPECT_FALSE(form.SolveTimer->Enabled());
  ClearScripts();
  gui_->AdvanceTime(3000);
  EXPECT_THAT(Scripts(1), IsEmpty());
  // The countdown it replaced was saved and resumes.
  EXPECT_TRUE(Run("#_solveTime=30,5"));
  // The saved 2005 countdown had run no whole second, so it resumes at 30.
  EXPECT_EQ(form.SolveSecondsLeft, 30);
  EXPECT_TRUE(form.SolveTimer->Enabled());
}

// --- faults mended: bad numbers and the key's range ------------------------------------------

TEST_F(Commands, BadNumbersInArgumentsAreConsoleErrorsNotExceptions) {
  CommandsForm& form = Create();
  ShowPages();
  PhonVar.UseMark = true;
  form.view->UserPresent = true;
  const struct {
    const char* fragment;
    const char* error;
  } cases[] = {
      {"#_showMark_1x", "Error: #_showMark: \"1x\" is not a valid integer value"},
      {"#_showMark_", "Error: #_showMark: \"\" is not a valid integer value"},
      {"#_replaymodel_x_2", "Error: #_replaymodel: \"x\" is not a valid integer value"},
      {"#_replaymodel_32", "Error: #_replaymodel: field 1 of the argument is missing"},
      {"#_replaymodel2", "Error: #_replaymodel: field 1 of the argument is missing"},
      {"#_solveTime=", "Error: #_solveTime=: field 1 of the argument is missing"},
      {"#_solveTime=30", "Error: #_solveTime=: field 2 of the argument is missing"},
      {"#_setCurrentEx=", "Error: #_setCurrentEx=: field 1 of the argument is missing"},
  };
  for (const auto& c : cases) {
    // Button1Click empties the console, so each case sees only its own error.
    console_->Button1Click();
    log_.clear();
    EXPECT_TRUE(Run(c.fragment)) << c.fragment;
    // Each error names the table row that matched and either the field text that failed to parse
    // or the field that is missing.
    EXPECT_THAT(ConsoleErrors(), ElementsAre(c.error)) << c.fragment;
    EXPECT_FALSE(Contains(log_, "ShowMark")) << c.fragment;
    EXPECT_FALSE(Contains(log_, "RePlayModel")) << c.fragment;
  }
  // A failed command stops before its action, so no popup, timer, exception or message box
  // follows.
  EXPECT_THAT(form.popups, IsEmpty());
  EXPECT_FALSE(form.SolveTimer->Enabled());
  EXPECT_THAT(escaped_, IsEmpty());
  EXPECT_THAT(Texts(), IsEmpty());
}

TEST_F(Commands, SegmentNumbersReachTheView) {
  CommandsForm& form = Create();
  ShowPages();
  // Fields after the command are split on "_", and the first field, 3, picks the segment; without
  // fields the whole model is replayed.
  EXPECT_TRUE(Run("#_replaymodel_3_2"));
  EXPECT_TRUE(Run("#_replaymodel"));
  EXPECT_THAT(log_, ElementsAre("RePlayModelSegment 3", "RePlayModel"));
  EXPECT_THAT(ConsoleLines(), ElementsAre("Test: com_replaymodel", "Test: com_replaymodel"));
  // The console lines for this command are test lines written in white, not errors.
  EXPECT_EQ(console_->RichEdit1().Lines()[0].color, kConsoleWhite);
  form.view->UserPresent = true;
  log_.clear();
  EXPECT_TRUE(Run("#_showMark_12"));
  // Only "ShowMark 12" is logged, so the bare command shows the common mark through another path
  // that writes nothing to this log.
  EXPECT_TRUE(Run("#_showMark"));  // without a segment the common mark is shown
  EXPECT_THAT(log_, ElementsAre("ShowMark 12"));
}

TEST_F(Commands, SolveKeysOutOfRangeAreRefused) {
  CommandsForm& form = Create();
  EXPECT_TRUE(Run("#_text=Lesson 2"));
  // 2 × 1000 + 2147483000 = 2147485000, above 2147483647.
  EXPECT_TRUE(Run("#_solveTime=30,2147483000"));  // + 2 * 1000 passes the 32-bit range
  EXPECT_TRUE(Run("#_text=No such item"));
  // After the unknown item the index is -1: -1000 - 2147483600 = -2147484600, below -2147483648.
  EXPECT_TRUE(Run("#_solveTime=30,-2147483600"));  // + (-1) * 1000 passes it below
  EXPECT_THAT(ConsoleErrors(), ElementsAre("Error: #_solveTime=: the id 2147483000 on item 2 gives no valid key",
                                           "Error: #_solveTime=: the id -2147483600 on item -1 gives no valid key"));
  EXPECT_FALSE(form.SolveTimer->Enabled());
  EXPECT_EQ(form.SolveKey, -1);
  // The largest key that fits is used.
  EXPECT_TRUE(Run("#_text=Lesson 2"));
  EXPECT_TRUE(Run("#_solveTime=30,2147481647"));
  // 2 × 1000 + 2147481647 is exactly 2147483647, the largest key.
  EXPECT_EQ(form.SolveKey, 2147483647);
}

// --- the current exercise --------------------------------------------------------------------

TEST_F(Commands, TheExerciseKeyIsThePageRelativeToTheProgramFolderAndAName) {
  CommandsForm& form = Create();
  EXPECT_TRUE(Run("#_setCurrentEx=ex1~3"));
  // The key is the page path relative to the program folder, with backslashes, followed by the
  // name before "~"; the number after "~" becomes the statistics count.
  EXPECT_EQ(PhonVar.CurrentEx, "Text\\Lesson 1.htmex1");
  EXPECT_EQ(form.view->Stat->Count, 3);
  form.view->Stat->Count = 9;
  EXPECT_TRUE(Run("#_setCurrentEx=ex1~4"));
  // Selecting the current key again loads nothing and keeps the count as it is.
  EXPECT_EQ(form.view->Stat->Count, 9) << "the same key changes nothing";
  EXPECT_TRUE(Run("#_SETCURRENTEX=ex2~many"));
  EXPECT_EQ(PhonVar.CurrentEx, "Text\\Lesson 1.htmex2");
  // With a count that is no number, the count is 0.
  EXPECT_EQ(form.view->Stat->Count, 0);
  // Stat.Load runs once for each new key, and not for the repeated key.
  EXPECT_THAT(log_, ElementsAre("Stat.Load Text\\Lesson 1.htmex1", "Stat.Load Text\\Lesson 1.htmex2"));
  // A missing count still selects the exercise; the count stays as loaded.
  EXPECT_TRUE(Run("#_setCurrentEx=ex3"));
  EXPECT_EQ(PhonVar.CurrentEx, "Text\\Lesson 1.htmex3");
  // Only the missing count wrote an error; the earlier count that was no number added none.
  EXPECT_EQ(ConsoleErrors().size(), 1u);
  // Pages beside the program folder climb out of it.
  EXPECT_TRUE(form.ExecCommand(kDebugPane, "file://" + base_ + "/other/x.htm#_setCurrentEx=e~1"));
  // A page outside the program folder gets a key that starts with "..\\".
  EXPECT_EQ(PhonVar.CurrentEx, "..\\other\\x.htme");
}

TEST_F(Commands, AnExerciseKeyTheStatisticsFileCannotHoldIsToldOnceAndKeepsNoMarks) {
  CommandsForm& form = Create();
  EXPECT_TRUE(Run("#_setCurrentEx=ok~1"));
  form.view->Stat->SetValue(u"word", 7);
  form.view->Stat->Save();
  const std::string stat_file = PhonVar.WorkPath(PhonVar.StatFile);
  const std::string stored = platform::IniFile(stat_file).ReadString("Phon", "Text\\Lesson 1.htmok", "");
  ASSERT_FALSE(stored.empty());
  // "a=b" holds "=" and "ex1 " ends in a space, so neither can be an ini key in the statistics
  // file.
  for (const char* name : {"a=b", "ex1 "}) {
    SCOPED_TRACE(name);
    console_->RichEdit1().Clear();
    EXPECT_TRUE(Run(std::string("#_setCurrentEx=") + name + "~2"));
    // The refused key leaves no exercise selected, so the Save that follows writes nothing for it.
    EXPECT_EQ(PhonVar.CurrentEx, "");
    EXPECT_EQ(ConsoleErrors().size(), 1u);
    form.view->Stat->SetValue(u"word", 3);
    EXPECT_NO_THROW(form.view->Stat->Save());
  }
  // The Phon section still holds only the first key, with its value unchanged.
  EXPECT_EQ(platform::IniFile(stat_file).ReadSection("Phon"), std::vector<std::string>{"Text\\Lesson 1.htmok"});
  EXPECT_EQ(platform::IniFile(stat_file).ReadString("Phon", "Text\\Lesson 1.htmok", ""), stored);
}

// --- the view's commands -------------------------------------------------------------------

TEST_F(Commands, ViewCommandsCallTheView) {
  CommandsForm& form = Create();
  ShowPages();
  PhonVar.UseMark = true;
  const struct {
    const char* fragment;
    std::vector<std::string> calls;
  } cases[] = {
      {"#_replayuser", {"RePlayUser"}},
      {"#_showSoundBorders", {"Redraw"}},
      {"#_userleft", {"ShiftUserLeft"}},
      {"#_UserRight", {"ShiftUserRight"}},
      {"#_userexpand", {"WidthUserExpand"}},
      {"#_usercramp", {"WidthUserCramp"}},
      {"#_getstatPhon", {"ShowStatPhon"}},
      {"#_phonredraw", {"Redraw"}},
      {"#_startrecord", {}},  // no model picture yet
      {"#_startsimplerecord", {"StartSimpleRecord"}},
      {"#_stoprecord", {"ShowUserSound"}},
      {"#_valuate", {"Valuation", "ShowUserSound"}},
      {"#_auto", {"StopPlay"}},
  };
  for (const auto& c : cases) {
    log_.clear();
    EXPECT_TRUE(Run(c.fragment)) << c.fragment;
    EXPECT_EQ(log_, c.calls) << c.fragment;
  }
  EXPECT_TRUE(PhonVar.DrawBorders);
  form.view->ModelPicture = true;
  form.view->recording = true;
  log_.clear();
  EXPECT_TRUE(Run("#_startrecord"));
  EXPECT_TRUE(Run("#_auto"));
  // While recording, "#_auto" stops the recording instead of the playback.
  EXPECT_THAT(log_, ElementsAre("StartRecord", "StopRecord"));
  PhonVar.UseMark = false;
  log_.clear();
  EXPECT_TRUE(Run("#_valuate"));
  // With UseMark off, "#_valuate" calls nothing on the view.
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_TRUE(Contains(ConsoleLines(), "Test: com_stoprecord"));
}

TEST_F(Commands, MarkPagesOpenOnlyWhenThereIsAMarkToShow) {
  CommandsForm& form = Create();
  ShowPages();
  const std::string marks = Course("Mark/");
  const std::pair<std::string, std::string> common{marks, "MarkCommon.xml,200,100,400,320,CommonMark"};
  const std::pair<std::string, std::string> mark{marks, "Mark.xml,200,100,400,320,Mark"};
  // Sets every condition the mark pages check, and clears the pending valuation and earlier popups
  // so each case starts fresh.
  const auto setup = [&](bool user, int type, bool recording, bool use_mark, bool word, bool pending) {
    form.view->UserPresent = user;
    PhonVar.SoundType = static_cast<std::uint8_t>(type);
    form.view->recording = recording;
    PhonVar.UseMark = use_mark;
    PhonVar.UseMarkWord = word;
    PhonVar.MarkPending = pending;
    form.view->ValuationPending = false;
    form.popups.clear();
  };
  setup(true, 2, false, true, false, false);
  // Only the first matching row runs, so one URL with both commands opens only the common mark.
  EXPECT_TRUE(Run("#_showMarkCommon#_showMark"));
  EXPECT_THAT(form.popups, ElementsAre(common));
  // A phrase mark leaves the valuation pending; MarkPending is not changed.
  EXPECT_TRUE(form.view->ValuationPending);
  EXPECT_TRUE(PhonVar.MarkPending);
  setup(true, 2, false, true, true, false);
  EXPECT_TRUE(Run("#_showMarkCommon"));
  EXPECT_THAT(form.popups, ElementsAre(common));
  EXPECT_FALSE(form.view->ValuationPending) << "a word mark is valuated at once";
  // Each tuple breaks one condition alone: no user, type 1, recording, or UseMark off. Each is
  // enough to show no common mark.
  for (const auto& off : {std::make_tuple(false, 2, false, true), std::make_tuple(true, 1, false, true),
                          std::make_tuple(true, 2, true, true), std::make_tuple(true, 2, false, false)}) {
    setup(std::get<0>(off), std::get<1>(off), std::get<2>(off), std::get<3>(off), false, false);
    EXPECT_TRUE(Run("#_showMarkCommon"));
    EXPECT_THAT(form.popups, IsEmpty());
  }

  setup(true, 0, false, true, false, false);
  // Type 0 shows the mark page even without a pending mark.
  EXPECT_TRUE(Run("#_showMark"));
  EXPECT_THAT(form.popups, ElementsAre(mark));
  setup(true, 2, false, true, false, true);
  EXPECT_TRUE(Run("#_showMark"));
  EXPECT_THAT(form.popups, ElementsAre(mark));
  setup(true, 2, false, true, false, false);
  EXPECT_TRUE(Run("#_showMark"));
  EXPECT_THAT(form.popups, IsEmpty()) << "a phrase mark waits until it is pending";
  setup(true, 3, false, true, true, true);
  EXPECT_TRUE(Run("#_showMark"));
  EXPECT_THAT(form.popups, IsEmpty()) << "type 3 is never marked";
  setup(true, 0, false, true, false, false);
  // With show_mark_answer off, a segment mark shows nothing.
  form.view->show_mark_answer = false;
  EXPECT_TRUE(Run("#_showMark_4"));
  EXPECT_THAT(form.popups, IsEmpty());
}

// --- the window ----------------------------------------------------------------------------

TEST_F(Commands, WindowCommands) {
  CommandsForm& form = Create();
  ShowPages();
  form.Window().Show();
  EXPECT_TRUE(Run("#_maximize"));
  EXPECT_EQ(form.Window().GetWindowState(), platform::WindowState::Maximized);
  // A second "#_maximize" restores the window to normal.
  EXPECT_TRUE(Run("#_maximize"));
  EXPECT_EQ(form.Window().GetWindowState(), platform::WindowState::Normal);
  EXPECT_TRUE(form.Window().CaptionBar());
  // "#_minimize" minimizes the application while the caption bar stays.
  EXPECT_TRUE(Run("#_minimize"));
  EXPECT_TRUE(gui_->Minimized());
  EXPECT_TRUE(Run("#_close"));
  EXPECT_FALSE(form.Window().Visible());
}

TEST_F(Commands, ThePopupIsHiddenByEveryUrlPastTheViewsCommands) {
  CommandsForm& form = Create();
  ShowPages();
  const struct {
    const char* fragment;
    bool taken;
    bool hidden;
  } cases[] = {
      {"#_replayuser", true, false}, {"#_getstatPhon", true, false}, {"#_minimize", true, true},
      {"#_nothing", false, true},    {"#top", false, true},
  };
  for (const auto& c : cases) {
    FormBlank->Window().Show();
    EXPECT_EQ(form.ExecCommand(kTextPane, Command(c.fragment)), c.taken) << c.fragment;
    EXPECT_EQ(!FormBlank->Window().Visible(), c.hidden) << c.fragment;
  }
  FormBlank->Window().Show();
  EXPECT_FALSE(form.ExecCommand(kDebugPane, ""));
  // An empty command is not taken, but it still hides the popup.
  EXPECT_FALSE(FormBlank->Window().Visible()) << "an empty command from the debug window";
}

TEST_F(Commands, TheVolumeControlStartsAndTheNavigationGoesOn) {
  CommandsForm& form = Create();
  ShowPages();
  const std::string bin = base_ + "/bin";
  std::filesystem::create_directories(bin);
  const std::string marker = base_ + "/started";
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path != nullptr ? old_path : "";
  ::setenv("PATH", bin.c_str(), 1);
  // PATH holds only the empty bin folder, so the program is not found. The navigation is still not
  // taken, which lets the pane go on.
  EXPECT_FALSE(form.ExecCommand(kTextPane, Command("#_showvolumecontrol")));
  EXPECT_THAT(ConsoleErrors(), ElementsAre("Error: no volume control program found (pavucontrol)"));

  // The script writes the marker file when it runs, which shows from outside that it started.
  std::ofstream(bin + "/pavucontrol") << "#!/bin/sh\necho started > '" << marker << "'\n";
  ::chmod((bin + "/pavucontrol").c_str(), 0755);
  // A relative search path folder is the current folder's, here the course's: nothing of it starts.
  const std::filesystem::path saved_folder = std::filesystem::current_path();
  std::filesystem::current_path(base_);
  ::setenv("PATH", ("bin:.:" + std::filesystem::path(bin).filename().string()).c_str(), 1);
  std::filesystem::copy_file(bin + "/pavucontrol", base_ + "/pavucontrol");
  EXPECT_FALSE(form.ExecCommand(kTextPane, Command("#_showvolumecontrol")));
  std::filesystem::current_path(saved_folder);
  EXPECT_THAT(ConsoleErrors(), ElementsAre("Error: no volume control program found (pavucontrol)",
                                           "Error: no volume control program found (pavucontrol)"));

  ::setenv("PATH", bin.c_str(), 1);
  // With bin as an absolute entry the program is found and started, and the row still lets the
  // navigation go on.
  EXPECT_FALSE(form.ExecCommand(kTextPane, Command("#_showvolumecontrol")));
  ::setenv("PATH", saved_path.c_str(), 1);
  // The program runs on its own, so the marker is polled for instead of being checked once.
  EXPECT_TRUE(testutil::WaitUntil([&] { return std::filesystem::exists(marker); })) << "the program was started";
  // Only the two earlier failures wrote errors; the successful start added none.
  EXPECT_EQ(ConsoleErrors().size(), 2u);
}

// --- the language --------------------------------------------------------------------------

TEST_F(Commands, LangdefSetsTheLanguageAndLoadsItsBase) {
  Create();
  EXPECT_TRUE(Run("#_langdef='en'"));
  // The language keeps its quotes, while the base name uses the text inside them: "base_" + en +
  // ".sbf".
  EXPECT_EQ(PhonVar.CurLang, "'en'");
  EXPECT_EQ(PhonVar.LoadedBaseName, "base_en.sbf");
  EXPECT_TRUE(Run("#_LANGDEF='De'"));
  EXPECT_EQ(PhonVar.CurLang, "'De'");
  EXPECT_EQ(PhonVar.LoadedBaseName, "base_De.sbf");
}

// --- safety: only the course's pages, only the course's files ---------------------------------

TEST_F(Commands, PagesFromOutsideTheCourseSendNoCommands) {
  CommandsForm& form = Create();
  ShowPages();
  form.Window().Show();
  std::filesystem::create_directories(base_ + "/other");
  const std::string outside[] = {
      "http://example.com/page.htm#_close",
      "https://example.com/#_sb=cat",
      "file://" + base_ + "/other/x.htm#_close",
      "file://" + base_ + "/prog/../other/x.htm#_close",
      "file://host" + Native("Text/Lesson 1.htm") + "#_close",
      "about:blank#_close",
  };
  for (const std::string& url : outside) {
    for (int pane = 1; pane <= 3; ++pane) {
      EXPECT_FALSE(form.IsPaneCommandUrl(pane, Utf16(url))) << url;
      // Each URL is checked in every pane, both by the decision alone and by a real offer.
      EXPECT_FALSE(Offer(pane, url)) << url;
    }
  }
  EXPECT_TRUE(form.Window().Visible());
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_TRUE(form.IsPaneCommandUrl(kTextPane, Utf16(Command("#_close"))));
  // "localhost" counts as no host, so this URL is a course page.
  EXPECT_TRUE(form.IsPaneCommandUrl(kTextPane, Utf16("file://localhost" + Native("Text/Lesson 1.htm") + "#_close")));
}

TEST_F(Commands, AWebPageInAPaneNavigatesNormally) {
  CommandsForm& form = Create();
  ShowPages();
  form.Window().Show();
  Pane(1).LoadHtml("<html><body>web</body></html>", u"http://example.com/page.htm");
  log_.clear();
  // On a web page the pane's own links navigate normally and no command runs.
  EXPECT_FALSE(Pane(1).ClickLink(u"#_close"));
  EXPECT_FALSE(Pane(1).ClickLink(u"#_sb=cat"));
  EXPECT_TRUE(form.Window().Visible());
  EXPECT_THAT(log_, IsEmpty());
  // The fragment stays part of the web page's address.
  EXPECT_EQ(Pane(1).LocationUrl(), u"http://example.com/page.htm#_sb=cat");

  // The course's own page is heard again.
  Pane(1).LoadHtml("<html><body>course</body></html>", Utf16(Native("Text/Lesson 1.htm")));
  log_.clear();
  EXPECT_TRUE(Pane(1).ClickLink(u"#_sb=cat"));
  EXPECT_TRUE(Contains(log_, "LoadSound cat 0"));
  // A course page's command is taken, and the pane stays on the page without the fragment.
  EXPECT_EQ(Pane(1).LocationUrl(), Utf16(PageUrl("Text/Lesson 1.htm")));
}

TEST_F(Commands, CourseFoldersAreFoundInAnyLetterCase) {
  Create();
  std::filesystem::create_directories(base_ + "/prog/Mark");
  // The folder is named in capitals while the disk folder is "Mark", yet files inside it are still
  // found.
  PhonVar.MarkDir = Course("MARK");  // as a course authored on Windows may name it
  EXPECT_TRUE(IsCourseFile(Course("Mark/m.htm")));
  EXPECT_TRUE(IsCoursePageUrl(Utf16(PageUrl("Text/Lesson 1.htm", "#_close"))));
  EXPECT_FALSE(IsCourseFile(Program(base_ + "/elsewhere.htm")));
  EXPECT_FALSE(IsCourseFile(""));
  // A folder is not inside itself, and "TextMore" is not inside "Text", because whole path parts
  // must match.
  EXPECT_FALSE(IsInsideFolder(Course("Text"), Course("Text/")));
  EXPECT_FALSE(IsInsideFolder(Course("TextMore/a.htm"), Course("Text/")));
}

TEST_F(Commands, PopupPagesMustBeFilesOfTheCourse) {
  CommandsForm& form = Create();
  ShowPages();
  const std::string text = Course("Text/");
  const struct {
    std::string url;
    bool shown;
    std::string folder;
  } cases[] = {
      {Command("#FormStat=stat/s.htm,1,2,3,4,Stat"), true, text},
      {Command("#formstat=sub/../s.htm"), true, text},
      {Command("#_x=1&FormBlank=../Blanks/b.htm,0,0,300,200,B"), true, text},
      {Command("#FormBlank=##TEMP##about.htm,0,0,1,1,T"), true, text},
      {Command("#FormStat=../../../../../../etc/passwd,0,0,9,9,x"), false, ""},
      {Command("#FormBlank=##TEMP##../../../etc/passwd"), false, ""},
      // A URL without "#" names no folder: its file is taken as it stands.
      {PageUrl("Text/FormBlank=/etc/passwd"), false, ""},
      {PageUrl("Text/FormBlank=Blanks/b.htm"), true, ""},
  };
  // Each URL is still taken by its row, whether the popup was shown or refused.
  for (const auto& c : cases) {
    form.popups.clear();
    console_->Button1Click();
    EXPECT_TRUE(form.ExecCommand(kTextPane, c.url)) << c.url;
    if (c.shown) {
      ASSERT_EQ(form.popups.size(), 1u) << c.url;
      EXPECT_EQ(form.popups[0].first, c.folder) << c.url;
      EXPECT_THAT(ConsoleErrors(), IsEmpty()) << c.url;
    } else {
      EXPECT_THAT(form.popups, IsEmpty()) << c.url;
      ASSERT_EQ(ConsoleErrors().size(), 1u) << c.url;
      EXPECT_NE(ConsoleErrors()[0].find("is not a file of the course"), std::string::npos);
    }
  }
  form.popups.clear();
  EXPECT_TRUE(form.ExecCommand(kTextPane, Command("#FormStat=stat/s.htm,1,2,3,4,Stat")));
  // The popup receives its argument exactly as written, position, size and name included.
  EXPECT_EQ(form.popups.at(0).second, "stat/s.htm,1,2,3,4,Stat");
}

TEST_F(Commands, SoundBasesThatLeaveTheCourseAreRefused) {
  Create();
  PhonVar.CurLang = "'ru'";
  const std::string before = PhonVar.LoadedBaseName;
  // Both language names climb out of the course once the base path is built, so the language and
  // the loaded base stay as they were.
  for (const char* fragment : {"#_langdef='/../../../etc/x'", "#_langdef='x/../../../y'"}) {
    console_->Button1Click();
    EXPECT_TRUE(Run(fragment)) << fragment;
    EXPECT_EQ(PhonVar.CurLang, "'ru'") << fragment;
    EXPECT_EQ(PhonVar.LoadedBaseName, before) << fragment;
    ASSERT_EQ(ConsoleErrors().size(), 1u) << fragment;
    EXPECT_NE(ConsoleErrors()[0].find("is not a file of the course"), std::string::npos);
  }
  EXPECT_THAT(Texts(), IsEmpty());
  // A subfolder of the course is the course's.
  EXPECT_TRUE(Run("#_langdef='sub/en'"));
  // A slash inside the language is kept, and the base is read from a subfolder of the course.
  EXPECT_EQ(PhonVar.LoadedBaseName, "base_sub/en.sbf");
}

// --- the decision and the handlers agree --------------------------------------------------

TEST_F(Commands, EachPaneHoldsExactlyTheNavigationsItsHandlerTakes) {
  CommandsForm& form = Create();
  ShowPages();
  const std::string bin = base_ + "/empty-bin";
  std::filesystem::create_directories(bin);
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path != nullptr ? old_path : "";
  ::setenv("PATH", bin.c_str(), 1);

  std::vector<std::string> fragments = {"",
                                        "#",
                                        "#top",
                                        "#_",
                                        "#_nothing",
                                        "#_sb=cat",
                                        "#_sf=a.wav",
                                        "#_SB=cat",
                                        "#_CLOSE",
                                        "#_TEXT=Lesson 1",
                                        "#formstat=s.htm",
                                        "#_showMark_x",
                                        "#_solveTime=",
                                        "#_automatic"};
  // A "1" after each row's text makes URLs that hold arguments or longer words.
  for (const TPageCommand& row : MainPageCommands()) fragments.push_back(std::string(row.Command) + "1");
  // The exercises' own command texts are added as well, so every handler in the chain is reached.
  for (const auto& row : TPhonDict::PageCommands()) fragments.emplace_back(row.Command);
  for (const auto& row : TPhonAudi::PageCommands()) fragments.emplace_back(row.Command);
  for (const auto& row : TPhonEx1::PageCommands()) fragments.emplace_back(row.Command);
  for (const auto& row : TPhonAudi_1::PageCommands()) fragments.emplace_back(row.Command);

  std::vector<std::string> urls;
  for (const std::string& fragment : fragments) {
    urls.push_back(PageUrl("Text/Lesson 1.htm", fragment));
    urls.push_back(PageUrl("Navigate/Lesson 1.htm", fragment));
    urls.push_back("http://example.com/a.htm" + fragment);
  }
  // A path with no "#" that still holds "FormBlank=" tests the row matched outside a fragment.
  urls.push_back(PageUrl("Text/FormBlank=b.htm"));

  // Deciding has no effect of its own.
  const std::size_t scripts_before = AllScripts().size();
  log_.clear();
  std::vector<bool> decisions;
  for (const std::string& url : urls) {
    // Every URL is decided in each of the three panes before any is offered, so nothing run
    // earlier can change a decision.
    for (int pane = 1; pane <= 3; ++pane) decisions.push_back(form.IsPaneCommandUrl(pane, Utf16(url)));
  }
  // Deciding wrote no log, no script and no console line.
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_EQ(AllScripts().size(), scripts_before);
  EXPECT_THAT(ConsoleLines(), IsEmpty());

  std::size_t i = 0;
  int held = 0;
  for (const std::string& url : urls) {
    for (int pane = 1; pane <= 3; ++pane, ++i) {
      form.Window().Show();
      // Offering the same URL from the same pane must give exactly the earlier decision.
      EXPECT_EQ(Offer(pane, url), decisions[i]) << "pane " << pane << ": " << url;
      held += decisions[i] ? 1 : 0;
    }
  }
  ::setenv("PATH", saved_path.c_str(), 1);
  // More than 100 taken navigations show that the set of URLs reaches real handlers and not only
  // refusals.
  EXPECT_GT(held, 100);
  EXPECT_THAT(escaped_, IsEmpty());
}

TEST_F(Commands, TheMainPaneReadsItsUrlsInTheSoundBasesEncoding) {
  Create();
  ShowPages();
  const std::string cat_utf8 = "\xD0\xBA\xD0\xBE\xD1\x82";  // Cyrillic "kot"
  // Without BaseFileUtf8 the UTF-8 name is converted to the base's single-byte encoding before
  // LoadSound.
  EXPECT_TRUE(Offer(1, Command("#_sb=" + cat_utf8)));
  PhonVar.BaseFileUtf8 = true;
  // With BaseFileUtf8 on, the name reaches LoadSound in UTF-8 as sent.
  EXPECT_TRUE(Offer(1, Command("#_sb=" + cat_utf8)));
  EXPECT_THAT(log_, ElementsAre("ClearUserSound", "SetBrowser", "LoadSound \xEA\xEE\xF2 0", "ClearUserSound",
                                "SetBrowser", "LoadSound " + cat_utf8 + " 0"));
}

}  // namespace
}  // namespace commands_test
