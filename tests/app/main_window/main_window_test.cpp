/*
 * Tests for the main window form, run through a fixture whose Make builds a form without creating
 * it and whose Create also runs FormCreate. The cases cover how course structure lines become
 * paths, how pages are found by kind and extension, the order and layout of creation, the
 * required-file and statistics-file checks, pane navigation, sound-base loading and its refusals,
 * and starting outside programs. State is shared through the global PhonVar options, the recorded
 * dialogs, the player call log and the GUI's terminate flag. Options must be written and loaded
 * into PhonVar before a form is built, because creation reads them.
 */
#include "app/main_window/main_window.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/exercises/solving_times.h"
#include "app/windows/console_window.h"
#include "fresh_options.h"
#include "little_endian.h"
#include "main_window_fixture.h"
#include "platform/files/pathmap.h"
#include "silent_phon_player.h"

namespace {

// A minimal StartUp section: with BaseFile empty, the sound base name is built from BaseName and
// the language, so "base" and "ru" look for base_ru.sbf, as "de" gives base_de.sbf below.
constexpr char kCourse[] = R"(<dir name="StartUp"><var name="BaseFile" value=""/><var name="BaseName" value="base"/>)"
                           R"(<var name="LangDef" value="ru"/></dir>)";

// The empty subclass only gives these tests the fixture name MainWindow for TEST_F.
class MainWindow : public MainWindowFixture {};

// Wraps the given variables in the StartUp folder and appends rest unchanged, so sections such as
// Layout or Dirs sit beside it at the top level.
std::string Options(const std::string& startup, const std::string& rest = "") {
  return "<dir name=\"StartUp\">" + startup + "</dir>" + rest;
}

}  // namespace

// --- the course structure -----------------------------------------------------------------

TEST_F(MainWindow, StructurePathsClimbToTheNearestShallowerLine) {
  // The structure list is set directly, so GetStructPath works on chosen lines without reading
  // struct.zel.
  TestForm1& form = Make("");
  form.StructLines = std::make_unique<std::vector<std::string>>(
      std::vector<std::string>{"A", "\tB", "\t\tC", "\tD", "  E ", "F", "", "\t\tG"});
  const struct {
    int index;
    std::string path;
  } cases[] = {
      {0, "A"}, {1, "A\\B"}, {2, "A\\B\\C"}, {3, "A\\D"}, {4, "A\\D\\E"},  // two blanks: a child of D
      {5, "F"}, {6, ""},     {7, "\\G"},                                   // the empty line above is G's parent
      {-1, ""}, {8, ""},
  };
  for (const auto& c : cases) {
    // The output is filled with "stale" beforehand, so each case also proves the method overwrites
    // it, including out of range.
    std::string path = "stale";
    form.GetStructPath(c.index, path);
    EXPECT_EQ(path, c.path) << "item " << c.index;
  }
}

TEST_F(MainWindow, AnIndentedFirstLineKeepsWhatItFoundAbove) {
  TestForm1& form = Make("");
  form.StructLines = std::make_unique<std::vector<std::string>>(std::vector<std::string>{"\t\tX", "\tY", "\t\t\tZ"});
  // The path is reused between the two calls, and the second result holds no "X", so the method
  // replaces the output rather than appending.
  std::string path;
  form.GetStructPath(0, path);
  // With no line above it, the indented first line is its own whole path, trimmed of its tabs.
  EXPECT_EQ(path, "X");
  form.GetStructPath(2, path);
  EXPECT_EQ(path, "Y\\Z");  // the climb stops at line 0 without a shallower line above it
}

// Both the stored lines and the query are trimmed, and only ASCII letters fold case. The first
// match wins, which is why index 3's "lesson 1" is never returned.
TEST_F(MainWindow, StructureItemsAreFoundTrimmedWithAsciiLettersInEitherCase) {
  TestForm1& form = Make("");
  form.StructLines = std::make_unique<std::vector<std::string>>(
      std::vector<std::string>{"Intro", "  Lesson 1  ", "\t\xD3\xF0\xEE\xEA", "lesson 1"});
  EXPECT_EQ(form.FindStructItem("lesson 1"), 1);
  EXPECT_EQ(form.FindStructItem(" LESSON 1\t"), 1);
  EXPECT_EQ(form.FindStructItem("\xD3\xF0\xEE\xEA"), 2);   // Cyrillic "Urok" as written
  EXPECT_EQ(form.FindStructItem("\xF3\xF0\xEE\xEA"), -1);  // the same word in lower case
  EXPECT_EQ(form.FindStructItem("Lesson 2"), -1);
}

// Started by its full path from another folder, the program finds its course: the options' own
// relative folders are taken from the program's folder.
TEST_F(MainWindow, TheCourseIsFoundInTheProgramFolderWhateverTheCurrentFolder) {
  // The three line ends \n, \r and \r\n each split a line, and no empty line is left after the
  // last one.
  Write("struct.zel", "One\n\tTwo\rThree\r\n");
  std::filesystem::create_directories(base_ + "/elsewhere");
  WriteOptions(Options(R"(<var name="BaseFile" value="empty.XML"/>)"));
  Load(PhonVar);
  // The current folder moves only after the options are loaded and before the form exists, so any
  // lookup during FormCreate that used the current folder would miss the course.
  std::filesystem::current_path(base_ + "/elsewhere");
  form_ = std::make_unique<TestForm1>(log_);
  form_->FormCreate();
  ASSERT_NE(form_->StructLines, nullptr);
  EXPECT_EQ(*form_->StructLines, (std::vector<std::string>{"One", "\tTwo", "Three"}));
  EXPECT_EQ(Location(form_->WebBrowser3), FileUrl("Top/orv_top.htm"));
  // gtest builds the streamed text only when the check fails, so shown[0] is read only when a
  // dialog exists.
  EXPECT_TRUE(dialogs_->shown.empty()) << dialogs_->shown[0].text;
}

