// Hostile and broken course data sent through the main pane's page commands: every command of the
// window's and the exercises' tables with arguments a page should never send, to a main window
// with the real exercises and the real phonetics view (on a silent player).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/course/sound_base_index.h"
#include "app/exercises/audio_choice.h"
#include "app/exercises/dictation.h"
#include "app/exercises/typed_answers.h"
#include "app/exercises/word_listening.h"
#include "app/main_window/command_table.h"
#include "app/main_window/main_window.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/console_window.h"
#include "app/windows/popup_window.h"
#include "course_fixture.h"
#include "demo/tools/mono_wav.h"
#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"
#include "platform/headless/headlessbrowser.h"
#include "platform/headless/headlessgui.h"
#include "silent_phon_player.h"

namespace {

class RealViewForm : public TForm1 {
 public:
  TSilentPhonPlayer* player = nullptr;

 protected:
  std::unique_ptr<TPhonView> NewPhonView() override {
    auto made = std::make_unique<TSilentPhonPlayer>();
    player = made.get();
    return std::make_unique<TPhonView>(std::move(made));
  }
  void ShowIntro() override {}
};

constexpr char kPage[] =
    R"(<html><body><input type="text" id="answer"><input type="text" id="prompt"><img id="mark" src="none.gif">)"
    R"(<input type="text" id="t1"><img id="i1" src="none.gif"><div id="c1"></div><img id="m1" src="m.gif">)"
    R"(<div id="TRANSLATION">old</div><div id="TRANSCRIPTION">old</div>)"
    R"(<img id="phonemview1" src="none.gif" width="200" height="60">)"
    R"(<img id="phonemview2" src="none.gif" width="200" height="60">)"
    R"(<img id="otsenka" src="none.gif" width="200" height="12">)"
    R"(<input type="image" id="anim" src="anim.gif"></body></html>)";

constexpr char kIni[] =
    "[Common]\r\nList=probe.lst\r\nTextID=answer\r\nPromptID=prompt\r\nImageID=mark\r\nCount=3\r\n"
    "ImageY=y.gif\r\nImageN=n.gif\r\nImageS=s.gif\r\nDelayPlay=1\r\nDurPlayNext=1\r\nScriptResultTest=ShowRes()\r\n"
    "[PlayList]\r\nCount=2\r\nID1=c1\r\nImID1=m1\r\n"
    "[q1]\r\nDATA=go|went|\r\nDEF=(type)\r\nTextID=t1\r\nImageID=i1\r\nPlay=dom\r\nId=a\r\nCount=1\r\nValue1=x\r\n"
    "[Test]\r\nValue1=a,b\r\n";

class HostileCourse : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    gui_ = std::make_shared<platform::HeadlessGui>();
    platform::SetGui(gui_);
    Prepare(PhonVar);
    WriteCourseFrame();
    console_ = std::make_unique<TFormConsole>();
    FormConsole = console_.get();
    popup_ = std::make_unique<TFormBlank>();
    FormBlank = popup_.get();
  }
  void TearDown() override {
    form_.reset();
    FormBlank = nullptr;
    popup_.reset();
    FormConsole = nullptr;
    console_.reset();
    platform::SetGui(nullptr);
    CourseFixture::TearDown();
  }

  // A sound base "base_en.sbf" with these records; their files are the test's to write.
  void WriteSoundBase(std::vector<TSoundRec> records) const {
    SaveSoundBase(Native("base_en.sbf"), std::move(records));
  }

  RealViewForm& Open(const std::string& ini = kIni, const std::string& list = "Words\r\ndom\r\nkot\r\nles\r\n",
                     const std::string& startup = "") {
    Write("Text/probe.ini", ini);
    Write("Text/probe.lst", list);
    Write("Text/probe.htm", kPage);
    WriteOptions(R"(<dir name="StartUp"><var name="BaseName" value="base"/>)"
                 R"(<var name="LangDef" value="en"/><var name="UseMark" value="True"/>)"
                 R"(<var name="PhonViewId1" value="phonemview1"/><var name="PhonViewId2" value="phonemview2"/>)"
                 R"(<var name="TranslViewID" value="TRANSLATION"/><var name="TranscViewID" value="TRANSCRIPTION"/>)" +
                 startup + "</dir>");
    Load(PhonVar);
    form_ = std::make_unique<RealViewForm>();
    form_->FormCreate();
    form_->FormShow();
    Pane().LoadHtml(kPage, platform::Utf8ToUtf16(PageUrl()));
    return *form_;
  }
  std::string PageUrl() const { return "file://" + Native("Text/probe.htm"); }
  platform::HeadlessBrowser& Pane() const { return dynamic_cast<platform::HeadlessBrowser&>(*form_->WebBrowser1); }
  bool Run(const std::string& command) {
    platform::NavigateEvent event{platform::Utf8ToUtf16(PageUrl() + command)};
    form_->WebBrowser1BeforeNavigate2(event);
    return event.cancel;
  }
  void Ticks(int count) const {
    for (int i = 0; i < count; ++i) gui_->AdvanceTime(100);
  }
  std::vector<std::string> ConsoleErrors() const {
    std::vector<std::string> lines;
    for (const auto& line : console_->RichEdit1().Lines()) {
      if (line.color == kConsoleRed) lines.push_back(line.text.substr(line.text.find("> ") + 2));
    }
    return lines;
  }

  std::shared_ptr<platform::HeadlessGui> gui_;
  std::unique_ptr<RealViewForm> form_;
  std::unique_ptr<TFormConsole> console_;
  std::unique_ptr<TFormBlank> popup_;
};

