#include "app/exercises/audio_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exercise_fixture.h"

namespace {

using ::testing::ElementsAre;

// "cyr" shows "Дом" and "кот!" in two lines, "cyr2" "дом" and "кит".
constexpr char kPage[] = R"(<html><head><meta charset="utf-8"></head><body><div id="two">Hello,  world!<br>bye</div>)"
                         R"(<div id="three">hello world<br>bye<br>more</div>)"
                         "<div id=\"cyr\">\xD0\x94\xD0\xBE\xD0\xBC<br>\xD0\xBA\xD0\xBE\xD1\x82!</div>"
                         "<div id=\"cyr2\">\xD0\xB4\xD0\xBE\xD0\xBC<br>\xD0\xBA\xD0\xB8\xD1\x82</div></body></html>";

// A Windows-1251 course: "Id" of q1 is "Да" in that code page; "Value" texts are UTF-8 ("дом";
// the lines of q3 "дома" or "дом", then "кот").
constexpr char kIni[] =
    "[Common]\r\nDelayPlay=5\r\nCount=4\r\nScriptResultTest=ShowRes()\r\n"
    "[q1]\r\nPlay=dom\r\nId=\xC4\xE0\r\nValue=\xD0\xB4\xD0\xBE\xD0\xBC\r\n"
    "[q2]\r\nPlay=kot\r\nId=b\r\nCount=2\r\nValue1=hello world|hi\r\nValue2=bye\r\n"
    "[q3]\r\nCount=2\r\nValue1=\xD0\xB4\xD0\xBE\xD0\xBC\xD0\xB0|\xD0\xB4\xD0\xBE\xD0\xBC\r\n"
    "Value2=\xD0\xBA\xD0\xBE\xD1\x82\r\n"
    "[Test]\r\nValue1=a,b\r\nValue2=c\r\n";

class AudioChoice : public ExerciseFixture {
 protected:
  TestForm1& Open(const std::string& ini, const std::string& startup = "") {
    if (!ini.empty()) Write("Text/aex.ini", ini);
    return ExerciseFixture::Open(
        "aex", kPage, startup, R"x(<dir name="Stat"><var name="ShowStatAudiEx1Script" value="ShowStatAEx()"/></dir>)x");
  }
  TPhonAudi_1& Aex() const { return *form_->PhonAudi_1(); }
  std::string Stored() const {
    const std::string file = StatFile();
    const auto key = file.find("AEX=");
    return key == std::string::npos ? std::string("none") : file.substr(key + 4, file.find('\r', key) - key - 4);
  }
  std::vector<std::int32_t> Counts() const { return {Aex().Total, Aex().Right, Aex().Wrong}; }
  // A command as a Windows-1251 course's page sends it.
  bool Send(const std::string& cp1251_command) {
    return form_->HandleNavigate(platform::Utf16ToCp1251(platform::Utf8ToUtf16(PageUrl())) + cp1251_command);
  }
};

}  // namespace

TEST_F(AudioChoice, AnItemsSoundPlaysAfterTheDelayUnlessAnAnswerCameFirst) {
  Open(kIni);
  EXPECT_TRUE(Run("#_initAEx1"));
  EXPECT_TRUE(Run("#_playAEx1=q1"));
  EXPECT_TRUE(Ticks(4).empty());
  EXPECT_EQ(Ticks(1), (CallLog{"PlaySound dom -1"}));
  // A request while the countdown runs only changes the item.
  Run("#_playAEx1=q1");
  Ticks(2);
  Run("#_playAEx1=q2");
  EXPECT_EQ(Ticks(3), (CallLog{"PlaySound kot -1"}));
  // An answer empties the item: the sound still waiting does not play.
  Run("#_playAEx1=q1");
  Send("#_clickAEx1=\xE4\xE0");
  EXPECT_TRUE(Ticks(10).empty());
}