// A missing structure file leaves StructLines as an empty list, not null, and only asks the
// program to end.
TEST_F(MainWindow, AMissingStructureFileWarnsAndEndsTheProgramAfterCreation) {
  std::filesystem::remove(Native("struct.zel"));
  TestForm1& form = Create(Options(R"(<var name="BaseFile" value="empty.XML"/>)"));
  // The warning joins the message and the native path with a carriage return.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Not found structure file!\r" + Native("struct.zel")}));
  EXPECT_TRUE(gui_->Terminated());
  ASSERT_NE(form.StructLines, nullptr);
  EXPECT_TRUE(form.StructLines->empty());
  // Creation still ran to its end.
  EXPECT_NE(form.PhonAudi_1(), nullptr);
  EXPECT_EQ(Location(form.WebBrowser3), FileUrl("Top/orv_top.htm"));
}

// Each case checks only the prefix of the one dialog, because an unreadable file's reason ends
// with system error text that varies.
TEST_F(MainWindow, AnEmptyOrUnreadableStructureFileIsReportedAndEndsTheProgram) {
  struct Case {
    const char* content;
    bool readable;
    std::string reason;
    // 6ull << 30 is 6 GiB. Resizing makes a sparse file, so the test needs no real disk space, and
    // the size alone leads to the EFBIG reason.
    std::uintmax_t size = 0;  // a sparse file of this size, when not 0
  };
  const Case cases[] = {
      {"", true, "\rThe file names no page."},
      {"  \r\n\t\n", true, "\rThe file names no page."},
      {"One\n", false, "\rThe file cannot be read: "},
      // Claims gigabytes: refused without being read.
      {"One\n", true, "\rThe file cannot be read: " + std::string(std::strerror(EFBIG)), 6ull << 30},
  };
  for (const Case& c : cases) {
    Write("struct.zel", c.content);
    // Resizing comes after Write, so the file's first bytes are still the case's content.
    if (c.size != 0) std::filesystem::resize_file(Native("struct.zel"), c.size);
    if (!c.readable) std::filesystem::permissions(Native("struct.zel"), std::filesystem::perms::none);
    // Removing all permissions does not stop root from reading, so that case is skipped when the
    // file can still be opened.
    if (!c.readable && std::ifstream(Native("struct.zel"))) continue;  // root reads any file
    dialogs_->shown.clear();
    // Both the dialog list and the terminate flag are reset, so each case's results come from its
    // own creation only.
    PhonVar.TerminateRequested = false;
    TestForm1& form = Create(Options(R"(<var name="BaseFile" value="empty.XML"/>)"));
    ASSERT_EQ(Texts().size(), 1u) << c.content;
    // rfind with position 0 matches only at the start, so this is a prefix test that leaves the
    // system error text free.
    EXPECT_EQ(Texts()[0].rfind("Not found structure file!\r" + Native("struct.zel") + c.reason, 0), 0u) << Texts()[0];
    EXPECT_TRUE(form.StructLines->empty());
    EXPECT_TRUE(PhonVar.TerminateRequested);
    // Permissions are given back so the next case's Write, and the fixture's cleanup, can replace
    // the file.
    std::filesystem::permissions(Native("struct.zel"), std::filesystem::perms::owner_all);
  }
}

// --- page lookup --------------------------------------------------------------------------

TEST_F(MainWindow, PagesAreLookedUpInTheFolderOfTheirKindTryingEachExtensionInOrder) {
  // Kinds map to folders: text to Text, navigate to Navigate, blank to Blanks, program to the
  // course root and top to Top.
  Write("Text/Unit/Page.xml", "");
  Write("Text/Unit/Both.htm", "");
  Write("Text/Unit/Both.xml", "");
  Write("Navigate/Menu.htm", "");
  Write("Blanks/Blank.htm", "");
  Write("Root.htm", "");
  Write("Top/Title.xml", "");
  TestForm1& form = Make("");
  const struct {
    std::string name;
    int kind;
    bool found;
    std::string file;
  } cases[] = {
      {"Unit\\Page", kTextPage, true, "Text/Unit/Page.xml"},
      {"Unit\\Page.txt", kTextPage, true, "Text/Unit/Page.xml"},  // an extension is replaced
      {"Unit\\Both", kTextPage, true, "Text/Unit/Both.htm"},      // the first extension wins
      {"Unit\\None", kTextPage, false, "Text/Unit/None.xml"},     // the last candidate stays
      {"Menu", kNavigatePage, true, "Navigate/Menu.htm"},
      {"Blank", kBlankPage, true, "Blanks/Blank.htm"},
      {"Root", kProgramPage, true, "Root.htm"},
      {"Title", kTopPage, true, "Top/Title.xml"},
      {"Menu", kTextPage, false, "Text/Menu.xml"},
  };
  for (const auto& c : cases) {
    // The name is both input and output. On success it becomes the full course path of the file
    // found; on failure it holds the last candidate tried.
    std::string name = c.name;
    EXPECT_EQ(form.FindPageFile(name, c.kind), c.found) << c.name << " kind " << c.kind;
    EXPECT_EQ(name, Course(c.file)) << c.name << " kind " << c.kind;
  }
}

// DefTextExt lists extensions separated by semicolons, and lookup tries them in that order.
TEST_F(MainWindow, TheExtensionListOfTheOptionsDecidesTheOrder) {
  Write("Text/Page.htm", "");
  Write("Text/Page.xml", "");
  TestForm1& form = Make(Options(R"(<var name="DefTextExt" value=".xml;.htm"/>)"));
  std::string name = "Page";
  EXPECT_TRUE(form.FindPageFile(name, kTextPage));
  EXPECT_EQ(name, Course("Text/Page.xml"));

  // With an empty list there is no candidate, so the lookup fails and the name is left exactly as
  // given.
  PhonVar.DefTextExt = "";
  name = "Page";
  EXPECT_FALSE(form.FindPageFile(name, kTextPage));
  EXPECT_EQ(name, "Page");
}

// --- creation -----------------------------------------------------------------------------

