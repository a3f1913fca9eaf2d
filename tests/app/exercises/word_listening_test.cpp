/*
 * Checks the listening exercise through its page commands. Open writes an ini and a word list
 * under Text, opens the "audi" page with translation cells c1 to c3, mark images m1 to m3 and six
 * counter spans, then installs a sound-base callback and a seeded random source. Each test runs
 * "#_initAudi" to draw a round, advances ticks until a word is played, and then sends "#_idaudi="
 * clicks and other commands. It then compares the cell texts, the mark pictures and the counters.
 * Clicks count only once "#_initAudi" has run and a word has been played.
 */
#include "app/exercises/word_listening.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "exercise_fixture.h"

namespace {

using ::testing::ElementsAre;

// Every id here must match an id that kIni names, or the exercise finds no element for that cell,
// image or counter.
constexpr char kPage[] =
    R"(<html><head><meta charset="utf-8"></head><body><span id="c1"></span><span id="c2"></span><span id="c3"></span>)"
    R"(<img id="m1" src="none.gif"><img id="m2" src="none.gif"><img id="m3" src="none.gif">)"
    R"(<input type="text" id="prompt"><span id="sa"></span><span id="sy"></span><span id="sn"></span>)"
    R"(<span id="sp"></span><span id="cw"></span><span id="yl"></span></body></html>)";

// [PlayList] ties cell IDn to image ImIDn, and Count says how many pairs to read. Tests change
// Count and the cell ids by search-and-replace, so "Count=3" and "=c1" to "=c3" must each appear
// once, at their first occurrence.
constexpr char kIni[] =
    "[Common]\r\nList=audi.lst\r\nPromptID=prompt\r\nImageY=y.gif\r\nImageN=n.gif\r\nImageS=s.gif\r\n"
    "StatAnsw=sa\r\nStatYes=sy\r\nStatNo=sn\r\nStatPass=sp\r\nCWordID=cw\r\nYListID=yl\r\n"
    "ShowStatPhAudiScript=ShowStatPhAudi()\r\n"
    "[PlayList]\r\nCount=3\r\nID1=c1\r\nID2=c2\r\nID3=c3\r\nImID1=m1\r\nImID2=m2\r\nImID3=m3\r\n";

class Listening : public ExerciseFixture {
 protected:
  // An empty ini or list writes nothing, so the file from an earlier step stays in place, or stays
  // missing after a test removed it. The callback logs each lookup and returns -1 for names that
  // are empty or start with "x", and 4 for all others.
  TestForm1& Open(const std::string& ini, const std::string& list, const std::string& startup = "") {
    if (!ini.empty()) Write("Text/audi.ini", ini);
    if (!list.empty()) Write("Text/audi.lst", list);
    TestForm1& form = ExerciseFixture::Open("audi", kPage, startup);
    // The sound base of the test: every name but those beginning with "x", translated as "tr-" name.
    form.PhonAudi()->OnGetSound = [this](void*, const std::string& name, std::int32_t index, TSoundRec& rec) {
      log_.push_back("GetSound " + name + " " + std::to_string(index));
      if (name.empty() || name.front() == 'x') return -1;
      rec.Name = name;
      rec.Translation = "tr-" + name;
      return 4;
    };
    // The seed is set after the page opens, so the draws made by a later "#_initAudi" come from
    // this generator and repeat from run to run.
    platform::SetRandom(std::make_shared<platform::SeededRandom>(11));
    return form;
  }
  TPhonAudi& Audi() const { return *form_->PhonAudi(); }
  std::vector<std::string> RoundNames() const {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < Audi().Round.Count(); ++i) names.push_back(Audi().Round.Name(i));
    return names;
  }
  // The cell id of the word played, and of another cell.
  std::string RightCell() const { return "c" + std::to_string(Audi().Played + 1); }
  // Played 0 gives c2, 1 gives c3 and 2 gives c1, so the result is never the played cell as long
  // as Played is 0 to 2.
  std::string WrongCell() const { return "c" + std::to_string((Audi().Played + 1) % 3 + 1); }
  std::vector<std::string> Counters() const {
    // The order is answers, right, wrong, passes, then a count that drops by one on each counted
    // answer and starts a new round at zero, then clean rounds.
    return {Text("sa"), Text("sy"), Text("sn"), Text("sp"), Text("cw"), Text("yl")};
  }
  std::vector<std::string> Marks() const { return {Picture("m1"), Picture("m2"), Picture("m3")}; }
  // Plays the round's next word: the delay's ticks; the word played.
  std::string PlayAfterDelay() {
    // The word is played on the fifth tick of the delay, and the only call logged in that time is
    // its "PlaySound".
    const CallLog calls = Ticks(5);
    EXPECT_EQ(calls.size(), 1u);
    // An empty string on failure avoids calling front() on an empty log, and any comparison that
    // uses the result then fails.
    return calls.empty() ? std::string() : calls.front();
  }
};

