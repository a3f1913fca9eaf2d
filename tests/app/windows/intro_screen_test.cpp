// The intro screen: which videos make an intro, the window over the work area in the intro
// colour with the panel centred, the sound with the last video, the end at the last video's end
// or at a click or key, and an intro that never starts over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/options/options.h"
#include "app/windows/console_window.h"
#include "app/windows/intro_screen.h"
#include "course_fixture.h"
#include "platform/gui/gui.h"
#include "platform/headless/headlessgui.h"
#include "platform/headless/media/nullmedia.h"
#include "platform/media/mediakind.h"

namespace {

// Fixture for the intro tests: a headless GUI with a fixed screen, a null media layer that logs
// every device command, course options loaded from empty option text, an empty blank-pages folder
// and a console form that collects error lines.
class Intro : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    gui_ = std::make_shared<platform::HeadlessGui>();
    // The work area is the rect the intro window must fill, not the whole 1280x1024 screen. With
    // an 800x600 panel centred in a 1280x1000 client, the panel lands at (1280-800)/2 = 240 and
    // (1000-600)/2 = 200, the values the tests expect.
    gui_->screen = {1280, 1024, {0, 24, 1280, 1000}, 96};
    // The GUI and media fakes are installed process-wide so the code under test reaches them;
    // TearDown resets both to null only after the forms built on them are gone.
    platform::SetGui(gui_);
    platform::SetMedia(media_);
    WriteOptions("");
    Load(PhonVar);
    // ShowIntro looks its names up in prog/Blanks under the course base, so the folder must exist
    // before Blank() writes files into it.
    std::filesystem::create_directories(base_ + "/prog/Blanks");
    console_ = std::make_unique<TFormConsole>();
    // FormConsole is the global console where the intro writes its error lines; the tests read
    // them back through console_.
    FormConsole = console_.get();
  }
  void TearDown() override {
    // The display form is freed first, then the console global is cleared before its object is
    // destroyed, and only then are media and GUI removed, so no form outlives the fakes it was
    // built on.
    FreeFormDisplay();
    FormConsole = nullptr;
    console_.reset();
    platform::SetMedia(nullptr);
    platform::SetGui(nullptr);
    CourseFixture::TearDown();
  }

  // A file of the blank-pages folder: a WAV sound of a second, or a stand-in video.
  void Blank(const std::string& name) const {
    // A .wav name gets a real WAV of 16000 zero bytes at 8000 Hz, which the media layer can open
    // as a sound; any other name gets a one-byte file that only has to exist.
    if (name.ends_with(".wav")) {
      platform::WavSound sound;
      sound.rate = 8000;
      sound.data.assign(16000, 0);
      // ASSERT_TRUE inside a void helper returns from Blank only; the calling test goes on but is
      // marked failed.
      ASSERT_TRUE(platform::WriteWavSound(BlankNative(name), sound));
    } else {
      std::ofstream(BlankNative(name)) << "x";
    }
  }
  // Joined with '/', the same form the media log records after element=, so Opened can match it as
  // a plain substring.
  std::string BlankNative(const std::string& name) const { return base_ + "/prog/Blanks/" + name; }
  // The commands sent to the media devices, by their first words ("open type=AVIVideo", "play").
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const std::string& line : media_->Log()) {
      // Keeps the text up to the second space. "open type=AVIVideo element=..." becomes "open
      // type=AVIVideo". "play 1" has only one space, so find returns npos and the whole line is
      // kept.
      const auto second_space = line.find(' ', line.find(' ') + 1);
      const std::string head = line.substr(0, second_space);
      // rfind(x, 0) == 0 is a prefix test. Lines that start with anything else are dropped, so the
      // tests compare only the order of opens, plays and closes.
      if (head.rfind("open", 0) == 0 || head.rfind("play", 0) == 0 || head.rfind("close", 0) == 0) {
        commands.push_back(head);
      }
    }
    return commands;
  }
  // True if any open line names this path after element=. Neither the order nor the number of
  // opens is checked.
  bool Opened(const std::string& native) const {
    return std::any_of(media_->Log().begin(), media_->Log().end(), [&](const std::string& line) {
      return line.rfind("open", 0) == 0 && line.find("element=" + native) != std::string::npos;
    });
  }

  std::shared_ptr<platform::HeadlessGui> gui_;
  // Created with the fixture object rather than in SetUp, so it already exists when SetUp installs
  // it.
  std::shared_ptr<platform::NullMedia> media_ = std::make_shared<platform::NullMedia>();
  std::unique_ptr<TFormConsole> console_;
};

}  // namespace

