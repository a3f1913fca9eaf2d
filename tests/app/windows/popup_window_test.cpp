#include "app/windows/popup_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window/main_window.h"
#include "app/options/options.h"
#include "app/windows/console_window.h"
#include "commands_fixture.h"
#include "demo/tools/about_file.h"
#include "platform/headless/media/nullmedia.h"
#include "platform/media/mediakind.h"

namespace commands_test {
namespace {

class PopupFixture : public CommandsFixture {
 protected:
  void SetUp() override {
    CommandsFixture::SetUp();
    platform::SetMedia(media_);
  }
  void TearDown() override {
    Form1 = nullptr;
    CommandsFixture::TearDown();
    platform::SetMedia(nullptr);
  }

  // The main window, as the popup's commands find it.
  CommandsForm& CreateMain() {
    CommandsForm& form = Create();
    Form1 = &form;
    FormBlank->Host = &form;
    // The phonetics view sets its player's time format when it is made; the tests look at what
    // the popup sends afterwards.
    media_->ClearLog();
    return form;
  }

  platform::HeadlessBrowser& Popup() const { return dynamic_cast<platform::HeadlessBrowser&>(*FormBlank->WebBrowser1); }
  // Shows a page of the blank-pages folder in the popup, as a finished load.
  void ShowPopupPage(const std::string& relative = "Blanks/popup.htm") {
    Popup().LoadHtml("<html><body>popup</body></html>", Utf16(Native(relative)));
    Popup().ClearScripts();
  }
  std::vector<std::string> PopupScripts() const {
    std::vector<std::string> codes;
    for (const auto& call : Popup().Scripts()) codes.push_back(platform::Utf16ToUtf8(call.code));
    return codes;
  }
  std::string NativeTemp(const std::string& name) const {
    return platform::ToNativePath(PhonVar.TempPath(name, false));
  }