TEST_F(MainWindow, CreationBuildsItsPartsInOrderAndShowsOnlyTheTopPage) {
  // Make is used instead of Create so the checks hook can be set before FormCreate runs.
  TestForm1& form = Make(Options(R"(<var name="LangDef" value="en"/><var name="BaseName" value="base"/>)",
                                 R"(<dir name="Layout"><var name="TopTitle" value="Demo course"/></dir>)"));
  std::vector<std::string> seen;
  // The hook takes a snapshot at each named creation step. The title comes from TopTitle at
  // "view", while the structure, the sound base and the quoted language are present only from
  // "dictation" on.
  form.checks = [&](const std::string& step) {
    std::ostringstream state;
    state << step << ": title=" << form.Window().Caption() << " struct=" << (form.StructLines != nullptr)
          << " base=" << (PhonVar.SoundBase != nullptr) << " lang=" << PhonVar.CurLang
          << " captionbar=" << form.Window().CaptionBar() << " top=" << !Location(form.WebBrowser3).empty();
    seen.push_back(state.str());
  };
  form.FormCreate();
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "intro: title=FormMain struct=0 base=0 lang= captionbar=1 top=0",
                      "view: title=Demo course struct=0 base=0 lang= captionbar=1 top=0",
                      "dictation: title=Demo course struct=1 base=1 lang='en' captionbar=1 top=0",
                      "listening: title=Demo course struct=1 base=1 lang='en' captionbar=1 top=0",
                      "typed answers: title=Demo course struct=1 base=1 lang='en' captionbar=1 top=0",
                      "audio choice: title=Demo course struct=1 base=1 lang='en' captionbar=1 top=0",
                  }));
  EXPECT_EQ(Location(form.WebBrowser3), FileUrl("Top/orv_top.htm"));
  EXPECT_EQ(Location(form.WebBrowser1), "");
  EXPECT_EQ(Location(form.WebBrowser2), "");
  EXPECT_EQ(PhonVar.LoadedBaseName, "base_en.sbf");
  EXPECT_NE(form.SolveStore, nullptr);
  // -1 in each index means the pane shows no structure item yet.
  EXPECT_EQ(form.TextIndex, -1);
  EXPECT_EQ(form.MenuIndex, -1);
  EXPECT_EQ(form.TopIndex, -1);
  EXPECT_EQ(form.SolveKey, -1);
  // Timer1 stays off until the window is shown, and its interval is 100 against SolveTimer's 1000.
  EXPECT_FALSE(form.Timer1->Enabled());
  EXPECT_EQ(form.Timer1->Interval(), 100u);
  EXPECT_EQ(form.SolveTimer->Interval(), 1000u);
  EXPECT_FALSE(gui_->Terminated());
  // The sound base of "en" is missing from this course.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Not found sound base file!\rbase_en.sbf"}));
}

TEST_F(MainWindow, AnEmptyLanguageLeavesTheCurrentLanguageEmpty) {
  Create(Options(R"(<var name="LangDef" value=""/>)"));
  EXPECT_EQ(PhonVar.CurLang, "");
}

// All four exercises draw into the main pane. Their callbacks are checked for presence, then
// called to prove each one reaches the player with its own arguments.
TEST_F(MainWindow, ExercisesGetTheMainPaneAndTheirCallbacks) {
  TestForm1& form = Create(kCourse);
  for (platform::Browser* browser :
       {form.PhonDict()->Browser, form.PhonAudi()->Browser, form.PhonEx1()->Browser, form.PhonAudi_1()->Browser}) {
    EXPECT_EQ(browser, form.WebBrowser1);
  }
  EXPECT_TRUE(form.PhonDict()->OnPlay && form.PhonDict()->OnRepeat);
  EXPECT_TRUE(form.PhonAudi()->OnPlay && form.PhonAudi()->OnRepeat && form.PhonAudi()->OnGetSound);
  EXPECT_TRUE(form.PhonAudi_1()->OnPlay);

  // AutoCountdown is taken from the model's duration at play time.
  form.view->ModelDuration = 1299;
  log_.clear();
  form.PhonDict()->OnPlay(form.PhonDict(), "slovo", 3);
  EXPECT_EQ(form.AutoCountdown, 14);  // 1299 div 100 + 2
  form.PhonAudi()->OnRepeat(form.PhonAudi());
  TSoundRec rec;
  EXPECT_EQ(form.PhonAudi()->OnGetSound(form.PhonAudi(), "dom", 4, rec), 7);
  EXPECT_EQ(rec.Name, "dom");
  form.view->ModelDuration = 0;
  form.PhonAudi_1()->OnPlay(form.PhonAudi_1(), "kot", -1);
  // With ModelDuration 0, 0 div 100 + 2 gives 2.
  EXPECT_EQ(form.AutoCountdown, 2);
  EXPECT_EQ(log_, (CallLog{"PlaySound slovo 3", "RePlayModel", "GetSoundRecord dom 4", "PlaySound kot -1"}));
}

// FullScreen maximises the window to the screen's work area and hides its caption bar. The split
// sizes come from StructWidth, TopHeight and VSplitterSize.
TEST_F(MainWindow, LayoutComesFromTheOptions) {
  TestForm1& form =
      Create(kCourse +
             std::string(R"(<dir name="Layout"><var name="StructWidth" value="200"/><var name="TopHeight" value="60"/>)"
                         R"(<var name="VSplitterSize" value="7"/><var name="VSplitterColor" value="clRed"/>)"
                         R"(<var name="FullScreen" value="True"/></dir>)"));
  EXPECT_EQ(form.PanelStruct->Width(), 200);
  EXPECT_EQ(form.PanelTop->Height(), 60);
  EXPECT_EQ(form.SplitterV->Width(), 7);
  EXPECT_EQ(form.SplitterV->GetColor(), platform::RgbColor(255, 0, 0));
  EXPECT_EQ(form.Window().GetWindowState(), platform::WindowState::Maximized);
  EXPECT_EQ(form.Window().Bounds(), gui_->screen.work_area);
  EXPECT_FALSE(form.Window().CaptionBar());
  // The main pane fills what the left column and the top pane leave.
  EXPECT_EQ(form.WebBrowser1->Width(), gui_->screen.work_area.width - 200 - 7);
  // The main pane starts after the left column and the splitter: 200 + 7 = 207.
  EXPECT_EQ(form.PanelWB->Left(), 207);
}