TEST_F(Intro, NoVideoMakesNoIntroAndAMissingOneMakesAHiddenOne) {
  // An empty video name makes no form at all.
  TFormDisplay::ShowIntro("clBlack", "", "intro.wav");
  EXPECT_EQ(FormDisplay, nullptr);
  Blank("intro.wav");
  // A named video that does not exist still builds the form, but hidden and with no items. No
  // media command is sent, not even for the sound file that does exist.
  TFormDisplay::ShowIntro("clBlack", "missing.avi", "intro.wav");
  ASSERT_NE(FormDisplay, nullptr);
  EXPECT_FALSE(FormDisplay->Window().Visible());
  EXPECT_TRUE(FormDisplay->Items.empty());
  EXPECT_TRUE(media_->Log().empty());
}

TEST_F(Intro, OneVideoPlaysWithTheSoundOverTheWorkAreaAndTheEndClosesIt) {
  Blank("intro.avi");
  Blank("intro.wav");
  // The surrounding spaces in the video name are trimmed before the file is looked up.
  TFormDisplay::ShowIntro("clBlack", "  intro.avi ", "intro.wav");
  ASSERT_NE(FormDisplay, nullptr);
  platform::Form& window = FormDisplay->Window();
  EXPECT_TRUE(window.Visible());
  EXPECT_EQ(window.Bounds(), (platform::Rect{0, 24, 1280, 1000}));
  EXPECT_EQ(window.GetBorderStyle(), platform::BorderStyle::None);
  EXPECT_TRUE(window.StayOnTop());
  EXPECT_EQ(window.GetColor(), platform::clBlack);
  EXPECT_EQ(FormDisplay->Panel1->Bounds(), (platform::Rect{240, 200, 800, 600}));
  // The sound starts with the last video, here the only one.
  EXPECT_TRUE(Opened(BlankNative("intro.wav")));
  EXPECT_TRUE(Opened(BlankNative("intro.avi")));
  const std::vector<std::string> started = Commands();
  // Exactly four commands: the sound is opened and played first as device 1, then the video as
  // device 2. The sound's type= stays empty because its device type follows from the file.
  ASSERT_EQ(started.size(), 4u);
  EXPECT_EQ(started[0], "open type=") << "the sound device follows the file";
  EXPECT_EQ(started[1], "play 1");
  EXPECT_EQ(started[2], "open type=AVIVideo");
  EXPECT_EQ(started[3], "play 2");
  // Device 2, the video, draws into Panel1.
  EXPECT_EQ(media_->DisplayOf(2), FormDisplay->Panel1);

  // No message loop runs in these tests. Time moves only when AdvanceTime is called, so the end of
  // the video is handled only here.
  gui_->AdvanceTime(5000);  // past the video's end
  EXPECT_FALSE(window.Visible());
  EXPECT_EQ(media_->OpenDevices(), 0u) << "closing stops both players";
  EXPECT_NE(FormDisplay, nullptr) << "the form stays until the program ends";
}

TEST_F(Intro, AKeyOrAClickEndsItAndStopsBothPlayers) {
  Blank("intro.avi");
  Blank("intro.wav");
  // Way 0 is a key on the window, 1 a click on the window and 2 a click on the panel the video
  // draws into. The same FormDisplay is reused, so each round also shows that a fresh ShowIntro
  // can start it again after an early close.
  for (const int way : {0, 1, 2}) {
    SCOPED_TRACE(way);
    media_->ClearLog();
    TFormDisplay::ShowIntro("", "intro.avi", "intro.wav");
    ASSERT_TRUE(FormDisplay->Window().Visible());
    // An empty colour name gives mid grey 128,128,128.
    EXPECT_EQ(FormDisplay->Window().GetColor(), platform::RgbColor(128, 128, 128)) << "grey without a colour";
    ASSERT_EQ(media_->OpenDevices(), 2u);
    if (way == 0) FormDisplay->Window().KeyDown(platform::kKeySpace, {});
    if (way == 1) FormDisplay->Window().Click();
    if (way == 2) FormDisplay->Panel1->Click();
    EXPECT_FALSE(FormDisplay->Window().Visible());
    EXPECT_EQ(media_->OpenDevices(), 0u);
    // After an early close, running past the video's end must not bring the window back.
    gui_->AdvanceTime(5000);
    EXPECT_FALSE(FormDisplay->Window().Visible());
  }
}