// Nine distinct words give exactly three rounds of three cells.
const char kNineWords[] = "w1\r\nw2\r\nw3\r\nw4\r\nw5\r\nw6\r\nw7\r\nw8\r\nw9\r\n";

}  // namespace

TEST_F(Listening, RoundsUseEveryWordOfTheListOnce) {
  Open(kIni, kNineWords);
  EXPECT_TRUE(Run("#_initAudi"));
  std::multiset<std::string> used;
  for (int round = 0; round < 3; ++round) {
    if (round > 0) {
      EXPECT_TRUE(Run("#_nextlist"));
    }
    const std::vector<std::string> names = RoundNames();
    ASSERT_EQ(names.size(), 3u);
    used.insert(names.begin(), names.end());
    EXPECT_EQ(Text("c1"), "tr-" + names[0]);
    EXPECT_EQ(Text("c2"), "tr-" + names[1]);
    EXPECT_EQ(Text("c3"), "tr-" + names[2]);
  }
  // A multiset keeps duplicates, so a word drawn twice would show up as an extra entry instead of
  // being merged.
  EXPECT_EQ(used, (std::multiset<std::string>{"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9"}));
  // After each draw every mark shows the neutral picture.
  EXPECT_EQ(Marks(), (std::vector<std::string>{"s.gif", "s.gif", "s.gif"}));
}