// The numbers overflow or contradict the window, some at the int limits, and each case is checked
// only for a usable result: every pane keeps a positive size, the main pane keeps at least 32 by
// 32, and the column and row sums fit the client area.
TEST_F(MainWindow, LayoutNumbersThatDoNotFitAreClampedToTheWindow) {
  struct Case {
    const char* layout;
    bool full_screen;
  };
  for (const Case c :
       {Case{R"(<var name="StructWidth" value="5000"/><var name="TopHeight" value="99999"/>
                               <var name="VSplitterSize" value="2147483647"/>)",
             false},
        Case{R"(<var name="StructWidth" value="2147483647"/><var name="TopHeight" value="-2147483648"/>
                               <var name="VSplitterSize" value="-7"/>)",
             true},
        Case{R"(<var name="StructWidth" value="-100"/><var name="VSplitterSize" value="900"/>)", false}}) {
    // The previous form is dropped first, so each case starts from a fresh form.
    form_.reset();
    TestForm1& form = Create(kCourse + std::string(R"(<dir name="Layout">)") + c.layout +
                             R"(<var name="FullScreen" value=")" + (c.full_screen ? "True" : "False") + R"("/></dir>)");
    const platform::Rect window{0, 0, form.Window().ClientWidth(), form.Window().ClientHeight()};
    for (const platform::Control* pane :
         {static_cast<platform::Control*>(form.WebBrowser1), static_cast<platform::Control*>(form.WebBrowser2),
          static_cast<platform::Control*>(form.WebBrowser3)}) {
      EXPECT_GT(pane->Width(), 0) << c.layout;
      EXPECT_GT(pane->Height(), 0) << c.layout;
    }
    EXPECT_GE(form.WebBrowser1->Width(), 32) << c.layout;
    EXPECT_GE(form.WebBrowser1->Height(), 32) << c.layout;
    EXPECT_LE(form.PanelStruct->Width() + form.SplitterV->Width() + form.PanelWB->Width(), window.width) << c.layout;
    EXPECT_LE(form.PanelTop->Height() + form.Panel1->Height(), window.height) << c.layout;
  }
}

// -1 and an empty colour mean "not set", so the designed sizes 280, 89 and 4 and the width of 792
// stay.
TEST_F(MainWindow, UnsetLayoutOptionsKeepTheDesignedWindow) {
  TestForm1& form =
      Create(kCourse + std::string(R"(<dir name="Layout"><var name="StructWidth" value="-1"/>)"
                                   R"(<var name="TopHeight" value="-1"/><var name="VSplitterSize" value="-1"/>)"
                                   R"(<var name="VSplitterColor" value=""/></dir>)"));
  EXPECT_EQ(form.PanelStruct->Width(), 280);
  EXPECT_EQ(form.PanelTop->Height(), 89);
  EXPECT_EQ(form.SplitterV->Width(), 4);
  EXPECT_EQ(form.Window().GetWindowState(), platform::WindowState::Normal);
  EXPECT_EQ(form.Window().Width(), 792);
}

TEST_F(MainWindow, TheMenuBarFollowsTheShowMenuOption) {
  EXPECT_TRUE(Create(Options(R"(<var name="ShowMenu" value="True"/>)")).ActionMainMenuBar1->Visible());
  form_.reset();
  EXPECT_FALSE(Create(Options(R"(<var name="ShowMenu" value="False"/>)")).ActionMainMenuBar1->Visible());
}

// ToggleMaximize swaps between the two states, and the caption bar is shown only in the normal
// state.
TEST_F(MainWindow, MaximiseTwiceGivesBackANormalWindowWithItsCaptionBar) {
  TestForm1& form = Create(kCourse);
  // A normal window has its frame, so that it can be moved and closed under any desktop.
  EXPECT_TRUE(form.Window().CaptionBar());
  form.ToggleMaximize();
  EXPECT_EQ(form.Window().GetWindowState(), platform::WindowState::Maximized);
  EXPECT_FALSE(form.Window().CaptionBar());
  form.ToggleMaximize();
  EXPECT_EQ(form.Window().GetWindowState(), platform::WindowState::Normal);
  EXPECT_TRUE(form.Window().CaptionBar());
}

// Scripts are cleared after the panes are filled, so only what ShowCaption runs is counted. The
// text pane gets FormResize and the menu pane gets FormResizeN.
TEST_F(MainWindow, ShowingTheCaptionBarAgainLetsThePagesFitThemselves) {
  TestForm1& form = Create(kCourse);
  form.SetText(0);
  form.SetMenu(0);
  auto& text = static_cast<platform::HeadlessBrowser&>(*form.WebBrowser1);
  auto& menu = static_cast<platform::HeadlessBrowser&>(*form.WebBrowser2);
  text.ClearScripts();
  menu.ClearScripts();
  form.ShowCaption();
  ASSERT_FALSE(text.Scripts().empty());
  EXPECT_EQ(text.Scripts().back().code, u"FormResize()");
  ASSERT_FALSE(menu.Scripts().empty());
  EXPECT_EQ(menu.Scripts().back().code, u"FormResizeN()");
}

// Once the .htm is removed, the top page lookup ends on the .xml candidate named in the message.
// The expected text is a fixed byte string followed by the path converted with Utf8ToCp1251.
TEST_F(MainWindow, MissingTopPageIsReportedAndEndsTheProgram) {
  std::filesystem::remove(Native("Top/orv_top.htm"));
  TestForm1& form = Create(kCourse);
  ASSERT_FALSE(Texts().empty());
  EXPECT_EQ(Texts().back(), "\xCD\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED\xEE \xEE\xF2\xEA\xF0\xFB\xF2\xFC \xF4\xE0\xE9\xEB " +
                                platform::Utf8ToCp1251(Native("Top/orv_top.xml")));
  EXPECT_EQ(dialogs_->shown.back().caption, "rusqor");
  EXPECT_TRUE(gui_->Terminated());
  EXPECT_EQ(Location(form.WebBrowser3), "");
}