// Commands of every table, each with the arguments a broken or hostile page may give it.
std::vector<std::string> AllCommands() {
  std::vector<std::string> commands;
  for (const auto& row : MainPageCommands()) {
    if (row.Rule == TMatchRule::Every) continue;
    // Leaving the window is not what these cases look at.
    if (row.Command == "#_close" || row.Command == "#_minimize" || row.Command == "#_showvolumecontrol") continue;
    commands.emplace_back(row.Command);
  }
  for (const auto& row : TPhonDict::PageCommands()) commands.emplace_back(row.Command);
  for (const auto& row : TPhonAudi::PageCommands()) commands.emplace_back(row.Command);
  for (const auto& row : TPhonEx1::PageCommands()) commands.emplace_back(row.Command);
  for (const auto& row : TPhonAudi_1::PageCommands()) commands.emplace_back(row.Command);
  commands.emplace_back("#_sb=");
  return commands;
}

std::vector<std::string> HostileArguments() {
  return {"",
          "2147483648",
          "-1",
          "-2147483648",
          "1e309",
          std::string(10000, 'x'),
          "abc",
          "\xFF\xFE\xC0",
          "%41%00%zz%",
          "../../../../etc/passwd",
          "/etc/passwd",
          "C:\\",
          "%s%n%x%p",
          "|||;;;,,,~~~###",
          "_1_2",
          "_-1_2",
          "_2147483648_2",
          "'",
          "''",
          "dom",
          "word"};
}

// Nothing a page sends escapes the command chain: a command either does its work or says in the
// console or a box why it does not. The view and the exercises are the real ones, on a course
// with a sound base, so that the commands reach the files they name.
TEST_F(HostileCourse, EveryCommandWithEveryHostileArgumentIsCarriedOutOrRefused) {
  std::filesystem::create_directories(Native("Wav"));
  WriteMonoWav(Native("Wav/word.wav"), std::vector<std::int16_t>(8000, 1000), 8000);
  WriteSoundBase({{"word", "[w]", "a word", "z250\\a|500\\b", "word.wav", 0, 500}});
  Open();
  for (const char* init : {"#_initDict", "#_initAudi", "#_initEx1", "#_initAEx1"}) Run(init);
  for (const std::string& command : AllCommands()) {
    for (const std::string& argument : HostileArguments()) {
      SCOPED_TRACE(command + argument.substr(0, 40));
      try {
        Run(command + argument);
        Ticks(3);
      } catch (const std::exception& error) {
        ADD_FAILURE() << "escaped: " << error.what();
      }
    }
  }
  // Files named by the arguments were refused by name, not looked for outside the course.
  for (const auto& box : dialogs_->shown) EXPECT_EQ(box.text.find("/etc/passwd"), std::string::npos) << box.text;
}