TEST_F(Intro, WithoutItsSoundFileOnlyTheVideoPlays) {
  Blank("intro.avi");
  TFormDisplay::ShowIntro("$0000FF", "intro.avi", "missing.wav");
  // The hex colour is read with blue in the high byte and red in the low byte, so $0000FF is pure
  // red.
  EXPECT_EQ(FormDisplay->Window().GetColor(), platform::RgbColor(255, 0, 0));
  // Without a sound the video is the only device, so it is number 1.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"open type=AVIVideo", "play 1"}));
}

TEST_F(Intro, SeveralItemsPlayInTurnWithTheSoundOnTheLast) {
  Blank("a.avi");
  Blank("b.avi");
  Blank("intro.wav");
  // ShowIntro is called only to build the form. The form is then hidden and the log cleared, so
  // the items can be driven by hand.
  TFormDisplay::ShowIntro("clBlack", "a.avi", "intro.wav");
  TFormDisplay& intro = *FormDisplay;
  intro.Window().Hide();
  media_->ClearLog();
  // The option names one video; the screen itself plays any number in turn.
  intro.Items = {BlankNative("a.avi"), BlankNative("b.avi")};
  intro.CurrentItem = 0;
  // Item 0 of two is not the last, so only a.avi opens and the sound waits.
  intro.PlayCurrent();
  EXPECT_FALSE(Opened(BlankNative("intro.wav")));
  EXPECT_TRUE(Opened(BlankNative("a.avi")));
  // NextItem moves to index 1, the last item, which opens b.avi together with the sound.
  intro.NextItem();
  EXPECT_EQ(intro.CurrentItem, 1);
  EXPECT_TRUE(Opened(BlankNative("intro.wav")));
  EXPECT_TRUE(Opened(BlankNative("b.avi")));
}

TEST_F(Intro, ComingBackToTheFrontDoesNotStartItOver) {
  Blank("intro.avi");
  TFormDisplay::ShowIntro("clBlack", "intro.avi", "");
  TFormDisplay& intro = *FormDisplay;
  // At 500 ms the video is still running; the earlier test needed 5000 ms to reach its end.
  gui_->AdvanceTime(500);
  media_->ClearLog();
  // FormActivate runs again, as when the window returns to the front. It re-centres the panel but
  // sends no open or play.
  intro.FormActivate();
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(intro.Panel1->Bounds(), (platform::Rect{240, 200, 800, 600})) << "it is centred again";
}

TEST_F(Intro, ASoundThatCannotBePlayedLeavesTheVideoSilent) {
  Blank("intro.avi");
  // The file has a .wav name but holds text, so the sound cannot play while the video still must.
  std::ofstream(BlankNative("intro.wav")) << "no sound";
  TFormDisplay::ShowIntro("clBlack", "intro.avi", "intro.wav");
  EXPECT_TRUE(FormDisplay->Window().Visible());
  EXPECT_TRUE(Opened(BlankNative("intro.avi")));
  // Either device number is accepted, since the test does not pin down whether the failed sound
  // used up number 1.
  EXPECT_TRUE(media_->Playing(1) || media_->Playing(2));
}

TEST_F(Intro, ItTakesTheKeysFromTheMainWindowShownAfterItAndGivesThemBack) {
  Blank("intro.avi");
  auto main = gui_->CreateForm("Form1");
  gui_->SetMainForm(main.get());
  TFormDisplay::ShowIntro("clBlack", "intro.avi", "");
  // The main form shown after the intro becomes active first.
  main->Show();
  EXPECT_EQ(gui_->ActiveForm(), main.get());
  media_->ClearLog();
  // Within 50 ms the intro takes the front back from the main form.
  gui_->AdvanceTime(50);
  EXPECT_EQ(gui_->ActiveForm(), &FormDisplay->Window());
  EXPECT_TRUE(Commands().empty()) << "coming to the front does not start the video again";
  // Any key, here 'A', ends the intro and hands activation back to the main form.
  FormDisplay->Window().KeyDown('A', {});
  EXPECT_EQ(gui_->ActiveForm(), main.get());
  // The main-form pointer is cleared before main, which owns that form, is destroyed at the end of
  // the test.
  gui_->SetMainForm(nullptr);
}