TEST_F(Listening, ClicksAreMarkedCountedAndPaceTheRound) {
  // The comment line, the unclosed bracket line and the tab field after w1 leave three words,
  // which the fifth counter shows as 3.
  Open(kIni, "; a comment\r\n[section\r\nw1\t3\r\nw2\r\nw3\r\n");
  Run("#_initAudi");
  EXPECT_EQ(Counters(), (std::vector<std::string>{"0", "0", "0", "0", "3", "0"}));
  EXPECT_TRUE(Run("#_idaudi=c1")) << "a click before the first word is played";
  EXPECT_EQ(Audi().Answers, 0);

  // Four ticks are not yet enough for the delay.
  EXPECT_TRUE(Ticks(4).empty());
  const std::string first = PlayAfterDelay();
  EXPECT_EQ(first, "PlaySound " + RoundNames()[static_cast<std::size_t>(Audi().Played)] + " -1");

  // A click on an id of no cell is wrong and marks nothing.
  EXPECT_TRUE(Run("#_idaudi=elsewhere"));
  EXPECT_EQ(Marks(), (std::vector<std::string>{"s.gif", "s.gif", "s.gif"}));
  // An unknown id is still an answer. Answers and wrong both rise to 1, and the fifth counter goes
  // from 3 to 2.
  EXPECT_EQ(Counters(), (std::vector<std::string>{"1", "0", "1", "0", "2", "0"}));
  // A wrong click marks the clicked cell and keeps the word.
  const std::int32_t played = Audi().Played;
  const std::string wrong = WrongCell();
  EXPECT_TRUE(Run("#_idaudi=" + wrong));
  EXPECT_EQ(Picture("m" + wrong.substr(1)), "n.gif");
  EXPECT_EQ(Counters(), (std::vector<std::string>{"2", "0", "2", "0", "1", "0"}));
  // A wrong answer starts no delay, so ten ticks play nothing.
  EXPECT_TRUE(Ticks(10).empty()) << "no new word after a wrong click";
  EXPECT_EQ(Audi().Played, played);
  EXPECT_TRUE(Run("#_playaudi"));
  EXPECT_EQ(log_, (CallLog{"RePlayModel"}));
  // The round's last answer: a new round is drawn and shown, its first word follows after the delay.
  EXPECT_TRUE(Run("#_idaudi=" + RightCell()));
  // The third answer of the round, 3 to 2 to 1 to 0, draws a new round. The fifth counter goes
  // back to 3, and the marks are reset.
  EXPECT_EQ(Counters(), (std::vector<std::string>{"3", "1", "2", "0", "3", "0"}));
  EXPECT_EQ(Marks(), (std::vector<std::string>{"s.gif", "s.gif", "s.gif"}));
  // Two wrong clicks keep this round from counting as clean.
  EXPECT_EQ(Audi().CleanRounds, 0);
  PlayAfterDelay();

  // The right cell, named in another letter case; a second click on it during the delay is no answer.
  std::string right = RightCell();
  right[0] = 'C';
  EXPECT_TRUE(Run("#_idaudi=" + right));
  EXPECT_EQ(Picture("m" + right.substr(1)), "y.gif");
  EXPECT_TRUE(Run("#_idaudi=" + right));
  // Only one answer was counted: answers 4, not 5.
  EXPECT_EQ(Counters(), (std::vector<std::string>{"4", "2", "2", "0", "2", "0"}));
  // A round of right clicks only counts as clean.
  for (int word = 1; word < 3; ++word) {
    PlayAfterDelay();
    Run("#_idaudi=" + RightCell());
  }
  // Three right answers in a row end the round, and the last counter, clean rounds, becomes 1.
  EXPECT_EQ(Counters(), (std::vector<std::string>{"6", "4", "2", "0", "3", "1"}));

  Run("#_getstatPhAudi");
  // The script named by ShowStatPhAudiScript is called with a quoted name from the fixture,
  // followed by answers, right, wrong and passes.
  EXPECT_THAT(popup_->calls, ElementsAre(R"(ShowStatPhAudi() "Olga",6,4,2,0)"));
}

TEST_F(Listening, AWordMissingFromTheSoundBaseIsShownWithItsMark) {
  Open(kIni, "w1\r\nw2\r\nx3\r\n");
  Run("#_initAudi");
  for (int cell = 1; cell <= 3; ++cell) {
    const std::string name = RoundNames()[static_cast<std::size_t>(cell - 1)];
    // A name the base does not know shows the name followed by the marker text instead of a
    // translation.
    EXPECT_EQ(Text("c" + std::to_string(cell)), name == "x3" ? "x3 **********NOT SND**********" : "tr-" + name);
  }
}

TEST_F(Listening, ShowingAWordsTextCountsAPassAndEndsItsAnswer) {
  Open(kIni, "w1\r\nw2\r\nw3\r\n");
  Run("#_initAudi");
  // Before any word is played the command is taken but counts no pass.
  EXPECT_TRUE(Run("#_auditransl")) << "before a word is played: nothing";
  EXPECT_EQ(Audi().Pass, 0);
  PlayAfterDelay();
  const std::string name = RoundNames()[static_cast<std::size_t>(Audi().Played)];
  log_.clear();
  EXPECT_TRUE(Run("#_auditransl"));
  // The translation is fetched again with index -1.
  EXPECT_EQ(log_, (CallLog{"GetSound " + name + " -1"}));
  EXPECT_EQ(Value("prompt"), "tr-" + name);
  // Showing the translation counts one pass and one answer of the round, so the fifth counter goes
  // from 3 to 2.
  EXPECT_EQ(Counters(), (std::vector<std::string>{"0", "0", "0", "1", "2", "0"}));
  EXPECT_TRUE(Ticks(10).empty()) << "no next word after a shown one";
  EXPECT_TRUE(Run("#_auditext"));
  EXPECT_EQ(Value("prompt"), name);
  // "#_nextaudi" is a pass that lets the next word follow.
  EXPECT_TRUE(Run("#_nextaudi"));
  // Passes go from 1 to 3 and the fifth counter from 2 back to 3, as a new round is drawn.
  EXPECT_EQ(Counters(), (std::vector<std::string>{"0", "0", "0", "3", "3", "0"}));
  EXPECT_EQ(Value("prompt"), name);
  PlayAfterDelay();
  EXPECT_EQ(Value("prompt"), "") << "a new word empties the prompt";
}