// A RIFF WAVE file: a 16-byte format record and a data chunk whose size field says data_size.
std::string WaveBytes(std::uint32_t rate, std::uint32_t data_size, const std::string& data) {
  const auto le = [](std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
  };
  const std::string body = "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) +
                           le(16, 2) + "data" + le(data_size, 4) + data;
  return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// A sound base names the model sounds' files; one that is damaged says which sound and why, as a
// missing one does, nothing plays, and the next good sound plays as before. A header whose sample
// rate is 0 or beyond 31 bits gave no time scale: the sound "played" for 0 ms without a word,
// after divisions by zero that drew the picture from undefined values.
TEST_F(HostileCourse, AModelSoundWithADamagedHeaderIsRefusedNamingTheSound) {
  const std::string samples(16000, '\x10');
  const struct {
    const char* file;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"rate0.wav", WaveBytes(0, 16000, samples), "its header gives no sample rate (0)"},
      {"rate_max.wav", WaveBytes(0xFFFFFFFFu, 16000, samples), "its header gives no sample rate (4294967295)"},
      {"empty.wav", "", "it is no WAV sound that can be read"},
      {"short.wav", WaveBytes(8000, 16000, samples).substr(0, 30), "it is no WAV sound that can be read"},
      {"huge.wav", WaveBytes(8000, 0xFFFFFFF0u, samples), "it is no WAV sound that can be read"},
  };
  std::filesystem::create_directories(Native("Wav"));
  WriteMonoWav(Native("Wav/good.wav"), std::vector<std::int16_t>(8000, 1000), 8000);
  std::vector<TSoundRec> records = {{"good", "[g]", "good", "z250\\a|500\\b", "good.wav", 0, 500}};
  for (const auto& c : cases) {
    Write("Wav/" + std::string(c.file), c.bytes);
    records.push_back({c.file, "[w]", "a word", "z250\\a|500\\b", c.file, 0, 500});
  }
  WriteSoundBase(records);
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    form_->player->Log.clear();
    try {
      Run(std::string("#_sb=") + c.file);
      ADD_FAILURE() << "the sound was taken";
    } catch (const Exception& error) {
      const std::string expected = "Error opening \"" + std::string(c.file) + "\": " + c.why;
      EXPECT_EQ(error.Message().substr(0, expected.size()), expected) << error.Message();
    }
    EXPECT_EQ(std::count(form_->player->Log.begin(), form_->player->Log.end(), "Play"), 0);
    form_->player->Log.clear();
    Run("#_sb=good");
    EXPECT_EQ(std::count(form_->player->Log.begin(), form_->player->Log.end(), "To 500"), 1);
  }
}

// A round of the listening exercise draws Count different words from its list. A course whose
// list and count run to hundreds of thousands made every round compare each word drawn with all
// drawn before it: minutes with the window held at the page's first command (about eight at
// this size).
TEST_F(HostileCourse, ARoundOfHundredsOfThousandsOfWordsIsDrawnAtOnce) {
  constexpr int kWords = 200000;
  std::string list = "Words\r\n";
  for (int i = 0; i < kWords; ++i) list += "w" + std::to_string(i) + "\r\n";
  std::string ini = kIni;
  const std::string count = "[PlayList]\r\nCount=2";
  ini.replace(ini.find(count), count.size(), "[PlayList]\r\nCount=" + std::to_string(kWords));
  Open(ini, list);
  EXPECT_TRUE(Run("#_initAudi"));
  const TPhonAudi& audi = *form_->PhonAudi();
  ASSERT_EQ(audi.Round.Count(), kWords);
  std::set<std::string> names;
  for (std::int32_t i = 0; i < audi.Round.Count(); ++i) names.insert(audi.Round.Name(i));
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kWords));
  EXPECT_EQ(audi.WordsLeft, kWords);
}