// The file starts with a section head and nothing else, so it counts as statistics and is erased
// during creation.
TEST_F(MainWindow, EraseStatDeletesTheStatisticsFileOfTheTempFolder) {
  WriteOptions(Options(R"(<var name="EraseStat" value="True"/><var name="StatFile" value="stat.ini"/>)"));
  Load(PhonVar);
  const std::string stat = platform::ToNativePath(PhonVar.TempPath("stat.ini", false));
  std::ofstream(stat) << "[Grammatics]\n";
  form_ = std::make_unique<TestForm1>(log_);
  form_->FormCreate();
  EXPECT_FALSE(std::filesystem::exists(stat));
}

// The options choose the temp folder and a plain name for the statistics file there: with the
// folder above the course, the name may be a file of the learner's. Only a file that holds
// statistics is erased or written; another is kept and the console says why.
TEST_F(MainWindow, EraseStatAndStatisticsKeepAFileThatHoldsMoreThanStatistics) {
  struct Case {
    const char* content;
    bool erased;
  };
  // The three files with other content must survive; the statistics file, with its comments and
  // blank lines, and the empty file are erased. The desktop entry shows that having a section head
  // alone does not make a file statistics.
  const Case cases[] = {
      {"# ~/.profile\nexport PATH=\"$HOME/bin:$PATH\"\n", false},
      {"PK\x03\x04"
       "\x14 binary",
       false},
      {"[Desktop Entry]\nExec=run\n", false},
      {"[Grammatics]\r\nUNIT1\\EX1=a~Y_\r\n\r\n; notes\r\n[phon]\r\nK=##Count~2_\r\n", true},
      {"", true},
  };
  // FormConsole is pointed at a local console to catch the message, and is reset at the end
  // because the console goes out of scope.
  TFormConsole console;
  FormConsole = &console;
  const std::string profile = base_ + "/.profile";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    console.RichEdit1().Clear();
    // TempDir "..\" puts the temp folder at base_, which the assert below confirms, so the
    // statistics name lands on base_/.profile.
    WriteOptions(Options(R"(<var name="EraseStat" value="True"/><var name="StatFile" value=".profile"/>)"
                         R"(<dir name="Dirs"><var name="TempDir" value="..\"/></dir>)"));
    // Options are reset so values loaded in the previous case do not carry over.
    testutil::ResetOptions();
    Load(PhonVar);
    ASSERT_EQ(platform::ToNativePath(PhonVar.TempPath(".profile", false)), profile);
    std::ofstream(profile, std::ios::binary) << c.content;
    form_ = std::make_unique<TestForm1>(log_);
    form_->FormCreate();
    EXPECT_EQ(std::filesystem::exists(profile), !c.erased);
    const auto& lines = console.RichEdit1().Lines();
    if (c.erased) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("Error: The file " + profile + " holds more than statistics: not erased"),
              std::string::npos)
        << lines[0].text;
    // Writing statistics must throw, and ADD_FAILURE marks the case failed if the call returns
    // instead.
    try {
      PhonVar.WritePhonStat("K", "v");
      ADD_FAILURE() << "the statistics were written into the learner's file";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "Unable to write to " + profile + ": the file holds more than statistics");
    }
    std::ifstream file(profile, std::ios::binary);
    // The kept file must be byte for byte what was written, so neither the erase nor the write
    // touched it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), c.content);
    form_.reset();
  }
  FormConsole = nullptr;
}

// The statistics file's name is taken in the temp folder: a name that climbs out of it, or any
// name with a folder or a drive in it, is refused at load with its key, so that EraseStat deletes
// only the temp folder's own file.
TEST_F(MainWindow, AStatFileNameWithAFolderOrDriveIsRefusedSoEraseStatDeletesNothingOutside) {
  // A refused name is replaced by "stat.ini" and named in a dialog. The file placed where the raw
  // name leads must survive, while "mine.ini" holds "[Phon]" and is erased.
  struct Case {
    const char* stat_file;
    bool refused;
  };
  const Case cases[] = {
      {"..\\x.ini", true}, {"sub\\..\\..\\x", true}, {"/abs/x", true}, {"C:\\x", true}, {"mine.ini", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stat_file);
    dialogs_->shown.clear();
    WriteOptions(Options(std::string(R"(<var name="EraseStat" value="True"/><var name="StatFile" value=")") +
                         c.stat_file + "\"/>"));
    testutil::ResetOptions();
    Load(PhonVar);
    // Where the name leads from the temp folder: the file that EraseStat would delete.
    const std::string target = platform::ToNativePath(PhonVar.TempPath(c.stat_file, false));
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::ofstream(target) << "[Phon]\n";
    form_ = std::make_unique<TestForm1>(log_);
    form_->FormCreate();
    EXPECT_EQ(std::filesystem::exists(target), c.refused);
    std::vector<std::string> warnings;
    // Only dialogs naming StatFile are kept, because creation may show others, such as the missing
    // sound base.
    for (const std::string& text : Texts()) {
      if (text.find("StatFile") != std::string::npos) warnings.push_back(text);
    }
    if (c.refused) {
      EXPECT_EQ(PhonVar.StatFile, "stat.ini");
      EXPECT_EQ(warnings, std::vector<std::string>{"Error processing /StartUp/StatFile: \"" + std::string(c.stat_file) +
                                                   "\" is not a plain file name"});
    } else {
      EXPECT_EQ(PhonVar.StatFile, c.stat_file);
      EXPECT_TRUE(warnings.empty());
    }
    form_.reset();
  }
}

// --- required files -----------------------------------------------------------------------

TEST_F(MainWindow, EveryMissingRequiredFileIsNamedAndTheProgramEndsBeforeAnythingIsBuilt) {
  // Each missing required file gets its own dialog. The check runs after SolveStore is made but
  // before the view, the exercises, the intro and showing the window.
  std::filesystem::remove(Native("Common/zvuki.xsl"));
  std::filesystem::remove(Native("Blanks/about.xml"));
  TestForm1& form = Create(kCourse);
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "Not found required fie \"" + Native("Common/zvuki.xsl") + "\"",
                         "Not found required fie \"" + Native("Blanks/about.xml") + "\"",
                     }));
  EXPECT_TRUE(gui_->Terminated());
  EXPECT_NE(form.SolveStore, nullptr);
  EXPECT_EQ(form.View, nullptr);
  EXPECT_EQ(form.PhonDict(), nullptr);
  EXPECT_TRUE(log_.empty());  // not even the intro
  EXPECT_FALSE(form.Window().Visible());
}