TEST_F(Intro, AVideoThatCannotBePlayedEndsTheIntroQuietly) {
  Blank("intro.avi");
  // The next open fails with a cannot-play error. ShowIntro must not throw; it hides the window
  // and writes an "Error: intro: " line to the console.
  media_->FailNext("open", platform::media_error::kCannotPlayFile);
  EXPECT_NO_THROW(TFormDisplay::ShowIntro("clBlack", "intro.avi", ""));
  EXPECT_FALSE(FormDisplay->Window().Visible());
  ASSERT_FALSE(console_->RichEdit1().Lines().empty());
  EXPECT_NE(console_->RichEdit1().Lines().back().text.find("Error: intro: "), std::string::npos);
}

// The intro plays files of the course only: a name that climbs out of it, an absolute one or a
// link in the blank-pages folder that leads elsewhere plays nothing, and the console names it.
TEST_F(Intro, FilesOutsideTheCoursePlayNothing) {
  // A folder beside the course, plus links inside Blanks that point into it.
  std::filesystem::create_directories(base_ + "/outside");
  std::ofstream(base_ + "/outside/v.avi") << "x";
  std::ofstream(base_ + "/outside/s.wav") << "x";
  std::filesystem::create_symlink(base_ + "/outside/v.avi", BlankNative("link.avi"));
  std::filesystem::create_symlink(base_ + "/outside/s.wav", BlankNative("link.wav"));
  Blank("intro.avi");
  // Collects only the console lines that hold "Error: " and cuts each to the text after the first
  // "> ".
  const auto errors = [this] {
    std::vector<std::string> lines;
    for (const auto& line : console_->RichEdit1().Lines()) {
      if (line.text.find("Error: ") != std::string::npos) lines.push_back(line.text.substr(line.text.find("> ") + 2));
    }
    return lines;
  };
  // A relative climb with '/', the same climb with '\', an absolute path, and a link inside Blanks
  // that leads out. Each must leave the window hidden and the media log empty, and give one error
  // quoting the name as written.
  for (const std::string& name : {std::string("../../outside/v.avi"), std::string("..\\..\\outside\\v.avi"),
                                  base_ + "/outside/v.avi", std::string("link.avi")}) {
    SCOPED_TRACE(name);
    console_->RichEdit1().Clear();
    media_->ClearLog();
    TFormDisplay::ShowIntro("clBlack", name, "");
    EXPECT_FALSE(FormDisplay->Window().Visible());
    EXPECT_TRUE(media_->Log().empty());
    EXPECT_EQ(errors(), (std::vector<std::string>{"Error: the intro: \"" + name + "\" is not a file of the course"}));
  }
  // An outside sound does not stop the video; only the sound device is left out.
  for (const std::string& sound : {std::string("../../outside/s.wav"), std::string("link.wav")}) {
    SCOPED_TRACE(sound);
    console_->RichEdit1().Clear();
    media_->ClearLog();
    TFormDisplay::ShowIntro("clBlack", "intro.avi", sound);
    EXPECT_TRUE(Opened(BlankNative("intro.avi")));
    const std::vector<std::string> commands = Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "open type="), 0) << "the video plays alone";
    EXPECT_EQ(errors(), (std::vector<std::string>{"Error: the intro: \"" + sound + "\" is not a file of the course"}));
  }
  // Steps that stay in the course are a file of it like any other.
  media_->ClearLog();
  // "../Blanks/intro.avi" leaves the folder and steps back into it, so it resolves to the same
  // course file.
  TFormDisplay::ShowIntro("clBlack", "../Blanks/intro.avi", "");
  EXPECT_TRUE(FormDisplay->Window().Visible());
  EXPECT_TRUE(Opened(BlankNative("intro.avi")));
}
