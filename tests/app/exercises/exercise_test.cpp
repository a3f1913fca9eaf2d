#include "app/exercises/exercise.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/course/string_fields.h"
#include "app/exercises/audio_choice.h"
#include "app/exercises/dictation.h"
#include "app/exercises/typed_answers.h"
#include "app/exercises/word_listening.h"
#include "app/options/course_files.h"
#include "app/options/options.h"
#include "course_fixture.h"
#include "exercise_fixture.h"
#include "platform/files/inifile.h"

namespace {

// The statistics file in the temp folder, and an exercise's ini file in the text folder.
class StatRecords : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    std::filesystem::create_directories(base_ + "/prog/Text/Unit1");
    PhonVar.ProgramDir = Program(base_ + "/prog") + "\\";
    PhonVar.TextDir = Program(base_ + "/prog/Text");
    PhonVar.WorkDir = Program(base_ + "/work");
    PhonVar.TempDir = Program(base_ + "/tmp") + "\\";
    PhonVar.StatFile = "stat.ini";
    ini_ = PhonVar.TextDir + "\\Unit1\\ex1.ini";
  }
  std::string StatFile() const {
    std::ifstream file(base_ + "/tmp/stat.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  void Store(const char* section, const std::string& value) const {
    platform::IniFile(PhonVar.TempDir + "stat.ini").WriteString(section, "UNIT1\\EX1", value);
  }
  std::string ini_;
};

}  // namespace