// The listening page's cells are named in the ini file, one key each. Every cell's key was looked
// up with a read of the whole file: a page of tens of thousands of cells held the window for
// minutes at the exercise's start and again at every click on a cell (some two each at this size).
TEST_F(HostileCourse, AListeningPageOfTensOfThousandsOfCellsIsFilledAndAnsweredAtOnce) {
  constexpr int kCells = 40000;
  std::string ini = kIni;
  std::string cells = "[PlayList]\r\nCount=" + std::to_string(kCells) + "\r\nID1=c1\r\nImID1=m1\r\n";
  for (int i = 2; i <= kCells; ++i) cells += "ID" + std::to_string(i) + "=cell" + std::to_string(i) + "\r\n";
  const std::string play_list = "[PlayList]\r\nCount=2\r\nID1=c1\r\nImID1=m1\r\n";
  ini.replace(ini.find(play_list), play_list.size(), cells);
  std::string list = "Words\r\n";
  for (int i = 0; i < kCells; ++i) list += "w" + std::to_string(i) + "\r\n";
  Open(ini, list);
  ASSERT_TRUE(Run("#_initAudi"));
  auto cell = Pane().Document()->ElementById(u"c1");
  ASSERT_TRUE(cell);
  EXPECT_NE(cell->InnerText().find(u"NOT SND"), std::u16string::npos) << "the first cell shows its word";
  const TPhonAudi& audi = *form_->PhonAudi();
  for (int i = 0; i < 100 && audi.Played < 0; ++i) Ticks(1);
  ASSERT_GE(audi.Played, 0);
  EXPECT_TRUE(Run("#_idaudi=c1"));
  EXPECT_EQ(audi.Answers, 1);
  EXPECT_EQ(audi.Yes + audi.No, 1);
  EXPECT_EQ(audi.Yes, audi.Played == 0 ? 1 : 0);
}

// Every field of the typed-answers page is looked up in the ini file several times over when the
// exercise starts and when it is cleared. Each look-up read and split the whole file and looked
// for its section from the top: a page of ten thousand fields (half a megabyte) held the window
// for four minutes at these two commands, one of this size for more than half an hour.
TEST_F(HostileCourse, ATypedAnswersPageOfTensOfThousandsOfFieldsStartsAndClearsAtOnce) {
  constexpr int kFields = 30000;
  // Without a result script of the page's own the exercise fills the fields itself.
  std::string ini = kIni;
  const std::string script = "ScriptResultTest=ShowRes()\r\n";
  ini.erase(ini.find(script), script.size());
  for (int i = 2; i <= kFields; ++i) {
    ini += "[q" + std::to_string(i) + "]\r\nDATA=go|went|\r\nDEF=(q" + std::to_string(i) +
           ")\r\nTextID=t1\r\nImageID=i1\r\n";
  }
  Open(ini);
  EXPECT_TRUE(Run("#_initEx1"));
  Pane().ClearScripts();
  EXPECT_TRUE(Run("#_clear=ALL"));
  // Every field was cleared, in file order: the last one shows its own default text, and the mark
  // is the one for a field not yet answered.
  std::size_t made_editable = 0;
  for (const auto& call : Pane().Scripts()) made_editable += call.code == u"ChangeFieldType(\"t1\",0)";
  EXPECT_EQ(made_editable, static_cast<std::size_t>(kFields));
  EXPECT_EQ(Pane().Document()->ElementById(u"t1")->Value(),
            u"(q" + platform::Utf8ToUtf16(std::to_string(kFields)) + u")");
  const std::u16string mark = Pane().Document()->ElementById(u"i1")->Src().value_or(u"");
  EXPECT_TRUE(mark.ends_with(u"/s.gif")) << platform::Utf16ToUtf8(mark);
  EXPECT_TRUE(ConsoleErrors().empty());
}

}  // namespace