  std::shared_ptr<platform::NullMedia> media_ = std::make_shared<platform::NullMedia>();
};

TEST_F(PopupFixture, ShowPopupPlacesTheWindowAfterItsSpec) {
  auto& form = CreateMain();
  Write("Blanks/b.htm", "<html></html>");
  Write("Blanks/sub/c.htm", "<html></html>");
  Write("Blanks/##temp##x.htm", "<html></html>");
  std::filesystem::create_directories(NativeTemp(""));
  std::ofstream(NativeTemp("x.htm")) << "<html></html>";
  struct Case {
    std::string request;
    std::string native_page;
    platform::Rect bounds;
    std::string caption;
  };
  const std::string blanks = Course("Blanks/");
  const std::vector<Case> cases = {
      {"##TEMP##x.htm,0,0,300,200,Title", NativeTemp("x.htm"), {0, 0, 300, 200}, "Title"},
      // The prefix is told apart in its own letter case only.
      {"##temp##x.htm,0,0,300,200,Title", Native("Blanks/##temp##x.htm"), {0, 0, 300, 200}, "Title"},
      {"sub/c.htm, 10 ,x20,400,320,\xD0\x9E\xD1\x86\xD0\xB5\xD0\xBD\xD0\xBA\xD0\xB0",
       Native("Blanks/sub/c.htm"),
       {10, 0, 400, 320},
       "\xCE\xF6\xE5\xED\xEA\xE0"},
      {"b.htm", Native("Blanks/b.htm"), {0, 0, 0, 0}, ""},
  };
  for (const Case& c : cases) {
    FormBlank->Window().Hide();
    FormBlank->Window().SetWindowState(platform::WindowState::Maximized);
    form.TForm1::ShowPopup(blanks, c.request);
    EXPECT_EQ(Popup().LocationUrl(), platform::DecodeUrl(platform::FileUrlFromPath(c.native_page))) << c.request;
    EXPECT_EQ(FormBlank->Window().Bounds(), c.bounds) << c.request;
    EXPECT_EQ(FormBlank->Window().Caption(), c.caption) << c.request;
    EXPECT_EQ(FormBlank->Window().GetWindowState(), platform::WindowState::Normal) << c.request;
    EXPECT_TRUE(FormBlank->Window().Visible()) << c.request;
  }
}

TEST_F(PopupFixture, ShowPopupKeepsTheWindowInsideTheWorkArea) {
  auto& form = CreateMain();
  Write("Blanks/b.htm", "<html></html>");
  gui_->screen.work_area = {100, 50, 800, 600};
  struct Case {
    std::string numbers;  // left, top, width, height
    platform::Rect bounds;
  };
  const std::vector<Case> cases = {
      {"200,100,400,320", {200, 100, 400, 320}},
      {"0,0,2147483647,2147483647", {100, 50, 800, 600}},
      {"-500,-20,300,200", {100, 50, 300, 200}},
      {"700,500,300,200", {600, 450, 300, 200}},  // partly off: pulled in whole
      {"2147483647,2147483647,300,200", {600, 450, 300, 200}},
      {"-2147483648,-2147483648,-300,-5", {100, 50, 0, 0}},
      {"99999999999,10,300,200", {100, 50, 300, 200}},  // no 32-bit number: 0
  };
  const std::string blanks = Course("Blanks/");
  for (const Case& c : cases) {
    form.TForm1::ShowPopup(blanks, "b.htm," + c.numbers + ",Title");
    EXPECT_EQ(FormBlank->Window().Bounds(), c.bounds) << c.numbers;
  }
  // A screen that reports no size keeps the numbers, but no negative size.
  gui_->screen = {};
  form.TForm1::ShowPopup(blanks, "b.htm,-10,5000,-300,200");
  EXPECT_EQ(FormBlank->Window().Bounds(), (platform::Rect{-10, 5000, 0, 200}));
}

TEST(AboutText, DecodesScrambledHexadecimalPairs) {
  struct Case {
    std::string file;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {"4040", u"AB"},
      {"4040", u"AB"},
      {"404", u"A"},       // an odd digit is not read
      {"40zz", u"A&#2;"},  // reading stops; the bytes left are 0, unscrambled
      {EncodeAboutText("say \"hi\" & 'bye'"), u"say \\\"hi\\\" & \\'bye\\'"},
      {EncodeAboutText("C:\\temp\\"), u"C:\\\\temp\\\\"},  // a final backslash cannot end the string
      {EncodeAboutText("one\r\ntwo\n"), u"onetwo"},
      {EncodeAboutText("\xEF\xBB\xBFok"), u"ok"},
      {EncodeAboutText("\xD0\x9F\xD1\x80\xD0\xB8\tx"), u"&#1055;&#1088;&#1080;&#9;x"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAboutText(c.file), c.text) << c.file;
  EXPECT_EQ(EncodeAboutText("AB"), "4040");
  EXPECT_EQ(DecodeAboutText("6F6F"), DecodeAboutText("6f6f"));
}

TEST_F(PopupFixture, LoadAboutHandsTheTextToThePage) {
  CreateMain();
  Write("Blanks/about.abt", EncodeAboutText("Version \"1\""));
  ShowPopupPage();
  EXPECT_TRUE(Popup().ClickLink(u"#_loadAbout"));
  EXPECT_EQ(PopupScripts(), (std::vector<std::string>{"LoadAboutFromTemp(\"Version \\\"1\\\"\");"}));
}

TEST_F(PopupFixture, AMissingAboutFileIsAMessageNamingIt) {
  CreateMain();
  ShowPopupPage();
  EXPECT_TRUE(Popup().ClickLink(u"#_loadAbout"));
  EXPECT_TRUE(PopupScripts().empty());
  EXPECT_TRUE(escaped_.empty());
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0].rfind("About file not found\r", 0), 0u);
  EXPECT_NE(Texts()[0].find("about.abt"), std::string::npos);
}

// A named pipe (whose open would wait for a writer), a device that never ends, a folder or a file
// too large for an about text in the about file's place is a message that says what is there, given
// at once.
TEST_F(PopupFixture, WhatIsNoAboutFileIsAMessageSayingWhatItIs) {
  CreateMain();
  const std::string native = base_ + "/prog/Blanks/about.abt";
  std::filesystem::create_directories(base_ + "/prog/Blanks");
  struct Case {
    const char* kind;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(native.c_str(), 0600), 0); }},
      {"a device", [&] { std::filesystem::create_symlink("/dev/zero", native); }},
      {"a folder", [&] { std::filesystem::create_directory(native); }},
      // A sparse file of a gigabyte was read whole and sent to the page as one script, taking
      // twenty times its size in memory; one just over the limit shows it.
      {"larger than 64 MB",
       [&] {
         std::ofstream(native) << "41";
         std::filesystem::resize_file(native, (std::uintmax_t{64} << 20) + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::filesystem::remove_all(native);
    c.make();
    dialogs_->shown.clear();
    ShowPopupPage();
    EXPECT_TRUE(Popup().ClickLink(u"#_loadAbout"));
    EXPECT_TRUE(PopupScripts().empty());
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind("About file not found\r", 0), 0u) << Texts()[0];
    EXPECT_NE(Texts()[0].find(std::string("It is ") + c.kind + "."), std::string::npos) << Texts()[0];
  }
}

