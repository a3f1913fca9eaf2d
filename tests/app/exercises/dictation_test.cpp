/*
 * Tests of the dictation exercise, driven through the main window's page commands. Each test
 * writes an ini file and a word list beside Text/dict.htm. It opens the page, which has a text
 * field, a prompt field, a mark picture and four counter spans. It then sends #_initDict or its
 * variants, #_nextdict, #_clickdict, #_promptdict, #_insdict, #_playdict and #_getstatDict. It
 * checks the sounds in log_, the mark picture, the counters, the fields of PhonDict and the
 * popup's statistics call. Tests that loop over cases delete both files after each round, so every
 * Open starts only with what it writes.
 */
#include "app/exercises/dictation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exercise_fixture.h"

namespace {

using ::testing::ElementsAre;

// The page has one element of each kind the ini can name: two text inputs, a picture, four spans
// and a div that is not an input, which the test of other kinds of element points TextID at.
constexpr char kPage[] =
    R"(<html><body><input type="text" id="answer"><input type="text" id="prompt">)"
    R"(<img id="mark" src="none.gif"><span id="sa"></span><span id="sy"></span><span id="sn"></span>)"
    R"(<span id="sp"></span><div id="notinput"></div></body></html>)";

// The ini names the list, the elements by id and three mark pictures: ImageS shows after a new
// word, ImageY after a right answer and ImageN after a wrong one. The spans StatAnsw, StatYes,
// StatNo and StatPass receive the answer, right, wrong and pass counts.
constexpr char kIni[] =
    "[Common]\r\nList=dict.lst\r\nTextID=answer\r\nPromptID=prompt\r\nImageID=mark\r\n"
    "ImageY=y.gif\r\nImageN=n.gif\r\nImageS=s.gif\r\nStatAnsw=sa\r\nStatYes=sy\r\nStatNo=sn\r\nStatPass=sp\r\n";

class Dictation : public ExerciseFixture {
 protected:
  // The main window on a course whose page Text/dict.htm has the ini file and list given.
  TestForm1& Open(const std::string& ini, const std::string& list, const std::string& startup = "") {
    // An empty argument writes no file, so a test can start with that file missing; files written
    // earlier stay.
    if (!ini.empty()) Write("Text/dict.ini", ini);
    if (!list.empty()) Write("Text/dict.lst", list);
    return ExerciseFixture::Open("dict", kPage, startup,
                                 R"x(<dir name="Stat"><var name="ShowStatDictScript" value="ShowStatDict()"/></dir>)x");
  }
  // The form's dictation object; tests read its fields (Answers, Attempts, Yes, NextCountdown,
  // List, Ini) directly.
  TPhonDict& Dict() const { return *form_->PhonDict(); }
  // Sets the answer field as a learner's typing would; nothing is sent until a #_clickdict command
  // reads it.
  void Type(const std::u16string& text) const { Element("answer")->SetValue(text); }
  std::string Mark() const { return Picture("mark"); }
  // Counters in the order answers, right, wrong, passes.
  std::vector<std::string> Counters() const { return {Text("sa"), Text("sy"), Text("sn"), Text("sp")}; }
};

}  // namespace