TEST_F(StatRecords, TypedAnswerRecordsAreStoredInTheirStringForm) {
  TEx1Stat stat;
  stat.Load(ini_);
  EXPECT_EQ(stat.Key, ini_);
  stat.Save();
  EXPECT_EQ(StatFile(), "[Grammatics]\r\nUNIT1\\EX1=\r\n") << "an empty record is the empty string";
  stat.SetResult("a", "Y1");
  stat.SetResult("b", "N1");
  stat.SetResult("a", "Y2");
  stat.Save();
  EXPECT_EQ(StatFile(), "[Grammatics]\r\nUNIT1\\EX1=a#Y2;b#N1\r\n");

  TEx1Stat loaded;
  loaded.Load(ini_);
  EXPECT_EQ(loaded.Names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(loaded.Results, (std::vector<std::string>{"Y2", "N1"}));
}

TEST_F(StatRecords, TypedAnswerStringsParse) {
  struct Case {
    std::string stored;
    std::vector<std::string> names;
    std::vector<std::string> results;
  };
  const Case cases[] = {
      {"a#b#c", {"a"}, {"b#c"}},                // further "#" belong to the result
      {"x;a#1;", {"a"}, {"1"}},                 // a field without "#" is skipped
      {"a#1;;b#2", {"a", "b"}, {"1", "2"}},     // so is an empty one
      {"a#1;b#2;a#3", {"a", "b"}, {"3", "2"}},  // a name twice keeps its place and the last result
      {"A#1;a#2", {"A", "a"}, {"1", "2"}},      // names differing in case are different items
      {"#;q#", {"", "q"}, {"", ""}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    TEx1Stat stat;
    stat.FromText(c.stored);
    EXPECT_EQ(stat.Names, c.names) << c.stored;
    EXPECT_EQ(stat.Results, c.results) << c.stored;
  }
}

TEST_F(StatRecords, TypedAnswerLookUpAndWalk) {
  TEx1Stat stat;
  EXPECT_EQ(stat.First(), "");
  EXPECT_EQ(stat.GetResult("a"), "S");
  stat.FromText("a#Y;b#N");
  EXPECT_EQ(stat.GetResult("a"), "Y");
  EXPECT_EQ(stat.GetResult("A"), "S");
  EXPECT_EQ(stat.First(), "a");
  EXPECT_EQ(stat.Next(), "b");
  EXPECT_EQ(stat.Next(), "");
  EXPECT_EQ(stat.Cursor, 1) << "the cursor stays on the last name";
  EXPECT_EQ(stat.First(), "a");
  EXPECT_EQ(stat.Cursor, 0);
  stat.Clear();
  EXPECT_TRUE(stat.Names.empty() && stat.Results.empty());
}

TEST_F(StatRecords, AudioChoiceRecordsAreStoredInTheirStringForm) {
  TAEx1Stat stat;
  stat.Load(ini_);
  stat.Kind = 3;
  stat.Save();
  EXPECT_EQ(StatFile(), "[AudiEx1]\r\nUNIT1\\EX1=3|\r\n");
  stat.Kind = 1;
  stat.SetMark("a3", 'Y');
  stat.SetResult2("a3", "2");
  stat.SetResult3("a3", "x");
  stat.SetMark("b1", 'N');
  stat.Save();
  EXPECT_EQ(StatFile(), "[AudiEx1]\r\nUNIT1\\EX1=1|a3#Y#2#x;b1#N##\r\n");

  TAEx1Stat loaded;
  loaded.Load(ini_);
  EXPECT_EQ(loaded.Kind, 1);
  EXPECT_EQ(loaded.ToText(), "1|a3#Y#2#x;b1#N##");
}

TEST_F(StatRecords, AudioChoiceStringsParse) {
  TAEx1Stat stat;
  stat.FromText("12|p#Y#r#s");
  EXPECT_EQ(stat.Kind, 1) << "only the first character is the kind";
  EXPECT_EQ(stat.GetMark("p"), 'Y');
  EXPECT_EQ(stat.GetResult2("p"), "r");
  EXPECT_EQ(stat.GetResult3("p"), "s");

  TAEx1Stat empty_mark;
  empty_mark.FromText("x|q##r#s;t");
  EXPECT_EQ(empty_mark.Kind, 0) << "a kind that is no digit";
  EXPECT_EQ(empty_mark.Marks, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(empty_mark.GetResult2("q"), "r");
  EXPECT_EQ(empty_mark.GetResult3("q"), "s");
  EXPECT_EQ(empty_mark.GetMark("q"), 'S') << "an item without a mark was never answered";
  EXPECT_EQ(empty_mark.GetMark("t"), 'S');
  EXPECT_EQ(empty_mark.GetMark("nobody"), 'N');
  EXPECT_EQ(empty_mark.GetResult2("nobody"), "");
  EXPECT_EQ(empty_mark.GetResult3("nobody"), "");

  TAEx1Stat no_bar;
  no_bar.FromText("5");
  EXPECT_EQ(no_bar.Kind, 5);
  EXPECT_TRUE(no_bar.Names.empty());
}

TEST_F(StatRecords, AudioChoiceSettersKeepTheListsParallel) {
  TAEx1Stat stat;
  stat.SetResult3("c", "3");
  stat.SetResult2("b", "2");
  stat.SetMark("a", 'Y');
  stat.SetMark("c", 'N');
  EXPECT_EQ(stat.Names, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(stat.Marks, (std::vector<std::string>{"N", "", "Y"}));
  EXPECT_EQ(stat.Result2, (std::vector<std::string>{"", "2", ""}));
  EXPECT_EQ(stat.Result3, (std::vector<std::string>{"3", "", ""}));
  EXPECT_EQ(stat.First(), "c");
  EXPECT_EQ(stat.Next(), "b");
  EXPECT_EQ(stat.Next(), "a");
  EXPECT_EQ(stat.Next(), "");
  stat.Kind = 4;
  stat.Clear();
  EXPECT_EQ(stat.ToText(), "4|") << "clearing keeps the kind";
}

TEST_F(StatRecords, SeparatorsInsideValuesReadBackWhole) {
  const std::string awkward[] = {"a#b", "x;y", "p|q", "100%", "%23 stays", "two\r\nlines", ""};
  TEx1Stat typed;
  TAEx1Stat choice;
  for (const std::string& value : awkward) {
    typed.SetResult("n" + value, value);
    choice.SetMark("n" + value, 'Y');
    choice.SetResult2("n" + value, value);
    choice.SetResult3("n" + value, value + "3");
  }
  typed.Load(ini_);
  EXPECT_TRUE(typed.Names.empty());
  for (const std::string& value : awkward) typed.SetResult("n" + value, value);
  typed.Save();
  choice.Key = ini_;
  choice.Save();

  TEx1Stat typed_back;
  typed_back.Load(ini_);
  EXPECT_EQ(typed_back.Names, typed.Names);
  EXPECT_EQ(typed_back.Results, typed.Results);
  TAEx1Stat choice_back;
  choice_back.Load(ini_);
  EXPECT_EQ(choice_back.Names, choice.Names);
  EXPECT_EQ(choice_back.Marks, choice.Marks);
  EXPECT_EQ(choice_back.Result2, choice.Result2);
  EXPECT_EQ(choice_back.Result3, choice.Result3);
}

TEST_F(StatRecords, RecordsWrittenWithoutEscapingStillRead) {
  Store("Grammatics", "f1#Y;f2#50% right;f3#a%b");
  TEx1Stat typed;
  typed.Load(ini_);
  EXPECT_EQ(typed.Results, (std::vector<std::string>{"Y", "50% right", "a%b"}));
  Store("AudiEx1", "2|c1#Y#%#x%2");
  TAEx1Stat choice;
  choice.Load(ini_);
  EXPECT_EQ(choice.Kind, 2);
  EXPECT_EQ(choice.GetResult2("c1"), "%");
  EXPECT_EQ(choice.GetResult3("c1"), "x%2");
}

namespace {

// How a copy of the program answers an item of each kind of record, and what the record stores
// after the steps of the tests below.
struct RecordKind {
  const char* section;
  std::function<std::unique_ptr<TStatRecord>()> make;
  std::function<void(TStatRecord& record, const std::string& name, char mark)> answer;
  std::string both_answered;   // q1 Y by one copy, then q2 N by the other
  std::string answered_again;  // then q2 Y by the first copy
  std::string cleared;         // then all cleared by the second copy
};

std::vector<RecordKind> RecordKinds() {
  return {
      {"Grammatics", [] { return std::make_unique<TEx1Stat>(); },
       [](TStatRecord& record, const std::string& name, char mark) {
         static_cast<TEx1Stat&>(record).SetResult("_" + name, std::string(1, mark) + "1," + mark);
       },
       "_q1#Y1,Y;_q2#N1,N", "_q1#Y1,Y;_q2#Y1,Y", ""},
      {"AudiEx1", [] { return std::make_unique<TAEx1Stat>(); },
       [](TStatRecord& record, const std::string& name, char mark) {
         auto& choice = static_cast<TAEx1Stat&>(record);
         choice.Kind = 1;
         choice.SetMark(name, mark);
         choice.SetResult2(name, "x");
       },
       "1|q1#Y#x#;q2#N#x#", "1|q1#Y#x#;q2#Y#x#", "1|"},
  };
}

// Two copies of the program with one page open, from a fresh statistics file: the first answers
// q1 with Y and saves, then the second q2 with N.
std::pair<std::unique_ptr<TStatRecord>, std::unique_ptr<TStatRecord>> TwoCopiesAnswered(const RecordKind& kind,
                                                                                        const std::string& base,
                                                                                        const std::string& ini) {
  std::filesystem::remove(base + "/tmp/stat.ini");
  auto first = kind.make();
  auto second = kind.make();
  first->Load(ini);
  second->Load(ini);
  kind.answer(*first, "q1", 'Y');
  first->Save();
  kind.answer(*second, "q2", 'N');
  second->Save();
  return {std::move(first), std::move(second)};
}

}  // namespace

// Two copies of the program with one page open, each answering and saving in turn: each stores
// only what it answered, so the other's answers stay; a copy's record then shows both.
TEST_F(StatRecords, TwoCopiesKeepEachOthersAnswers) {
  for (const RecordKind& kind : RecordKinds()) {
    SCOPED_TRACE(kind.section);
    const auto [first, second] = TwoCopiesAnswered(kind, base_, ini_);
    const platform::IniFile stat(PhonVar.TempDir + "stat.ini");
    EXPECT_EQ(stat.ReadString(kind.section, "UNIT1\\EX1", "?"), kind.both_answered);
    EXPECT_EQ(second->ToText(), kind.both_answered) << "the saving copy holds what was stored";

    // One copy doing both stores the same.
    std::filesystem::remove(base_ + "/tmp/stat.ini");
    const auto alone = kind.make();
    alone->Load(ini_);
    kind.answer(*alone, "q1", 'Y');
    alone->Save();
    kind.answer(*alone, "q2", 'N');
    alone->Save();
    EXPECT_EQ(stat.ReadString(kind.section, "UNIT1\\EX1", "?"), kind.both_answered);
  }
}

// An item both copies answered keeps the answer saved last; an answer saved before is not stored
// again by a later save of other items. Clearing all is a reset of the whole record.
TEST_F(StatRecords, AnItemBothCopiesAnsweredKeepsTheLaterSave) {
  for (const RecordKind& kind : RecordKinds()) {
    SCOPED_TRACE(kind.section);
    const platform::IniFile stat(PhonVar.TempDir + "stat.ini");
    const auto [first, second] = TwoCopiesAnswered(kind, base_, ini_);
    kind.answer(*first, "q2", 'Y');
    first->Save();
    EXPECT_EQ(stat.ReadString(kind.section, "UNIT1\\EX1", "?"), kind.answered_again);
    kind.answer(*second, "q3", 'N');
    second->Save();
    EXPECT_NE(stat.ReadString(kind.section, "UNIT1\\EX1", "?").find(kind.answered_again), std::string::npos)
        << "the second copy's earlier answer to q2 came back";

    second->Clear();
    second->Save();
    EXPECT_EQ(stat.ReadString(kind.section, "UNIT1\\EX1", "?"), kind.cleared);
    kind.answer(*first, "q4", 'Y');
    first->Save();
    EXPECT_EQ(first->Names.size(), 1u) << "the cleared items came back";
  }
}

TEST_F(StatRecords, AKeyOutsideTheTextFolderWorksInMemoryOnly) {
  TEx1Stat stat;
  stat.Load(Program(base_ + "/elsewhere/ex.ini"));
  stat.SetResult("a", "Y");
  stat.Save();
  EXPECT_FALSE(std::filesystem::exists(base_ + "/tmp/stat.ini"));
  EXPECT_EQ(stat.GetResult("a"), "Y");
}

TEST(ScriptStrings, NoTextEndsTheLiteral) {
  struct Case {
    std::u16string text;
    char16_t quote;
    std::u16string literal;
  };
  const Case cases[] = {
      {u"it's", u'\'', u"'it\\'s'"},
      {u"say \"hi\"", u'"', u"\"say \\\"hi\\\"\""},
      {u"a\\b", u'\'', u"'a\\\\b'"},
      {u"');alert(1);('", u'\'', u"'\\');alert(1);(\\''"},
      {u"line\r\nend\u2028", u'\'', u"'line\\u000D\\u000Aend\\u2028'"},
      {u"\u0434\u043E\u043C", u'"', u"\"\u0434\u043E\u043C\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptString(c.text, c.quote), c.literal);
}

// A command of an exercise's table that contains an earlier one could never be reached; each
// exercise answers for its commands from its own table, in either letter case.
template <class Exercise>
void ExpectEveryCommandReachedByItsOwnText() {
  const Exercise exercise;
  const auto table = Exercise::PageCommands();
  ASSERT_FALSE(table.empty());
  for (const auto& row : table) {
    EXPECT_EQ(row.Rule, TMatchRule::Match) << row.Command;
    const std::string url = "file:///c/Text/a.htm" + std::string(row.Command) + "x";
    EXPECT_EQ(exercise.FindCommand(url), row.Command);
    EXPECT_EQ(exercise.FindCommand(UpperAscii(url)), row.Command);
  }
  EXPECT_EQ(exercise.FindCommand("file:///c/Text/a.htm#_close"), std::nullopt);
}

TEST(ExerciseCommands, EveryCommandIsReachedByItsOwnText) {
  ExpectEveryCommandReachedByItsOwnText<TPhonDict>();
  ExpectEveryCommandReachedByItsOwnText<TPhonAudi>();
  ExpectEveryCommandReachedByItsOwnText<TPhonEx1>();
  ExpectEveryCommandReachedByItsOwnText<TPhonAudi_1>();
}

namespace {

// A page of the course, and beside the course a readable ini file with its list that every
// exercise would take, also through a link inside the text folder that leads to it.
class ExerciseFiles : public ExerciseFixture {
 protected:
  void SetUp() override {
    ExerciseFixture::SetUp();
    std::filesystem::create_directories(base_ + "/outside");
    std::ofstream(base_ + "/outside/evil.ini", std::ios::binary) << kUsableIni;
    std::ofstream(base_ + "/outside/evil.lst", std::ios::binary) << "Words\r\nevil\r\nevil2\r\n";
    Write("Text/inside.ini", kUsableIni);
    Write("Text/evil.lst", "Words\r\ninside\r\n");
    std::filesystem::create_directory_symlink(base_ + "/outside", Native("Text/link"));
    Open("ex", "<html><body></body></html>");
  }
  // Whether some exercise holds an ini file or the entries of a list.
  bool AnythingRead() const {
    return form_->PhonDict()->Ini || form_->PhonDict()->List.Count() > 0 || form_->PhonAudi()->Ini ||
           form_->PhonAudi()->PlayList.Count() > 0 || form_->PhonEx1()->Ini || form_->PhonAudi_1()->Ini;
  }

  static constexpr char kUsableIni[] = "[Common]\r\nList=evil.lst\r\n[PlayList]\r\nCount=1\r\n";
};

}  // namespace

TEST_F(ExerciseFiles, AnIniNamedOutsideTheCourseIsRefusedAndNotRead) {
  const std::string outside = base_ + "/outside/evil";
  const std::string commands[] = {"#_initDictF=", "#_initSDictF=", "#_initEx1F=", "#_initAEx1F="};
  const std::string names[] = {"../outside/evil", "Text/../../outside/evil", outside, "\\" + outside.substr(1),
                               "Text/link/evil"};
  for (const std::string& command : commands) {
    for (const std::string& name : names) {
      SCOPED_TRACE(command + name);
      console_->Button1Click();
      EXPECT_TRUE(Run(command + name)) << "the command is taken";
      EXPECT_THAT(ConsoleLines(true), ::testing::ElementsAre("Error: " + RefusedFileMessage(command, name)));
      EXPECT_TRUE(Texts().empty()) << "no box: nothing was looked for";
      EXPECT_FALSE(AnythingRead());
    }
    // The same command with a name inside the course loads it.
    console_->Button1Click();
    EXPECT_TRUE(Run(command + "Text/link/../inside"));
    EXPECT_TRUE(ConsoleLines().empty()) << command;
    EXPECT_TRUE(AnythingRead()) << command;
    Run(command + "../outside/evil");
    EXPECT_FALSE(AnythingRead()) << "a refused start leaves the exercise idle, as a failed one";
  }
}

// The page is a file of the course; what its URL holds after a "?" is not.
TEST_F(ExerciseFiles, APageUrlCannotLeadItsIniOutOfTheCourse) {
  const std::string commands[] = {"#_initDict", "#_initSDict", "#_initAudi", "#_initEx1", "#_initAEx1"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    console_->Button1Click();
    EXPECT_TRUE(Navigate(PageUrl() + "?/../../../outside/evil" + command));
    EXPECT_THAT(ConsoleLines(true), ::testing::ElementsAre(::testing::StartsWith("Error: " + command + ": ")));
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(AnythingRead());
  }
}

TEST_F(ExerciseFiles, AListNamedOutsideTheCourseIsRefusedAndNotRead) {
  const std::string names[] = {"../../outside/evil.lst", "..\\..\\outside\\evil.lst", base_ + "/outside/evil.lst",
                               "link/evil.lst"};
  const std::string commands[] = {"#_initDict", "#_initAudi"};
  for (const std::string& command : commands) {
    for (const std::string& name : names) {
      SCOPED_TRACE(command + " " + name);
      Write("Text/ex.ini", "[Common]\r\nList=" + name + "\r\n[PlayList]\r\nCount=1\r\n");
      console_->Button1Click();
      EXPECT_TRUE(Run(command));
      EXPECT_THAT(ConsoleLines(true),
                  ::testing::ElementsAre("Error: " + RefusedFileMessage("the list of " + Native("Text/ex.ini"), name)));
      EXPECT_TRUE(Texts().empty());
      EXPECT_EQ(form_->PhonDict()->List.Count() + form_->PhonAudi()->PlayList.Count(), 0);
    }
  }
}

TEST_F(ExerciseFiles, ListFilesSplitAtEveryKindOfLineEnd) {
  const std::pair<std::string, std::string> files[] = {
      {"CR LF", "Words\r\n dom\t2 \r\nkot\r\n"},
      {"LF", "Words\n dom\t2 \nkot\n"},
      {"CR", "Words\r dom\t2 \rkot\r"},
      {"mixed", "Words\r dom\t2 \nkot\r\n"},
  };
  for (const auto& [ends, text] : files) {
    SCOPED_TRACE(ends);
    Write("Text/list.lst", text);
    EXPECT_EQ(ReadListLines(Course("Text/list.lst")), (std::vector<std::string>{"Words", "dom\t2", "kot", ""}));
  }
  Write("Text/list.lst", "a\r\rb\n\r\nc");
  EXPECT_EQ(ReadListLines(Course("Text/list.lst")), (std::vector<std::string>{"a", "", "b", "", "c"}));
  EXPECT_TRUE(ReadListLines(Course("Text/none.lst")).empty());
  // What cannot be a list: a named pipe, whose open would wait for a writer, a device that never
  // ends, and a sparse file claiming gigabytes.
  const std::string native = platform::ToNativePath(Course("Text/odd.lst"));
  ASSERT_EQ(::mkfifo(native.c_str(), 0600), 0);
  EXPECT_TRUE(ReadListLines(Course("Text/odd.lst")).empty());
  std::filesystem::remove(native);
  std::filesystem::create_symlink("/dev/zero", native);
  EXPECT_TRUE(ReadListLines(Course("Text/odd.lst")).empty());
  std::filesystem::remove(native);
  Write("Text/odd.lst", "a\r\n");
  std::filesystem::resize_file(native, 6ull << 30);
  EXPECT_TRUE(ReadListLines(Course("Text/odd.lst")).empty());
}