TEST_F(Listening, CommandsBeforeAStartOrWithoutCellsDoNothing) {
  // This ini has no [PlayList], so after the start the round has no cells.
  Open("[Common]\r\nList=audi.lst\r\nShowStatPhAudiScript=S()\r\n", "w1\r\nw2\r\n");
  for (const char* command : {"#_nextaudi", "#_nextlist", "#_getstatPhAudi", "#_playaudi", "#_idaudi=c1"}) {
    EXPECT_TRUE(Run(command)) << command;
  }
  EXPECT_EQ(Audi().Pass, 0);
  EXPECT_TRUE(popup_->calls.empty());
  Run("#_initAudi");  // no cells: Count is 0
  EXPECT_TRUE(Run("#_nextaudi"));
  EXPECT_EQ(Audi().Pass, 0);
  EXPECT_EQ(Audi().WordsLeft, 0);
  EXPECT_TRUE(Ticks(10).empty()) << "an empty round plays nothing";
  Run("#_getstatPhAudi");
  // Statistics are shown once the exercise has started, even with all counts at zero.
  EXPECT_THAT(popup_->calls, ElementsAre(R"(S() "Olga",0,0,0,0)"));
}

TEST_F(Listening, AListWithTooFewDifferentNamesGivesAnEmptyRound) {
  // W1 and w1 count as one name and w2 appears twice, so only two distinct names exist for three
  // cells and no round is drawn.
  Open(kIni, "w1\r\nW1\r\nw2\r\nw2\r\n");
  EXPECT_TRUE(Run("#_initAudi"));
  EXPECT_TRUE(RoundNames().empty());
  EXPECT_TRUE(Ticks(10).empty());
  EXPECT_TRUE(Run("#_idaudi=c1"));
  EXPECT_EQ(Audi().Answers, 0);
}

TEST_F(Listening, ACellCountFarBeyondTheIniCellsVisitsOnlyTheCellsItNames) {
  // The ini names three cells and their images; the count it gives must not make the exercise
  // look for two thousand million cells, once per cell in the ini file.
  std::string ini = kIni;
  // Replaces the 7 characters of "Count=3".
  ini.replace(ini.find("Count=3"), 7, "Count=2000000000");
  Open(ini, kNineWords);
  EXPECT_TRUE(Run("#_initAudi"));
  EXPECT_TRUE(RoundNames().empty());
  // No cell gets a word, so each shows only the marker text.
  for (const char* cell : {"c1", "c2", "c3"}) EXPECT_EQ(Text(cell), "**********NOT SND**********") << cell;
  EXPECT_THAT(Marks(), ElementsAre("s.gif", "s.gif", "s.gif"));
  EXPECT_TRUE(Run("#_idaudi=c1"));
  EXPECT_EQ(Audi().Answers, 0);
}

TEST_F(Listening, MissingFilesAndAFailedStartEndThePreviousRound) {
  Open(kIni, kNineWords);
  Run("#_initAudi");
  ASSERT_GT(Audi().PlayCountdown, 0);
  // Only the list is removed here; the ini stays, so the message names the list file.
  std::filesystem::remove(Native("Text/audi.lst"));
  EXPECT_TRUE(Run("#_initAudi"));
  // The message is a title and the file path joined by a carriage return.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"List file not found\r" + Native("Text/audi.lst")}));
  EXPECT_TRUE(Ticks(10).empty()) << "the previous round's countdown ended";
  EXPECT_TRUE(Run("#_idaudi=c1"));
  EXPECT_EQ(Audi().Answers, 0);
  std::filesystem::remove(Native("Text/audi.ini"));
  EXPECT_TRUE(Run("#_initAudi"));
  EXPECT_EQ(Texts().back(), "Ini file not found\r" + Native("Text/audi.ini"));
}

