/*
 * Drives the typed-answer exercise TPhonEx1 through a test page whose ini file gives, for each
 * item, the accepted variants, a default text, the answer field and the marker image. Commands
 * arrive as URL fragments (#_initEx1 to start, #_click to check, #_clear, #_ins and #_getstatEx1).
 * Each test then reads back field values, marker pictures, the scripts run on the page and the
 * exercise's record in the statistics file.
 */
#include "app/exercises/typed_answers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exercise_fixture.h"
#include "platform/files/inifile.h"

namespace {

using ::testing::ElementsAre;

// t1, t2 and the div d3 are answer fields, i1 and i2 are marker images and done is the completion
// picture; ro is read-only and span is no input, for the insert test.
constexpr char kPage[] =
    R"(<html><head><meta charset="utf-8"></head><body><input type="text" id="t1"><input type="text" id="t2">)"
    R"(<div id="d3"></div><input type="image" id="i1" src="none.gif"><input type="image" id="i2" src="none.gif">)"
    R"(<img id="done" src="none.gif"><input type="text" id="ro" readonly><span id="span"></span></body></html>)";

// Answers are UTF-8: q2 takes "дом" or "Дом".
constexpr char kIni[] =
    "[Common]\r\nCount=2\r\nImageY=y.gif\r\nImageN=n.gif\r\nImageS=s.gif\r\n"
    "IDComplete=done\r\nImageComplete=complete.gif\r\nImageSpace=space.gif\r\n"
    "[q1]\r\nDATA=go|went|\r\nDEF=(type)\r\nTextID=t1\r\nImageID=i1\r\n"
    "[q2]\r\nDATA=\xD0\xB4\xD0\xBE\xD0\xBC|\xD0\x94\xD0\xBE\xD0\xBC\r\nDEF=\r\nTextID=t2\r\nImageID=i2\r\n"
    "[q3]\r\nDATA=b\r\nDEF=-\r\nTextID=d3\r\n";

class TypedAnswers : public ExerciseFixture {
 protected:
  // An empty ini leaves the page's ini file unwritten, so the exercise finds none; the default
  // grammatics section allows two tries per item.
  TestForm1& Open(const std::string& ini, const std::string& startup = "",
                  const std::string& grammatics = R"(<var name="TryCount" value="2"/>)") {
    if (!ini.empty()) Write("Text/ex1.ini", ini);
    return ExerciseFixture::Open(
        "ex1", kPage, startup,
        "<dir name=\"Grammatics\">" + grammatics +
            R"x(</dir><dir name="Stat"><var name="ShowStatEx1Script" value="ShowStatEx1()"/></dir>)x");
  }
  TPhonEx1& Ex1() const { return *form_->PhonEx1(); }
  void Type(const std::string& id, const std::string& utf8) const {
    Element(id)->SetValue(platform::Utf8ToUtf16(utf8));
  }
  // Returns the record stored after the key ending in EX1=, up to its line end, or none when the
  // statistics file holds no such key.
  std::string Stored() const {
    const std::string file = StatFile();
    const auto key = file.find("EX1=");
    return key == std::string::npos ? std::string("none") : file.substr(key + 4, file.find('\r', key) - key - 4);
  }
};

}  // namespace

TEST_F(TypedAnswers, ARightAnswerShowsTheVariantMarksAndLocksTheField) {
  Open(kIni);
  EXPECT_TRUE(Run("#_initEx1"));
  EXPECT_EQ(Ex1().MaxTries, 2);
  PageScripts();
  Type("t1", "  went ");
  EXPECT_TRUE(Run("#_click=q1"));
  EXPECT_EQ(Value("t1"), "went");
  EXPECT_EQ(Picture("i1"), "y.gif");
  EXPECT_THAT(PageScripts(), ElementsAre(R"(ChangeFieldType("t1",-1))"));
  // Spaces around the typed text are trimmed; went is q1's second variant, which the record shows
  // as Y2.
  EXPECT_EQ(Stored(), "_q1#Y2,Y");
  EXPECT_EQ(Ex1().Right, 1);
  EXPECT_EQ(Ex1().Total, 2);
  EXPECT_EQ(Picture("done"), "none.gif") << "q2 and q3 are not answered yet";

  // Two fields in one check; the page is then complete.
  Type("t2", "\xD0\x94\xD0\xBE\xD0\xBC");
  Element("d3")->SetInnerText(u" b ");
  EXPECT_TRUE(Run("#_click1=q2,q3"));
  // q3 has no marker image, and its record takes the form q3#Y1, without the leading underscore
  // and the second mark; it is written before _q2.
  EXPECT_EQ(Stored(), "_q1#Y2,Y;q3#Y1;_q2#Y2,Y");
  EXPECT_EQ(Picture("done"), "complete.gif");
  EXPECT_EQ(Picture("i2"), "y.gif");

  Run("#_getstatEx1");
  EXPECT_THAT(popup_->calls, ElementsAre(R"(ShowStatEx1() "Olga",2,2,0)"));
}