// RootDir moves the Common files and BlankDir moves about.xml, so the files at the default places
// are not needed.
TEST_F(MainWindow, RequiredFilesFollowTheRootAndBlankFolders) {
  for (const char* file : {"Common/main.js", "Common/zvuki.xsl", "Common/main.css", "Blanks/about.xml"}) {
    std::filesystem::remove(Native(file));
  }
  for (const char* file :
       {"course/Common/main.js", "course/Common/zvuki.xsl", "course/Common/main.css", "pages/about.xml"}) {
    Write(file, "");
  }
  TestForm1& form = Make(Options(R"(<dir name="Dirs"><var name="RootDir" value="course"/>)"
                                 R"(<var name="BlankDir" value="pages"/></dir>)"));
  EXPECT_TRUE(form.CheckRequiredFiles());
  EXPECT_TRUE(dialogs_->shown.empty());
}

// --- the panes ----------------------------------------------------------------------------

TEST_F(MainWindow, ShowingStructureItemsNavigatesEachPaneOncePerItem) {
  // The load count is read after creation, so the repeated SetText(1) below proves an item already
  // shown causes no navigation and no more StopPlay.
  TestForm1& form = Create(kCourse);
  const int loads = static_cast<platform::HeadlessBrowser*>(form.WebBrowser1)->LoadCount();
  log_.clear();
  form.SetText(1);
  EXPECT_EQ(Location(form.WebBrowser1), FileUrl("Text/Lesson 1/Words.xml"));
  EXPECT_EQ(form.TextIndex, 1);
  // Once for the new item, once more when its page is complete.
  EXPECT_EQ(log_, (CallLog{"StopPlay", "StopPlay"}));
  form.SetText(1);  // already shown
  EXPECT_EQ(static_cast<platform::HeadlessBrowser*>(form.WebBrowser1)->LoadCount(), loads + 1);
  EXPECT_EQ(log_.size(), 2u);

  form.SetMenu(0);
  EXPECT_EQ(Location(form.WebBrowser2), FileUrl("Navigate/Lesson 1.htm"));
  EXPECT_EQ(form.MenuIndex, 0);
  // Top pages are looked up like text pages, so a missing one still navigates to the .xml
  // candidate.
  form.SetTop(2);  // no such page: the pane still goes to the last candidate
  EXPECT_EQ(form.TopIndex, 2);
  EXPECT_EQ(Location(form.WebBrowser3), FileUrl("Top/Lesson 2.xml"));
}

// The recording flag decides whether stopping ends the recording or the playback, never both.
TEST_F(MainWindow, StoppingPlaybackEndsARecordingInsteadOfPlaying) {
  TestForm1& form = Create(kCourse);
  log_.clear();
  form.view->recording = true;
  form.StopPlayback();
  form.view->recording = false;
  form.StopPlayback();
  EXPECT_EQ(log_, (CallLog{"StopRecord", "StopPlay"}));
}

// Showing the window starts Timer1; hiding it stops the timer and the playback.
TEST_F(MainWindow, ShowingStartsTheTimerAndHidingStopsItAndThePlayback) {
  TestForm1& form = Create(kCourse);
  log_.clear();
  form.Window().Show();
  EXPECT_TRUE(form.Timer1->Enabled());
  form.Window().Hide();
  EXPECT_FALSE(form.Timer1->Enabled());
  EXPECT_EQ(log_, (CallLog{"StopPlay"}));
}

// CanGoBack and CanGoForward follow the main pane's history as pages are loaded and GoBack is
// called.
TEST_F(MainWindow, TheMainPaneHistoryStateIsKept) {
  TestForm1& form = Create(kCourse);
  form.SetText(0);
  form.SetText(1);
  EXPECT_TRUE(form.CanGoBack);
  EXPECT_FALSE(form.CanGoForward);
  form.WebBrowser1->GoBack();
  EXPECT_TRUE(form.CanGoForward);
}

// "#_sb=" sound links are commands only in the main pane. "#_replayuser" is a command in every
// pane, but only on a local course page, and a plain anchor is never a command.
TEST_F(MainWindow, EachPaneHoldsWhatItsOwnChainTakesFromCoursePages) {
  TestForm1& form = Create(kCourse);
  Write("Text/Page.htm", "<html></html>");
  const std::string page = "file://" + base_ + "/prog/Text/Page.htm";
  const std::u16string sound_link = platform::Utf8ToUtf16(page + "#_sb=dom");
  const std::u16string text_command = platform::Utf8ToUtf16(page + "#_replayuser");
  const std::u16string anchor = platform::Utf8ToUtf16(page + "#top");
  const std::u16string web_page = u"http://example.org/page.htm#_replayuser";
  // Sound links belong to the main pane's chain only.
  EXPECT_TRUE(form.WebBrowser1->IsPageCommand(sound_link));
  EXPECT_FALSE(form.WebBrowser2->IsPageCommand(sound_link));
  EXPECT_FALSE(form.WebBrowser3->IsPageCommand(sound_link));
  for (platform::Browser* pane : {form.WebBrowser1, form.WebBrowser2, form.WebBrowser3}) {
    EXPECT_TRUE(pane->IsPageCommand(text_command));
    EXPECT_FALSE(pane->IsPageCommand(anchor));
    EXPECT_FALSE(pane->IsPageCommand(web_page));
  }
}

// --- sound base ---------------------------------------------------------------------------

namespace {

// Writes a one-record binary base whose record is named after the given word.
void WriteBase(const std::string& native, const std::string& name) {
  TSoundRec rec;
  rec.Name = name;
  rec.Code = "z";
  rec.Extra = name + ".wav";
  SaveSoundBase(native, {rec});
}

}  // namespace