TEST_F(PopupFixture, PageCommandsInTableOrder) {
  auto& form = CreateMain();
  form.View->ValuationPending = false;
  PhonVar.CurLang = "'en'";
  struct Case {
    std::string fragment;
    CallLog calls;
    std::vector<std::string> scripts;
  };
  const std::vector<Case> cases = {
      {"#LoadMarkCommon", {"FillMarkCommon"}, {}},   {"#LoadMark", {"FillMark"}, {}},
      {"#_getstatDict", {"Dict #_getstatDict"}, {}}, {"#_getstatAudiEx1", {"AEx1 #_getstatAudiEx1"}, {}},
      {"#_getstatPhon", {"ShowStatPhon"}, {}},       {"#_dosetlang", {}, {"SetLang('en')"}},
  };
  for (const Case& c : cases) {
    ShowPopupPage();
    log_.clear();
    EXPECT_TRUE(Popup().ClickLink(Utf16(c.fragment))) << c.fragment;
    EXPECT_EQ(log_, c.calls) << c.fragment;
    EXPECT_EQ(PopupScripts(), c.scripts) << c.fragment;
  }
  // A pending valuation is finished before the mark page is filled.
  form.View->ValuationPending = true;
  log_.clear();
  Popup().ClickLink(u"#LoadMark");
  EXPECT_EQ(log_, (CallLog{"Valuation", "ShowPhonUser play", "FillMark"}));
  // Without a language nothing is set.
  PhonVar.CurLang.clear();
  ShowPopupPage();
  Popup().ClickLink(u"#_dosetlang");
  EXPECT_TRUE(PopupScripts().empty());
  // "#_close" hides the window; a link that is no command navigates.
  FormBlank->Window().Show();
  EXPECT_TRUE(Popup().ClickLink(u"#_close"));
  EXPECT_FALSE(FormBlank->Window().Visible());
  EXPECT_FALSE(Popup().ClickLink(u"other.htm"));
}

TEST_F(PopupFixture, OnlyCourseAndTempPagesSendCommands) {
  CreateMain();
  std::filesystem::create_directories(NativeTemp(""));
  const std::string outside = base_ + "/elsewhere/page.htm";
  EXPECT_FALSE(TFormBlank::IsPopupCommandUrl(Utf16("file://" + outside + "#_close")));
  EXPECT_TRUE(TFormBlank::IsPopupCommandUrl(Utf16(PageUrl("Blanks/p.htm", "#_close"))));
  EXPECT_TRUE(TFormBlank::IsPopupCommandUrl(Utf16("file://" + NativeTemp("p.htm") + "#_close")));
  EXPECT_FALSE(TFormBlank::IsPopupCommandUrl(Utf16(PageUrl("Blanks/p.htm", "#_nothing"))));
  FormBlank->Window().Show();
  platform::NavigateEvent event{Utf16("file://" + outside + "#_close")};
  FormBlank->WebBrowser1BeforeNavigate2(event);
  EXPECT_FALSE(event.cancel);
  EXPECT_TRUE(FormBlank->Window().Visible());
}

TEST_F(PopupFixture, PlaySndPlaysACourseSoundAndReleasesItWhenDone) {
  CreateMain();
  platform::WavSound sound;
  sound.rate = 8000;
  sound.data.assign(8000, 0);  // 500 ms
  ASSERT_TRUE(platform::WriteWavSound(Native("Blanks/snd.wav"), sound));
  ShowPopupPage();
  EXPECT_TRUE(Popup().ClickLink(u"#_playsnd=snd.wav"));
  ASSERT_FALSE(media_->Log().empty());
  EXPECT_EQ(media_->Log().front(), "open type=WaveAudio element=" + Native("Blanks/snd.wav") + " wait");
  EXPECT_EQ(media_->Log().back(), "play 1 notify");
  EXPECT_TRUE(FormBlank->Player().Playing);
  gui_->AdvanceTime(600);
  EXPECT_EQ(media_->OpenDevices(), 0u) << "a finished sound releases its device";
  EXPECT_FALSE(FormBlank->Player().IsOpen);

  // Hiding the window stops a sound still playing.
  Popup().ClickLink(u"#_playsnd=snd.wav");
  FormBlank->Window().Show();
  FormBlank->Window().Hide();
  EXPECT_EQ(media_->OpenDevices(), 0u);
  // So does a mark page.
  ShowPopupPage();
  Popup().ClickLink(u"#_playsnd=snd.wav");
  Popup().ClickLink(u"#LoadMark");
  EXPECT_EQ(media_->OpenDevices(), 0u);
}