TEST_F(TypedAnswers, WrongAnswersCountTriesUntilTheFieldShowsTheModelAnswer) {
  Open(kIni);
  Run("#_initEx1");
  PageScripts();
  Type("t1", "Went");  // letter case counts
  EXPECT_TRUE(Run("#_click=q1"));
  EXPECT_EQ(Value("t1"), "Went") << "an editable field keeps what was typed";
  EXPECT_EQ(Picture("i1"), "n.gif");
  // With one try left the field stays editable, which shows as a ChangeFieldType call with 0; a
  // locked field gets -1.
  EXPECT_THAT(PageScripts(), ElementsAre(R"(ChangeFieldType("t1",0))"));
  Type("t1", "");
  EXPECT_TRUE(Run("#_click=q1")) << "an empty first field counts a try";
  EXPECT_EQ(Stored(), "_q1#N1,N");
  // The second wrong try uses up TryCount=2: the record becomes N1,N and the field shows go, the
  // first variant.
  EXPECT_EQ(Value("t1"), "go") << "out of tries: the model answer";
  EXPECT_THAT(PageScripts(), ElementsAre(R"(ChangeFieldType("t1",-1))"));
  Type("t1", "went");
  EXPECT_TRUE(Run("#_click=q1"));
  EXPECT_EQ(Value("t1"), "went") << "further checks do nothing";
  EXPECT_EQ(Stored(), "_q1#N1,N");
  EXPECT_EQ(Ex1().Wrong, 1);
}

TEST_F(TypedAnswers, AStartShowsTheStoredResults) {
  Open(kIni);
  Run("#_initEx1");
  Type("t1", "go");
  Run("#_click=q1");
  Type("t2", "x");
  Element("d3")->SetInnerText(u"b");
  Run("#_click=q2,q3");
  // Reloading the page and starting again rebuilds the fields, markers and counts from the
  // statistics file alone.
  Pane().LoadHtml(kPage, platform::Utf8ToUtf16(PageUrl()));
  EXPECT_TRUE(Run("#_initEx1"));
  EXPECT_EQ(Value("t1"), "go");
  EXPECT_EQ(Picture("i1"), "y.gif");
  EXPECT_EQ(Text("d3"), "b") << "a later field's result is shown at the next start";
  EXPECT_EQ(Value("t2"), "") << "a wrong field with tries left shows its default";
  EXPECT_EQ(Picture("i2"), "n.gif");
  EXPECT_EQ(Ex1().Right, 1);
  EXPECT_EQ(Ex1().Wrong, 1);
  EXPECT_EQ(Picture("done"), "none.gif");
}