// Write first makes the file and its folders, which WriteBase then fills. The binary base is found
// by name from the language; the XML one is found through BaseFile, whose backslash separator is
// accepted.
TEST_F(MainWindow, BothKindsOfSoundBaseAreFoundInTheCourseWhateverTheCurrentFolder) {
  Write("base_ru.sbf", "");
  WriteBase(Native("base_ru.sbf"), "dom");
  Write("Bases/words.XML", "<base><word name='kot'/></base>");
  TestForm1& form = Make(kCourse);
  std::filesystem::create_directories(base_ + "/elsewhere");
  std::filesystem::current_path(base_ + "/elsewhere");

  form.LoadSoundBase("ru");
  ASSERT_NE(PhonVar.SoundBase, nullptr);
  EXPECT_EQ(PhonVar.SoundBase->IndexOf("dom"), 0);
  EXPECT_FALSE(PhonVar.SoundBaseIsXML);

  PhonVar.BaseFile = "Bases\\words.XML";
  form.LoadSoundBase("ru");
  EXPECT_TRUE(PhonVar.SoundBaseIsXML);
  ASSERT_NE(PhonVar.SoundBaseDocument, nullptr);
  EXPECT_TRUE(PhonVar.SoundBaseDocument->Loaded());
  // Loading an XML base leaves the binary record list empty.
  EXPECT_EQ(PhonVar.SoundBase->Count(), 0);
  EXPECT_TRUE(dialogs_->shown.empty());
}

// A failed name is remembered, so the second "de" shows no new dialog and leaves an empty,
// non-null base. A base already loaded is kept as the same object.
TEST_F(MainWindow, ASoundBaseIsLoadedOnceAndAFailedOneIsNotTriedAgain) {
  TestForm1& form = Make(kCourse);
  form.LoadSoundBase("de");
  form.LoadSoundBase("de");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Not found sound base file!\rbase_de.sbf"}));
  EXPECT_EQ(dialogs_->shown[0].buttons, platform::MessageButtons::Ok);
  EXPECT_EQ(dialogs_->shown[0].icon, platform::MessageIcon::Warning);
  ASSERT_NE(PhonVar.SoundBase, nullptr);
  EXPECT_EQ(PhonVar.SoundBase->Count(), 0);

  WriteBase(Native("base_ru.sbf"), "dom");
  form.LoadSoundBase("ru");
  TSBFList* const loaded = PhonVar.SoundBase;
  form.LoadSoundBase("ru");
  EXPECT_EQ(PhonVar.SoundBase, loaded);
  EXPECT_EQ(loaded->Count(), 1);
  EXPECT_EQ(dialogs_->shown.size(), 1u);
}

// BaseFile overrides BaseName plus language, so both languages share all.sbf without a dialog.
TEST_F(MainWindow, TheBaseFileOptionServesEveryLanguage) {
  WriteBase(Native("all.sbf"), "dom");
  TestForm1& form = Make(Options(R"(<var name="BaseFile" value="all.sbf"/><var name="BaseName" value="base"/>)"));
  form.LoadSoundBase("ru");
  form.LoadSoundBase("en");
  EXPECT_EQ(PhonVar.LoadedBaseName, "all.sbf");
  EXPECT_EQ(PhonVar.SoundBase->Count(), 1);
  EXPECT_TRUE(dialogs_->shown.empty());
}

// A binary base outside the course is reported with the name as given. An XML one fails without a
// dialog. A link inside the course that leads out is refused too.
TEST_F(MainWindow, SoundBasesOutsideTheCourseAreRefused) {
  std::ofstream(base_ + "/outside.sbf");
  WriteBase(base_ + "/outside.sbf", "secret");
  std::ofstream(base_ + "/outside.xml") << "<base/>";
  TestForm1& form = Make(kCourse);

  PhonVar.BaseFile = "..\\outside.sbf";
  form.LoadSoundBase("ru");
  EXPECT_EQ(PhonVar.SoundBase->Count(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Not found sound base file!\r..\\outside.sbf"}));

  PhonVar.BaseFile = "Bases/../../outside.xml";
  form.LoadSoundBase("ru");
  EXPECT_TRUE(PhonVar.SoundBaseIsXML);
  EXPECT_FALSE(PhonVar.SoundBaseDocument->Loaded());
  EXPECT_EQ(dialogs_->shown.size(), 1u);  // an XML base that fails is not reported

  // A link in the course's folder that leads out of it.
  std::filesystem::create_symlink(base_ + "/outside.sbf", Native("linked.sbf"));
  PhonVar.BaseFile = "linked.sbf";
  form.LoadSoundBase("ru");
  EXPECT_EQ(PhonVar.SoundBase->Count(), 0);
  EXPECT_EQ(dialogs_->shown.size(), 2u);
  EXPECT_EQ(dialogs_->shown.back().text, "Not found sound base file!\rlinked.sbf");
}

// LoadedBaseName is cleared in each case so the same name is loaded again rather than skipped.
TEST_F(MainWindow, ADamagedSoundBaseWarnsWithTheReasonAndLeavesAnEmptyBase) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"a wrong head", std::string("\x42\xD1\x03\x00garbage", 11), "Head control error!"},
      {"a truncated head", std::string("\x42\xD1\x03", 3), ""},
      {"random bytes", std::string("\x93\x11\xfe\x00\x01\x7f\x80\x00\x55\xaa\x00\x00\x12\x34\x56\x78", 16), ""},
  };
  TestForm1& form = Make(kCourse);
  for (const Case& c : cases) {
    dialogs_->shown.clear();
    Write("base_ru.sbf", c.bytes);
    PhonVar.LoadedBaseName.clear();
    form.LoadSoundBase("ru");
    ASSERT_EQ(Texts().size(), 1u) << c.what;
    const std::string first = "Not found sound base file!\rbase_ru.sbf\rThe file is damaged: ";
    EXPECT_EQ(Texts()[0].substr(0, first.size()), first) << c.what;
    // An empty reason is found in any text, so the size check below is what proves some reason
    // follows the prefix.
    EXPECT_NE(Texts()[0].find(c.reason), std::string::npos) << c.what;
    EXPECT_GT(Texts()[0].size(), first.size()) << c.what;
    EXPECT_EQ(PhonVar.SoundBase->Count(), 0) << c.what;
  }
}