TEST_F(AudioChoice, EveryKindOfAnswerIsMarkedStoredAndShown) {
  Open(kIni);
  Run("#_initAEx1");
  PageScripts();
  EXPECT_TRUE(Send("#_clickAEx1=\xE4\xE0|ignored")) << "before a play request: nothing";
  EXPECT_TRUE(PageScripts().empty());
  EXPECT_EQ(Stored(), "none");

  Run("#_playAEx1=q1");
  EXPECT_TRUE(Send("#_clickAEx1=\xE4\xC0"));  // "дА": letter case does not count
  EXPECT_TRUE(Send("#_clickAEx1=\xE4\xE0")) << "the item was emptied by the first answer";
  EXPECT_EQ(Stored(), "0|q1#Y##");
  EXPECT_EQ(Counts(), (std::vector<std::int32_t>{4, 1, 0}));

  EXPECT_TRUE(Send("#_clickBEx1=q1| \xC4\xE0|it's <b>"));  // a leading blank counts
  EXPECT_EQ(Stored(), "1|q1#N#it's <b>#\xD0\xB4\xD0\xBE\xD0\xBC");
  EXPECT_TRUE(Run("#_clickCEx1=q2|B"));
  EXPECT_EQ(Stored(), "2|q1#N#it's <b>#\xD0\xB4\xD0\xBE\xD0\xBC;q2#Y##");
  EXPECT_THAT(PageScripts(), ElementsAre("ShowRes('q1',1)", R"(ShowRes('q1',-1,'it\'s <b>','&#1076;&#1086;&#1084;'))",
                                         "ShowRes('q2',1)"));
  EXPECT_EQ(Counts(), (std::vector<std::int32_t>{4, 1, 1}));

  // Lines of a block: punctuation and blank runs do not count, the number of lines does.
  EXPECT_TRUE(Run("#_clickDEx1=q2|two"));
  EXPECT_TRUE(Run("#_clickDEx1=q2|three"));
  EXPECT_TRUE(Run("#_clickDEx1=q2|missing"));
  EXPECT_THAT(PageScripts(), ElementsAre("ShowRes('q2',1)", "ShowRes('q2',-1)", "ShowRes('q2',-1)"));

  // Test tables: the cells of a row in any order, each found in the expected row.
  const std::pair<std::string, std::string> tables[] = {{"b,a;c", "1"},  {"a,a;c", "1"},  {" a , b ", "1"},
                                                        {"a,b,c", "-1"}, {"a,b;c;", "1"}, {"a,b;c;x", "-1"},
                                                        {"", "-1"}};
  for (const auto& [table, result] : tables) {
    EXPECT_TRUE(Run("#_testtbl=" + table));
    EXPECT_THAT(PageScripts(), ElementsAre("ShowRes('Test'," + result + ")")) << table;
  }
  EXPECT_EQ(Stored(), "4|q1#N#it's <b>#\xD0\xB4\xD0\xBE\xD0\xBC;q2#N##;Test#N##");

  Run("#_getstatAudiEx1");
  EXPECT_THAT(popup_->calls, ElementsAre(R"(ShowStatAEx() "Olga",4,0,3)"));
}

TEST_F(AudioChoice, AStartShowsAndCountsTheStoredAnswersAndClearingResetsThem) {
  Open(kIni);
  Run("#_initAEx1");
  Run("#_clickCEx1=q2|b");
  Run("#_clickCEx1=q1|x");
  PageScripts();
  EXPECT_TRUE(Run("#_initAEx1"));
  EXPECT_THAT(PageScripts(), ElementsAre("ShowRes('q2',1)", "ShowRes('q1',-1)"));
  EXPECT_EQ(Counts(), (std::vector<std::int32_t>{4, 1, 1})) << "counted before the first check";

  EXPECT_TRUE(Run("#_clearAEx1= q1 "));
  EXPECT_THAT(PageScripts(), ElementsAre("ShowRes('q1',0)"));
  EXPECT_EQ(Stored(), "2|q2#Y##;q1#S##");
  EXPECT_EQ(Counts(), (std::vector<std::int32_t>{4, 1, 0}));
  EXPECT_TRUE(Run("#_clearAEx1=All"));
  EXPECT_TRUE(PageScripts().empty());
  EXPECT_EQ(Stored(), "2|");
  EXPECT_EQ(Counts(), (std::vector<std::int32_t>{4, 0, 0}));
  Run("#_initAEx1");
  EXPECT_TRUE(PageScripts().empty());
  EXPECT_TRUE(Run("#_clearAEx1=q1")) << "an empty record: nothing to clear";
  EXPECT_TRUE(PageScripts().empty());
}