TEST_F(TypedAnswers, ClearingAnItemOrAllResetsFieldsAndRecords) {
  Open(kIni);
  Run("#_initEx1");
  Type("t1", "go");
  Run("#_click=q1");
  Type("t2", "\xD0\xB4\xD0\xBE\xD0\xBC");
  Element("d3")->SetInnerText(u"b");
  Run("#_click=q2,q3");
  ASSERT_EQ(Picture("done"), "complete.gif");
  PageScripts();

  EXPECT_TRUE(Run("#_clear=q1"));
  EXPECT_EQ(Value("t1"), "(type)");
  EXPECT_EQ(Picture("i1"), "s.gif");
  EXPECT_EQ(Picture("done"), "space.gif");
  EXPECT_EQ(Ex1().Right, 1) << "the item's own record is cleared too";
  // Clearing q1 sets its record to _q1#S,S in place and adds q1#S at the end; the field returns to
  // its DEF text and the page loses its complete picture.
  EXPECT_EQ(Stored(), "_q1#S,S;q3#Y1;_q2#Y1,Y;q1#S");
  EXPECT_THAT(PageScripts(), ElementsAre(R"(ChangeFieldType("t1",0))", R"(ChangeFieldType("t1",0))"));

  EXPECT_TRUE(Run("#_clear=all"));
  EXPECT_EQ(Value("t2"), "");
  // Clearing all restores each field's DEF text, so d3 shows - and t2 its empty default, and it
  // empties the record.
  EXPECT_EQ(Text("d3"), "-");
  EXPECT_EQ(Picture("i2"), "s.gif");
  EXPECT_EQ(Stored(), "");
  EXPECT_EQ(Ex1().Right + Ex1().Wrong, 0);
}

TEST_F(TypedAnswers, InsertedTextsGoOnlyIntoWritableInputs) {
  Open(kIni);
  Run("#_initEx1");
  Type("t1", "a");
  // The inserted text is URL-decoded, with %20 becoming a space, and appended to what the field
  // already holds.
  EXPECT_TRUE(Run("#_ins=t1|%20b"));
  EXPECT_EQ(Value("t1"), "a b");
  Type("ro", "r");
  EXPECT_TRUE(Run("#_ins=ro|x"));
  EXPECT_TRUE(Run("#_ins=span|x"));
  EXPECT_EQ(Value("ro"), "r");
  EXPECT_EQ(Text("span"), "");
  EXPECT_EQ(Stored(), "none") << "an insert stores nothing";
}

TEST_F(TypedAnswers, AWindows1251CourseTakesCyrillicAnswers) {
  Open(kIni);
  Run("#_initEx1");
  // The page sends its texts in the code page of the course: "д", "о", "м".
  const std::string page = platform::Utf16ToCp1251(platform::Utf8ToUtf16(PageUrl()));
  // The URL is sent in Windows-1251, as the page would send it; the two inserts build q2's first
  // variant in the field, which reads back as UTF-8.
  EXPECT_TRUE(form_->HandleNavigate(page + "#_ins=t2|\xE4"));
  EXPECT_TRUE(form_->HandleNavigate(page + "#_ins=t2|\xEE\xEC"));
  EXPECT_EQ(Value("t2"), "\xD0\xB4\xD0\xBE\xD0\xBC");
  Element("d3")->SetInnerText(u"b");
  EXPECT_TRUE(form_->HandleNavigate(page + "#_click=q2,q3"));
  EXPECT_EQ(Picture("i2"), "y.gif");
}

TEST_F(TypedAnswers, AUtf8CourseTakesCyrillicAnswers) {
  Open(kIni, R"(<var name="BaseFileUtf8" value="True"/>)");
  Run("#_initEx1");
  EXPECT_TRUE(Run("#_ins=t2|\xD0\x94\xD0\xBE"));
  EXPECT_TRUE(Run("#_ins=t2|\xD0\xBC"));
  Element("d3")->SetInnerText(u"b");
  EXPECT_TRUE(Run("#_click=q2,q3"));
  EXPECT_EQ(Value("t2"), "\xD0\x94\xD0\xBE\xD0\xBC");
  EXPECT_EQ(Picture("i2"), "y.gif");
  // q1 was never checked, so only q3 and q2 have records.
  EXPECT_EQ(Stored(), "q3#Y1;_q2#Y2,Y");
}