TEST_F(PopupFixture, PlaySndRefusesFilesOutsideTheCourseAndSaysWhichSoundsCannotPlay) {
  CreateMain();
  platform::WavSound sound;
  ASSERT_TRUE(platform::WriteWavSound(base_ + "/outside.wav", sound));
  Write("Wav/broken.wav", "RIFF....WAVEjunk");
  ShowPopupPage();
  EXPECT_TRUE(Popup().ClickLink(u"#_playsnd=../../outside.wav"));
  EXPECT_TRUE(Popup().ClickLink(u"#_playsnd=../Wav/missing.wav"));
  EXPECT_TRUE(media_->Log().empty());
  EXPECT_TRUE(Popup().ClickLink(u"#_playsnd=../Wav/broken.wav"));
  EXPECT_FALSE(FormBlank->Player().IsOpen);
  EXPECT_TRUE(escaped_.empty()) << "a sound that cannot be opened is no program error";
  // The sounds of the course are named by their path on disk.
  const std::vector<std::string> errors = ConsoleErrors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("../../outside.wav"), std::string::npos);
  EXPECT_EQ(errors[1], "Error: the sound \"" + Native("Wav/missing.wav") + "\" does not exist");
  EXPECT_EQ(errors[2], "Error: the sound \"" + Native("Wav/broken.wav") +
                           "\" cannot be played: " + platform::MediaErrorText(platform::media_error::kCannotPlayFile));
}

// The sound checked is the sound played: a ".." after a link in the course is taken as written,
// not from where the link leads, and a NUL (a "%00" in the page's link) cannot end the name after
// the part that was checked.
TEST_F(PopupFixture, PlaySndPlaysNoFileOutsideTheCourseThroughALinkOrANul) {
  CreateMain();
  platform::WavSound sound;
  ASSERT_TRUE(platform::WriteWavSound(base_ + "/outside.wav", sound));
  ASSERT_TRUE(platform::WriteWavSound(Native("Blanks/snd.wav"), sound));
  std::filesystem::create_directories(base_ + "/elsewhere/deep");
  ASSERT_TRUE(platform::WriteWavSound(base_ + "/elsewhere/x.wav", sound));
  std::filesystem::create_directory_symlink(base_ + "/elsewhere/deep", Native("Blanks/link"));
  struct Case {
    std::string sound;
    std::string error;  // the console line that says why
  };
  using namespace std::string_literals;
  const std::vector<Case> cases = {
      {"link/../x.wav", "Error: the sound \"" + Native("Blanks/x.wav") + "\" does not exist"},
      {"../../outside.wav\0/../prog/Blanks/snd.wav"s, "is not a file of the course"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    console_->Button1Click();
    media_->ClearLog();
    platform::NavigateEvent event{Utf16(PageUrl("Blanks/popup.htm", "#_playsnd=" + c.sound))};
    FormBlank->WebBrowser1BeforeNavigate2(event);
    EXPECT_TRUE(event.cancel);
    EXPECT_THAT(media_->Log(), testing::IsEmpty());
    EXPECT_THAT(ConsoleErrors(), testing::ElementsAre(testing::HasSubstr(c.error)));
  }
}

TEST_F(PopupFixture, TheMediaSystemsWarningsReachTheConsoleWithTheFirstSound) {
  CreateMain();
  SetMediaWarningReceiver([](const std::string& text) { ConsoleError(text); });
  platform::WavSound sound;
  ASSERT_TRUE(platform::WriteWavSound(Native("Blanks/snd.wav"), sound));
  media_->AddWarning("RUSQOR_AUDIO_SINK \"nosuchelement ! x\" cannot be used");
  ShowPopupPage();
  Popup().ClickLink(u"#_playsnd=snd.wav");
  Popup().ClickLink(u"#_playsnd=snd.wav");
  SetMediaWarningReceiver(nullptr);
  EXPECT_EQ(ConsoleErrors(),
            (std::vector<std::string>{"Error: RUSQOR_AUDIO_SINK \"nosuchelement ! x\" cannot be used"}));
}

}  // namespace
}  // namespace commands_test