TEST_F(Dictation, ARunMarksCountsAndPacesTheWords) {
  // The title line is not a word, "[section]" and the ";" line are skipped, "[dom" is kept as a
  // word and the tab part of "  its\t7 " is dropped, giving three words.
  Open(kIni, "Words\r\nHello, world\r\n  its\t7 \r\n[section]\r\n; a comment\r\n[dom\r\n");
  EXPECT_TRUE(Run("#_initSDict"));
  EXPECT_TRUE(log_.empty()) << "nothing is played before the page asks for the first word";
  EXPECT_EQ(Dict().ListCount, 3);
  // No DurPlayNext in this ini, and the countdown is 5 ticks of 100 ms, so the next word plays on
  // the fifth tick, not the fourth.
  EXPECT_EQ(Dict().DurPlayNext, 5);

  EXPECT_TRUE(Run("#_nextdict"));
  EXPECT_EQ(log_, (CallLog{"PlaySound Hello, world 0"}));
  EXPECT_EQ(Mark(), "s.gif");
  EXPECT_EQ(Counters(), (std::vector<std::string>{"0", "0", "0", "0"}));

  // A right first answer: counted, marked, and the next word follows on the fifth tick.
  Type(u"  hello   WORLD! ");
  EXPECT_TRUE(Run("#_clickdict"));
  EXPECT_EQ(Mark(), "y.gif");
  EXPECT_EQ(Counters(), (std::vector<std::string>{"1", "1", "0", "0"}));
  EXPECT_TRUE(Ticks(4).empty());
  EXPECT_EQ(Ticks(1), (CallLog{"PlaySound its 0"}));
  EXPECT_EQ(Value("answer"), "") << "a new word empties the answer field";
  EXPECT_EQ(Mark(), "s.gif");

  // Wrong, then right: only the first answer counts; the word is repeated once after the wrong one.
  Type(u"it's");
  EXPECT_TRUE(Run("#_clickdict"));
  EXPECT_EQ(Mark(), "n.gif");
  EXPECT_EQ(Counters(), (std::vector<std::string>{"2", "1", "1", "0"}));
  // After a wrong answer the same word is replayed once, again after five ticks.
  EXPECT_EQ(Ticks(5), (CallLog{"RePlayModel"}));
  Type(u"its");
  EXPECT_TRUE(Run("#_clickdict1"));
  EXPECT_EQ(Mark(), "y.gif");
  EXPECT_EQ(Counters(), (std::vector<std::string>{"2", "1", "1", "0"}));
  EXPECT_TRUE(Ticks(10).empty()) << "the check that does not move on schedules nothing after a right answer";

  // Moving on after an answer counts no pass; moving on before one does.
  EXPECT_TRUE(Run("#_nextdict"));
  // Words come in list order, so the third entry "[dom" follows.
  EXPECT_EQ(log_, (CallLog{"PlaySound [dom 0"}));
  EXPECT_EQ(Counters(), (std::vector<std::string>{"2", "1", "1", "0"}));
  log_.clear();
  EXPECT_TRUE(Run("#_nextdict"));
  EXPECT_EQ(log_, (CallLog{"PlaySound Hello, world 0"})) << "in list order, and again from the first";
  EXPECT_EQ(Counters(), (std::vector<std::string>{"2", "1", "1", "1"}));

  // A reveal counts one pass however often it is asked for, and makes the word's checks uncounted.
  EXPECT_TRUE(Run("#_promptdict"));
  EXPECT_TRUE(Run("#_promptdict"));
  EXPECT_EQ(Value("prompt"), "Hello, world");
  EXPECT_EQ(Counters(), (std::vector<std::string>{"2", "1", "1", "2"}));
  Type(u"hello world");
  EXPECT_TRUE(Run("#_clickdict"));
  // The answer is right, but the reveal made this word's checks uncounted, so the counters stay as
  // they were.
  EXPECT_EQ(Counters(), (std::vector<std::string>{"2", "1", "1", "2"}));
  log_.clear();
  EXPECT_TRUE(Run("#_playdict"));
  EXPECT_EQ(log_, (CallLog{"RePlayModel"}));

  EXPECT_TRUE(Run("#_getstatDict"));
  // The call gets the quoted user name and the four counters; the last number is 3 here and 1 in
  // the one-word statistics test, the size of each list.
  EXPECT_THAT(popup_->calls, ElementsAre(R"(ShowStatDict() "Olga",2,1,1,2,3)"));
}