TEST_F(Listening, AUtf8CourseShowsCellsAsHtmlAndComparesIdsWithoutRegardToCase) {
  // Cell ids and words in Cyrillic ("\u044F1" and so on), the course in UTF-8.
  std::string ini = kIni;
  std::string page = kPage;
  for (const char* cell : {"c1", "c2", "c3"}) {
    const std::string cyrillic = "\xD1\x8F" + std::string(1, cell[1]);
    // "=c1" is 3 characters in the ini; in the page the quoted id, quotes included, is 4.
    ini.replace(ini.find(std::string("=") + cell), 3, "=" + cyrillic);
    page.replace(page.find(std::string("\"") + cell + "\""), 4, "\"" + cyrillic + "\"");
  }
  Write("Text/audi.ini", ini);
  Write("Text/audi.lst", "\xD0\xB4\xD0\xBE\xD0\xBC\r\n\xD0\xBA\xD0\xBE\xD1\x82\r\nw3\r\n");
  // Written without the fixture's Open, so that a callback can be installed here which returns
  // angle brackets in the translation.
  ExerciseFixture::Open("audi", page, R"(<var name="BaseFileUtf8" value="True"/>)");
  form_->PhonAudi()->OnGetSound = [](void*, const std::string& name, std::int32_t, TSoundRec& rec) {
    rec.Translation = "<" + name + ">";
    return 1;
  };
  Run("#_initAudi");
  // The text goes in as HTML with character references.
  const std::vector<std::string> names = RoundNames();
  const auto dom = std::find(names.begin(), names.end(), "\xD0\xB4\xD0\xBE\xD0\xBC") - names.begin();
  // The word must have been drawn into one of the three cells.
  ASSERT_LT(dom, 3);
  // The text read back is the literal translation, so the angle brackets reached the page as text
  // and not as tags.
  EXPECT_EQ(Text("\xD1\x8F" + std::to_string(dom + 1)), "<\xD0\xB4\xD0\xBE\xD0\xBC>");
  PlayAfterDelay();
  // The played cell's id in upper case ("\u042F" and the digit).
  const std::string upper_id = "\xD0\xAF" + std::to_string(Audi().Played + 1);
  EXPECT_TRUE(Run("#_idaudi=" + upper_id));
  EXPECT_EQ(Audi().Yes, 1);
  EXPECT_EQ(Picture("m" + std::to_string(Audi().Played + 1)), "y.gif");
}

// A box runs a nested main loop: the page, reloaded meanwhile, starts with its files in place, and
// that start stands when the box closes.
TEST_F(Listening, AStartMadeWhileTheMissingIniBoxIsOpenStands) {
  // The list is written, but no ini exists, so the first start shows its box.
  Open("", kNineWords);
  NestedLoopBoxes& boxes = BoxesWithNestedLoop();
  boxes.while_open.push_back([this] {
    Write("Text/audi.ini", kIni);
    EXPECT_TRUE(Run("#_initAudi"));
  });
  EXPECT_TRUE(Run("#_initAudi"));
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"Ini file not found\r" + Native("Text/audi.ini")});
  // The start made inside the box kept its ini after the outer start returned.
  ASSERT_NE(Audi().Ini, nullptr);
  PlayAfterDelay();
  EXPECT_TRUE(Run("#_idaudi=" + RightCell()));
  EXPECT_EQ(Picture("m" + RightCell().substr(1)), "y.gif");
  EXPECT_EQ(Audi().Yes, 1);
}

TEST_F(Listening, ListLinesEndWithCarriageReturnsLineFeedsOrBoth) {
  // The first list has no line end after its last word.
  for (const char* list : {"w1\rw2\rw3", "w1\nw2\nw3\n", "w1\r\nw2\r\nw3\r\n"}) {
    Open(kIni, list);
    Run("#_initAudi");
    std::vector<std::string> names = RoundNames();
    // Sorting is needed because the round's order comes from the random draw.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"w1", "w2", "w3"}));
  }
}