TEST_F(TypedAnswers, AResultScriptShowsResultsInsteadOfTheExercise) {
  Open(std::string(kIni) + "[Common2]\r\n");
  // Rewrites the ini with ScriptResultTest placed just before [q1], so it ends up in the Common
  // section.
  Write("Text/ex1.ini", std::string(kIni).insert(std::string(kIni).find("[q1]"), "ScriptResultTest=Result()\r\n"));
  Run("#_initEx1");
  PageScripts();
  Type("t1", "it's");
  Run("#_click=q1");
  Type("t1", "went");
  Run("#_click=q1");
  // The script gets the item, -1 for the wrong try and 1 for the right one, a text, and a number
  // that falls from 1 to 0; the marker image is left alone.
  EXPECT_THAT(PageScripts(), ElementsAre("Result('q1',-1,'(type)',1)", "Result('q1',1,'went',0)"));
  EXPECT_EQ(Picture("i1"), "none.gif");
  EXPECT_EQ(Value("t1"), "went");
}

TEST_F(TypedAnswers, MissingIniFilesAndOptionsLeaveTheExerciseSafe) {
  Open("");
  EXPECT_TRUE(Run("#_initEx1"));
  // Without the ini file the start shows a box naming the missing path, and later checks and
  // clears change nothing.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Ini file not found\r" + Native("Text/ex1.ini")}));
  Type("t1", "go");
  EXPECT_TRUE(Run("#_click=q1"));
  EXPECT_TRUE(Run("#_clear=all"));
  EXPECT_EQ(Picture("i1"), "none.gif");
  EXPECT_EQ(Stored(), "none");

  // The named ini file wins over the page's own; without TryCount the exercise keeps its limit.
  Write("Text/other.ini", kIni);
  Open("", "", "");
  PhonVar.TryCount = 0;
  // #_initEx1F takes a page name and reads the ini file beside it, Text/other.ini.
  EXPECT_TRUE(Run("#_initEx1F=Text/other.htm"));
  EXPECT_EQ(Ex1().MaxTries, 3);
  EXPECT_EQ(Ex1().Ini->FileName(), Course("Text/other.ini"));
  Type("t1", "x");
  Run("#_click=q1");
  EXPECT_EQ(Picture("i1"), "n.gif");
}

TEST_F(TypedAnswers, APageWithOnlyTheCommonSectionIsNeverComplete) {
  Open("[Common]\r\nIDComplete=done\r\nImageComplete=c.gif\r\nImageSpace=s.gif\r\n");
  Run("#_initEx1");
  Run("#_clear=all");
  // With no item sections, clearing shows the space picture, never the complete one.
  EXPECT_EQ(Picture("done"), "s.gif");
}

TEST_F(TypedAnswers, TheChainOffersCommandsInItsOrder) {
  Open(kIni);
  PhonVar.ShowStatDictScript = "D()";
  PhonVar.ShowStatAudiEx1Script = "A()";
  // The typed-answer exercise comes before the audio-choice one, the dictation before both.
  EXPECT_TRUE(Run("#_getstatAudiEx1#_getstatEx1"));
  EXPECT_TRUE(Run("#_getstatEx1#_getstatDict"));
  // Each of the two URLs ran one statistics command: the typed-answer one from the first, the
  // dictation's D() from the second.
  EXPECT_THAT(popup_->calls, ElementsAre(R"(ShowStatEx1() "",0,0,0)", R"(D() "",0,0,0,0,0)"));
}

// A box runs a nested main loop: the page, reloaded meanwhile, starts with its ini file in place,
// and that start stands when the box closes.
TEST_F(TypedAnswers, AStartMadeWhileTheMissingIniBoxIsOpenStands) {
  Open("");
  NestedLoopBoxes& boxes = BoxesWithNestedLoop();
  // Runs while the box is up: the ini file appears and a second start succeeds inside the nested
  // loop.
  boxes.while_open.push_back([this] {
    Write("Text/ex1.ini", kIni);
    EXPECT_TRUE(Run("#_initEx1"));
  });
  EXPECT_TRUE(Run("#_initEx1"));
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"Ini file not found\r" + Native("Text/ex1.ini")});
  // The outer start, resuming after the box closes, does not undo the inner one.
  ASSERT_NE(Ex1().Ini, nullptr);
  Type("t1", "went");
  EXPECT_TRUE(Run("#_click=q1"));
  EXPECT_EQ(Picture("i1"), "y.gif");
  EXPECT_EQ(Stored(), "_q1#Y2,Y");
}