// An empty answer, blanks only or punctuation only counts as no answer: the mark, Answers and
// Attempts stay, and no countdown starts.
TEST_F(Dictation, ABlankAnswerChangesNothing) {
  Open(kIni, "Words\r\ndom\r\n");
  Run("#_initDict");
  Run("#_nextdict");
  for (const std::u16string& typed : {std::u16string(u""), std::u16string(u"  "), std::u16string(u"?!.")}) {
    Type(typed);
    EXPECT_TRUE(Run("#_clickdict"));
    EXPECT_EQ(Mark(), "s.gif");
    EXPECT_EQ(Dict().Answers, 0);
    EXPECT_EQ(Dict().Attempts, 0);
  }
  EXPECT_TRUE(Ticks(10).empty());
}

TEST_F(Dictation, RandomWordsComeFromTheSeededGeneratorWithoutRepeats) {
  Open(kIni, "Words\r\na\r\nb\r\nc\r\nd\r\n");
  // With seed 5 the draw order is fixed; only the absence of repeats in the first four draws is
  // checked, and seed 1 is put back for other tests.
  platform::SetRandom(std::make_shared<platform::SeededRandom>(5));
  Run("#_initDict");
  std::vector<std::string> first_cycle;
  for (int i = 0; i < 4; ++i) {
    log_.clear();
    Run("#_nextdict");
    ASSERT_EQ(log_.size(), 1u);
    first_cycle.push_back(log_[0]);
  }
  EXPECT_THAT(first_cycle,
              ::testing::UnorderedElementsAre("PlaySound a 0", "PlaySound b 0", "PlaySound c 0", "PlaySound d 0"));
  platform::SetRandom(std::make_shared<platform::SeededRandom>(1));
}

TEST_F(Dictation, MarksGoToTheResultScriptAsQuotedTexts) {
  Open(std::string(kIni) + "ScriptResultTest=DictResult()\r\n", "Words\r\nits\r\n");
  Run("#_initDict");
  Run("#_nextdict");
  Type(u"it's'); alert(\"x\"); ('");
  Run("#_clickdict");
  Type(u"its");
  Run("#_clickdict");
  // The new word sends mark 0 with an empty text, then the wrong answer goes with its quotes
  // escaped by backslashes so it stays one string argument, then the right one goes with mark 1.
  EXPECT_THAT(PageScripts(),
              ElementsAre("DictResult('DictID',0,'')", R"(DictResult('DictID',-1,'it\'s\'); alert(\"x\"); (\''))",
                          "DictResult('DictID',1,'its')"));
  EXPECT_EQ(Mark(), "none.gif") << "marks go to the script instead of the picture";
}