TEST_F(AudioChoice, AKindBRecordIsShownInTheLongFormAtTheStart) {
  Open(kIni);
  Run("#_initAEx1");
  Send("#_clickBEx1=q1|\xC4\xE0|x");
  PageScripts();
  Run("#_initAEx1");
  EXPECT_THAT(PageScripts(), ElementsAre("ShowRes('q1',1,'x','&#1076;&#1086;&#1084;')"));
}

TEST_F(AudioChoice, WithoutAResultScriptAnswersAreStillStoredAndCounted) {
  std::string ini = kIni;
  ini.erase(ini.find("ScriptResultTest=ShowRes()\r\n"), 28);
  Open(ini);
  Run("#_initAEx1");
  Run("#_clickCEx1=q2|b");
  EXPECT_TRUE(PageScripts().empty());
  EXPECT_EQ(Stored(), "2|q2#Y##");
  EXPECT_EQ(Counts(), (std::vector<std::int32_t>{4, 1, 0}));
}

TEST_F(AudioChoice, AUtf8CourseComparesCyrillicAnswersWithoutRegardToCase) {
  std::string ini = kIni;
  ini.replace(ini.find("Id=\xC4\xE0"), 5, "Id=\xD0\xB4\xD0\xB0");  // "да" in UTF-8
  Open(ini, R"(<var name="BaseFileUtf8" value="True"/>)");
  Run("#_initAEx1");
  EXPECT_TRUE(Run("#_clickCEx1=q1|\xD0\x94\xD0\x90"));  // "ДА"
  EXPECT_TRUE(Run("#_clickCEx1=q2|\xD0\x91"));          // Cyrillic "Б" is not Latin "b"
  EXPECT_EQ(Stored(), "2|q1#Y##;q2#N##");
}

TEST_F(AudioChoice, AFailedStartEndsThePreviousPagesWork) {
  Open(kIni);
  Run("#_initAEx1");
  Run("#_clickCEx1=q2|b");
  Run("#_playAEx1=q1");
  std::filesystem::remove(Native("Text/aex.ini"));
  EXPECT_TRUE(Run("#_initAEx1"));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Ini file not found\r" + Native("Text/aex.ini")}));
  EXPECT_TRUE(Ticks(10).empty());
  for (const char* command : {"#_clickCEx1=q2|x", "#_testtbl=a", "#_clearAEx1=all"}) EXPECT_TRUE(Run(command));
  EXPECT_EQ(Stored(), "2|q2#Y##") << "the previous page's statistics are untouched";
  EXPECT_EQ(Counts(), (std::vector<std::int32_t>{4, 1, 0}));
}

// The lines of a block are compared as UTF-8 with the UTF-8 texts of the ini file, whatever the
// course's encoding, letter case not counting.
TEST_F(AudioChoice, KindDComparesCyrillicLinesInEveryCourseEncoding) {
  for (const char* utf8 : {"False", "True"}) {
    SCOPED_TRACE(utf8);
    Open(kIni, std::string(R"(<var name="BaseFileUtf8" value=")") + utf8 + R"("/>)");
    Run("#_initAEx1");
    PageScripts();
    EXPECT_TRUE(Run("#_clickDEx1=q3|cyr"));
    EXPECT_TRUE(Run("#_clickDEx1=q3|cyr2"));
    EXPECT_THAT(PageScripts(), ElementsAre("ShowRes('q3',1)", "ShowRes('q3',-1)"));
  }
}

// A box runs a nested main loop: the page, reloaded meanwhile, starts with its ini file in place,
// and that start stands when the box closes.
TEST_F(AudioChoice, AStartMadeWhileTheMissingIniBoxIsOpenStands) {
  Open("");
  NestedLoopBoxes& boxes = BoxesWithNestedLoop();
  boxes.while_open.push_back([this] {
    Write("Text/aex.ini", kIni);
    EXPECT_TRUE(Run("#_initAEx1"));
  });
  EXPECT_TRUE(Run("#_initAEx1"));
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"Ini file not found\r" + Native("Text/aex.ini")});
  ASSERT_NE(Aex().Ini, nullptr);
  EXPECT_TRUE(Run("#_clickCEx1=q2|B"));
  EXPECT_EQ(Stored(), "2|q2#Y##");
  EXPECT_EQ(Counts(), (std::vector<std::int32_t>{4, 1, 0}));
}