namespace {

// A sound-base file written byte by byte: the head, the count and each record with its length.
std::string SoundBaseBytes(const std::vector<std::string>& records) {
  // The head is a 32-bit number, the literal tag and a 32-bit record count, then each record with
  // a 16-bit length before it.
  std::string bytes = testutil::Le32(250306) + "MORVANETH SOUNDS BASE" + testutil::Le32(records.size());
  for (const std::string& record : records) bytes += testutil::Le16(record.size()) + record;
  return bytes;
}

// A string as the reader takes it: a 16-bit little-endian length, then its bytes.
std::string Field(const std::string& text) { return testutil::Le16(text.size()) + text; }

// A whole sound record: name, file, start, end, transcription, translation, code.
std::string SoundRecordBytes(const std::string& name) {
  // Start 0 and end 100 are written as 32-bit numbers between the file name and the two empty
  // strings.
  return Field(name) + Field(name + ".wav") + testutil::Le32(0) + testutil::Le32(100) + Field("") + Field("") +
         Field("z");
}

}  // namespace

// Records are read when a word is clicked; one the reader cannot take is found at load, so that no
// click on a word fails, and a page's id past the base's end names no sound.
TEST_F(MainWindow, ASoundBaseWithABadRecordIsReportedAtLoadAndNoLookupThrows) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    const char* name;
    std::int32_t id;
    const char* reason;  // null: the base loads
  };
  // A record of a 1 and the byte "a" holds a single string, too short for the seven fields of a
  // sound.
  const std::string short_record = testutil::Le16(1) + "a";
  // Records count from 1 in the reasons, and the second case's inner length of 200 runs past its
  // five-byte record. The last two cases load a whole one-record base and ask for ids 2 and 99.
  const Case cases[] = {
      {"records too short for a sound", {short_record, short_record}, "a", 0, "Length data error! (sound record 1)"},
      {"a string length past its record's end",
       {SoundRecordBytes("a"), testutil::Le16(200) + "bcd"},
       "b",
       0,
       "Length data error! (sound record 2)"},
      {"an id one past the base's end", {SoundRecordBytes("a")}, "", 2, nullptr},
      {"an id far past the base's end", {SoundRecordBytes("a")}, "", 99, nullptr},
  };
  TestForm1& form = Make(kCourse);
  // The view works on the base just loaded into PhonVar, as the final lookup after the loop shows.
  TPhonView view(std::make_unique<TSilentPhonPlayer>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_->shown.clear();
    Write("base_ru.sbf", SoundBaseBytes(c.records));
    PhonVar.LoadedBaseName.clear();
    form.LoadSoundBase("ru");
    ASSERT_NE(PhonVar.SoundBase, nullptr);
    if (c.reason != nullptr) {
      EXPECT_EQ(Texts(), std::vector<std::string>{
                             std::string("Not found sound base file!\rbase_ru.sbf\rThe file is damaged: ") + c.reason});
      EXPECT_EQ(PhonVar.SoundBase->Count(), 0);
    } else {
      EXPECT_TRUE(Texts().empty());
      EXPECT_EQ(PhonVar.SoundBase->Count(), 1);
    }
    // selected starts true, so a throw that skips the assignment still fails the EXPECT_FALSE.
    bool selected = true;
    EXPECT_NO_THROW(selected = view.SelectSound(c.name, c.id));
    EXPECT_FALSE(selected);
    EXPECT_EQ(view.CurrentIndex, -1);
    TSoundRec rec;
    std::int32_t found = 0;
    EXPECT_NO_THROW(found = view.GetSoundRecord(c.name, c.id, rec));
    EXPECT_EQ(found, -1);
  }
  // The last base is whole: its one record is still found by its id.
  EXPECT_TRUE(view.SelectSound("", 1));
  EXPECT_EQ(view.CurrentSound.Name, "a");
}

// Destroying the form frees the base and clears LoadedBaseName, so a later form loads the base
// again.
TEST_F(MainWindow, DestructionFreesTheSoundBase) {
  WriteBase(Native("base_ru.sbf"), "dom");
  Create(kCourse);
  EXPECT_NE(PhonVar.SoundBase, nullptr);
  form_.reset();
  EXPECT_EQ(PhonVar.SoundBase, nullptr);
  EXPECT_EQ(PhonVar.LoadedBaseName, "");
}

// --- starting a program -------------------------------------------------------------------

TEST_F(MainWindow, AProgramGetsItsArgumentsAsTheyAreInItsOwnFolder) {
  // The script writes each argument on its own line to args.txt in its working folder. Finding the
  // file in the tool's folder shows the program runs there.
  const std::string folder = base_ + "/tools";
  std::filesystem::create_directories(folder);
  const std::string script = folder + "/record.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\n";
  // owner_all lets the script run as a program.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // Spaces, a command substitution, a separator and a glob must all reach the program as they are,
  // unexpanded.
  const std::vector<std::string> arguments = {"two words", "$(touch pwned)", ";", "*"};
  EXPECT_TRUE(ExecuteFile(Program(script), arguments, 1, true));
  std::ifstream file(folder + "/args.txt");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "two words\n$(touch pwned)\n;\n*\n");
  // No file named pwned in either folder shows the substitution was never run by a shell.
  EXPECT_FALSE(std::filesystem::exists(folder + "/pwned"));
  EXPECT_FALSE(std::filesystem::exists(base_ + "/prog/pwned"));
}

// Both a missing path and a file that is not a program make ExecuteFile return false.
TEST_F(MainWindow, AProgramThatCannotStartAnswersFalse) {
  EXPECT_FALSE(ExecuteFile(Program(base_ + "/no/such/program"), {}, 1, false));
  std::ofstream(base_ + "/plain.txt") << "not a program";
  EXPECT_FALSE(ExecuteFile(Program(base_ + "/plain.txt"), {}, 1, true));
}