TEST_F(Dictation, MissingFilesGiveTheirMessagesAndLeaveTheExerciseIdle) {
  struct Case {
    std::string ini;
    std::string list;
    std::string message;
  };
  const Case cases[] = {
      {"", "Words\r\ndom\r\n", "Ini file not found\r" + Native("Text/dict.ini")},
      {"[Common]\r\nList=other.lst\r\nTextID=answer\r\n", "", "List file not found\r" + Native("Text/other.lst")},
      {"[Common]\r\nTextID=answer\r\n", "", "List file not found\r" + Native("Text/")},
      {kIni, "dom\r\n", ""},  // the only entry is on the title line
      {kIni, "Words\r\n;dom\r\n[dom]\r\n \t \r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Open(c.ini, c.list);
    EXPECT_TRUE(Run("#_initDict")) << "the command is taken also when loading fails";
    EXPECT_EQ(Texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_TRUE(Run("#_nextdict"));
    EXPECT_TRUE(log_.empty()) << "an empty list plays nothing";
    EXPECT_EQ(Dict().Word, "");
    Type(u"dom");
    EXPECT_TRUE(Run("#_clickdict"));
    EXPECT_EQ(Dict().Answers, 0);
    EXPECT_NE(Mark(), "n.gif");
    // Removed so the next case's Open sees only the files it writes.
    std::filesystem::remove(Native("Text/dict.ini"));
    std::filesystem::remove(Native("Text/dict.lst"));
  }
}

TEST_F(Dictation, ANamedIniFileAndACountdownOfThePreviousPage) {
  Open(kIni + std::string("DurPlayNext=2\r\n"), "Words\r\ndom\r\nkot\r\n");
  // #_initDictF takes a page path and reads the ini of the same name beside it, whose list is
  // found relative to that folder.
  Write("Text/Other/second.ini", "[Common]\r\nList=second.lst\r\nDurPlayNext=3\r\n");
  Write("Text/Other/second.lst", "Words\r\nmama\r\n");
  Run("#_initSDict");
  Run("#_nextdict");
  Type(u"dom");
  Run("#_clickdict");
  ASSERT_EQ(Dict().NextCountdown, 2);
  // Another page starts its dictation before the countdown ran out: the old word is not played.
  EXPECT_TRUE(Run("#_initDictF=Text/Other/second.htm"));
  EXPECT_EQ(Dict().DurPlayNext, 3);
  EXPECT_TRUE(Ticks(5).empty());
  Run("#_nextdict");
  EXPECT_EQ(log_, (CallLog{"PlaySound mama 0"}));
  // The mark stays as the first page set it, since the second ini names no ImageID.
  EXPECT_EQ(Mark(), "y.gif") << "the second ini file names no page elements";
}

TEST_F(Dictation, InsertedTextsFollowTheCourseEncoding) {
  Open(kIni, "Words\r\ndom\r\n");
  Run("#_initDict");
  Type(u"x");
  // The text is URL-decoded ("%20" becomes a blank) and appended to what is already in the field.
  EXPECT_TRUE(Run("#_insdict=a%20b"));
  EXPECT_EQ(Value("answer"), "xa b");
  // A Windows-1251 course sends its texts in that code page.
  std::string url = platform::Utf16ToCp1251(platform::Utf8ToUtf16(PageUrl())) + "#_insdict=\xE4";
  // The page URL is converted to that code page too, so the command is recognised as coming from
  // the page.
  EXPECT_TRUE(form_->HandleNavigate(url));
  EXPECT_EQ(Value("answer"), "xa b\xD0\xB4");
}

TEST_F(Dictation, AUtf8CourseComparesCyrillicWordsWithoutRegardToCase) {
  Open(kIni, "Words\r\n\xD0\x94\xD0\xBE\xD0\xBC\r\n", R"(<var name="BaseFileUtf8" value="True"/>)");
  ASSERT_TRUE(PhonVar.BaseFileUtf8);
  Run("#_initDict");
  Run("#_nextdict");
  EXPECT_EQ(log_, (CallLog{"PlaySound \xD0\x94\xD0\xBE\xD0\xBC 0"}));
  Run("#_insdict=\xD0\xB4\xD0\x9E");  // "дО" as the page sends it, UTF-8
  // The field now holds the inserted letters; the last letter and "!" are added, and punctuation
  // does not count in the comparison.
  Type(platform::Utf8ToUtf16(Value("answer") + "\xD0\xBC!"));
  EXPECT_TRUE(Run("#_clickdict"));
  EXPECT_EQ(Mark(), "y.gif");
  Run("#_promptdict");
  // The prompt shows the word as written in the list, not as typed.
  EXPECT_EQ(Value("prompt"), "\xD0\x94\xD0\xBE\xD0\xBC");
}

TEST_F(Dictation, ElementsOfAnotherKindAreLeftAlone) {
  // Every id names an element of the wrong kind: TextID a div, PromptID and ImageID spans.
  Open("[Common]\r\nList=dict.lst\r\nTextID=notinput\r\nPromptID=sa\r\nImageID=sy\r\nImageY=y.gif\r\n",
       "Words\r\ndom\r\n");
  Run("#_initDict");
  Run("#_nextdict");
  Run("#_insdict=dom");
  EXPECT_TRUE(Run("#_clickdict"));
  EXPECT_EQ(Dict().Answers, 0) << "no text field, no answer";
  Run("#_promptdict");
  EXPECT_EQ(platform::Utf16ToUtf8(Element("sa")->InnerText()), "");
  // The y.gif picture name is written nowhere in the page.
  EXPECT_EQ(Pane().Html().find("y.gif"), std::string::npos);
}

TEST_F(Dictation, StatisticsGoOnlyToAnExistingPopup) {
  Open(kIni, "Words\r\ndom\r\n");
  // With no popup window the command is taken and nothing is called.
  FormBlank = nullptr;
  EXPECT_TRUE(Run("#_getstatDict"));
  FormBlank = popup_.get();
  PhonVar.ShowStatDictScript.clear();
  EXPECT_TRUE(Run("#_getstatDict"));
  EXPECT_TRUE(popup_->calls.empty());
  PhonVar.ShowStatDictScript = "Stat()";
  // The quote and backslash in the user name are escaped in the call.
  PhonVar.UserName = "O\"l\\ga";
  Run("#_initDict");
  Run("#_getstatDict");
  EXPECT_THAT(popup_->calls, ElementsAre(R"(Stat() "O\"l\\ga",0,0,0,0,1)"));
}

TEST_F(Dictation, AStartMadeWhileAMissingFileBoxIsOpenStands) {
  struct Case {
    std::string ini;
    std::string list;
    std::string message;
  };
  const Case cases[] = {
      {"", "Words\r\ndom\r\n", "Ini file not found\r" + Native("Text/dict.ini")},
      {kIni, "", "List file not found\r" + Native("Text/dict.lst")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Open(c.ini, c.list);
    NestedLoopBoxes& boxes = BoxesWithNestedLoop();
    // The page, reloaded while the box is open, starts again with its files in place.
    boxes.while_open.push_back([this] {
      Write("Text/dict.ini", kIni);
      Write("Text/dict.lst", "Words\r\ndom\r\n");
      EXPECT_TRUE(Run("#_initDict"));
    });
    EXPECT_TRUE(Run("#_initDict"));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{c.message});
    // The start made inside the box stands after the outer, failed start returns: its ini and
    // one-word list are kept.
    ASSERT_NE(Dict().Ini, nullptr);
    EXPECT_EQ(Dict().List.Count(), 1);
    Run("#_nextdict");
    Type(u"dom");
    EXPECT_TRUE(Run("#_clickdict"));
    EXPECT_EQ(Mark(), "y.gif");
    EXPECT_EQ(Counters(), (std::vector<std::string>{"1", "1", "0", "0"}));
    std::filesystem::remove(Native("Text/dict.ini"));
    std::filesystem::remove(Native("Text/dict.lst"));
  }
}

// Playing may show a box; the learner's answer made while it is open is not wiped afterwards.
TEST_F(Dictation, AnAnswerGivenWhileAPlayBoxIsOpenStands) {
  Open(kIni, "Words\r\ndom\r\n");
  Run("#_initDict");
  NestedLoopBoxes& boxes = BoxesWithNestedLoop();
  // Playing is replaced by a box, so the learner answers while the word is being played.
  Dict().OnPlay = [](void*, const std::string& name, std::int32_t) {
    platform::Dialogs().Show("playing " + name, "", platform::MessageButtons::Ok, platform::MessageIcon::None);
  };
  boxes.while_open.push_back([this] {
    Type(u"dom");
    EXPECT_TRUE(Run("#_clickdict1"));
  });
  // After the box closes, the new-word handling does not clear the field or reset the mark set by
  // the answer.
  EXPECT_TRUE(Run("#_nextdict"));
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"playing dom"});
  EXPECT_EQ(Mark(), "y.gif");
  EXPECT_EQ(Value("answer"), "dom");
  EXPECT_EQ(Dict().Yes, 1);
}

TEST_F(Dictation, AListWithCarriageReturnsOnlyHasALineForEachWord) {
  // Bare carriage returns separate the lines; "kot\t3" plays as "kot".
  Open(kIni, "Words\rdom\rkot\t3\r");
  Run("#_initSDict");
  ASSERT_EQ(Dict().List.Count(), 2);
  Run("#_nextdict");
  Run("#_nextdict");
  EXPECT_EQ(log_, (CallLog{"PlaySound dom 0", "PlaySound kot 0"}));
}
