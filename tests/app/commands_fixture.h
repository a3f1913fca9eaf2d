#pragma once
// CommandsFixture, CommandsForm, WatchView, WatchStat, WatchExercise, TickingExercise: a small
// course in a fresh folder, the headless GUI, the console and the popup window, and a main
// window whose phonetics view and exercises are stand-ins that log every call they get. The
// exercises take exactly the commands of their tables, as the real ones do; the panes hold
// navigations by the window's per-pane decision.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/exercises/audio_choice.h"
#include "app/exercises/dictation.h"
#include "app/exercises/typed_answers.h"
#include "app/exercises/word_listening.h"
#include "app/main_window/main_window.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/console_window.h"
#include "app/windows/popup_window.h"
#include "course_fixture.h"
#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"
#include "platform/headless/headlessbrowser.h"
#include "platform/headless/headlessgui.h"

namespace commands_test {

using CallLog = std::vector<std::string>;

class WatchStat : public TPhStat {
 public:
  explicit WatchStat(CallLog& log) : log_(log) {}
  void Load() override { log_.push_back("Stat.Load " + PhonVar.CurrentEx); }

 private:
  CallLog& log_;
};

class WatchView : public TPhonView {
 public:
  explicit WatchView(CallLog& log) : log_(log) { Stat = std::make_unique<WatchStat>(log); }

  void SetBrowser(platform::Browser* Browser) override { Log(Browser != nullptr ? "SetBrowser" : "SetBrowser null"); }
  bool IsMCIActive() override { return recording; }
  bool LoadSound(const std::string& Name, std::int32_t Index) override {
    Log("LoadSound " + Name + " " + std::to_string(Index));
    return true;
  }
  void StopPlay() override { Log("StopPlay"); }
  void RePlayModel() override { Log("RePlayModel"); }
  void RePlayUser() override { Log("RePlayUser"); }
  void Redraw() override { Log("Redraw"); }
  void StartRecord() override { Log("StartRecord"); }
  void StartSimpleRecord() override { Log("StartSimpleRecord"); }
  void StopRecord() override { Log("StopRecord"); }
  bool ShowUserSound() override {
    Log("ShowUserSound");
    return true;
  }
  void ClearUserSound() override { Log("ClearUserSound"); }
  void ShiftUserLeft() override { Log("ShiftUserLeft"); }
  void ShiftUserRight() override { Log("ShiftUserRight"); }
  void WidthUserExpand() override { Log("WidthUserExpand"); }
  void WidthUserCramp() override { Log("WidthUserCramp"); }
  void Valuation() override { Log("Valuation"); }
  bool ShowMark(std::int32_t X) override {
    Log("ShowMark " + std::to_string(X));
    return show_mark_answer;
  }
  void RePlayModelSegment(std::int32_t X) override { Log("RePlayModelSegment " + std::to_string(X)); }
  void ShowStatPhon() override { Log("ShowStatPhon"); }
  void MakeMarkPicture(bool Full) override { Log(std::string("MakeMarkPicture ") + (Full ? "full" : "empty")); }
  void TestValuation() override { Log("TestValuation"); }
  void ShowForm() override { Log("ShowForm"); }
  bool ShowPhonUser(bool Play) override {
    Log(Play ? "ShowPhonUser play" : "ShowPhonUser");
    return true;
  }
  void FillMark() override { Log("FillMark"); }
  void FillMarkCommon() override { Log("FillMarkCommon"); }

  bool recording = false;
  bool show_mark_answer = true;

 private:
  void Log(const std::string& call) { log_.push_back(call); }
  CallLog& log_;
};

// An exercise that takes the commands of its table, as HandleCommand of the real one does, and
// only logs the command.
template <class Exercise>
class WatchExercise : public Exercise {
 public:
  WatchExercise(CallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  bool HandleCommand(const std::string& URL) override {
    const auto command = this->FindCommand(URL);
    if (command) log_.push_back(name_ + " " + std::string(*command));
    return command.has_value();
  }

 protected:
  CallLog& log_;
  std::string name_;
};

template <class Exercise>
class TickingExercise : public WatchExercise<Exercise> {
 public:
  using WatchExercise<Exercise>::WatchExercise;
  void TimerTick() override { this->log_.push_back(this->name_ + " tick"); }
};

class CommandsForm : public TForm1 {
 public:
  explicit CommandsForm(CallLog& log) : log_(log) {}
  WatchView* view = nullptr;
  // Each page sent to the popup window: folder and request.
  std::vector<std::pair<std::string, std::string>> popups;

  void ShowPopup(const std::string& Folder, const std::string& Request) override {
    popups.emplace_back(Folder, Request);
  }

 protected:
  std::unique_ptr<TPhonView> NewPhonView() override {
    auto made = std::make_unique<WatchView>(log_);
    view = made.get();
    return made;
  }
  std::unique_ptr<TExercise> NewExercise(const TExerciseMaker& Maker) override {
    if (Maker.name == "dictation") return std::make_unique<TickingExercise<TPhonDict>>(log_, "Dict");
    if (Maker.name == "listening") return std::make_unique<TickingExercise<TPhonAudi>>(log_, "Audi");
    if (Maker.name == "typed answers") return std::make_unique<WatchExercise<TPhonEx1>>(log_, "Ex1");
    if (Maker.name == "audio choice") return std::make_unique<TickingExercise<TPhonAudi_1>>(log_, "AEx1");
    // An exercise without a stand-in is the real one.
    return TForm1::NewExercise(Maker);
  }
  void ShowIntro() override {}

 private:
  CallLog& log_;
};

class CommandsFixture : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    gui_ = std::make_shared<platform::HeadlessGui>();
    platform::SetGui(gui_);
    gui_->SetExceptionHandler([this](const std::exception& error) { escaped_.push_back(error.what()); });
    Prepare(PhonVar);
    // The sound base the course's options name unless a test's options say otherwise.
    PhonVar.BaseName = "base";
    WriteCourseFrame();
    Write("Top/Lesson 1.htm", "<html><body>top 1</body></html>");
    Write("Text/Lesson 1/Words.htm", "<html><body>words</body></html>");
    Write("Text/Lesson 2.htm", "<html><body>lesson two</body></html>");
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

  // Loads the options (`body` inside the options element), makes the main window and runs its
  // creation.
  CommandsForm& Create(const std::string& body = "") {
    WriteOptions(body);
    Load(PhonVar);
    form_ = std::make_unique<CommandsForm>(log_);
    form_->FormCreate();
    // The panes hold exactly what their own handler takes.
    Pane(1).IsPageCommand = [this](std::u16string_view url) { return form_->IsPaneCommandUrl(kTextPane, url); };
    Pane(2).IsPageCommand = [this](std::u16string_view url) { return form_->IsPaneCommandUrl(kMenuPane, url); };
    Pane(3).IsPageCommand = [this](std::u16string_view url) { return form_->IsPaneCommandUrl(kTopPane, url); };
    // The course has no sound base: creation's message about it is not what the tests look at.
    dialogs_->shown.clear();
    return *form_;
  }

  // Shows a page of the course in each pane and forgets what that did.
  void ShowPages() {
    Pane(1).LoadHtml(R"(<html><body><input type="image" id="anim" src="anim.gif"></body></html>)",
                     Utf16(Native("Text/Lesson 1.htm")));
    Pane(2).LoadHtml("<html><body>menu</body></html>", Utf16(Native("Navigate/Lesson 1.htm")));
    Pane(3).LoadHtml("<html><body>top</body></html>", Utf16(Native("Top/orv_top.htm")));
    ClearScripts();
    log_.clear();
  }

  platform::HeadlessBrowser& Pane(int pane) const {
    platform::Browser* browser = pane == 1 ? form_->WebBrowser1 : pane == 2 ? form_->WebBrowser2 : form_->WebBrowser3;
    return dynamic_cast<platform::HeadlessBrowser&>(*browser);
  }

  // The scripts run in a pane, as UTF-8 texts.
  std::vector<std::string> Scripts(int pane) const {
    std::vector<std::string> codes;
    for (const auto& call : Pane(pane).Scripts()) codes.push_back(platform::Utf16ToUtf8(call.code));
    return codes;
  }
  std::vector<std::string> AllScripts() const {
    std::vector<std::string> codes;
    for (int pane = 1; pane <= 3; ++pane) {
      for (const std::string& code : Scripts(pane)) codes.push_back(std::to_string(pane) + ": " + code);
    }
    return codes;
  }
  void ClearScripts() const {
    for (int pane = 1; pane <= 3; ++pane) Pane(pane).ClearScripts();
  }

  std::vector<std::string> ConsoleLines() const {
    std::vector<std::string> lines;
    for (const auto& line : console_->RichEdit1().Lines()) lines.push_back(line.text.substr(line.text.find("> ") + 2));
    return lines;
  }
  std::vector<std::string> ConsoleErrors() const {
    std::vector<std::string> lines;
    for (const auto& line : console_->RichEdit1().Lines()) {
      if (line.text.find("> Error: ") != std::string::npos) {
        EXPECT_EQ(line.color, kConsoleRed) << line.text;
        lines.push_back(line.text.substr(line.text.find("> ") + 2));
      }
    }
    return lines;
  }

  // Offers a navigation to a pane's before-navigate handler; true when it cancelled it.
  bool Offer(int pane, const std::u16string& url) {
    platform::NavigateEvent event{url};
    switch (pane) {
      case 1: form_->WebBrowser1BeforeNavigate2(event); break;
      case 2: form_->WebBrowser2BeforeNavigate2(event); break;
      default: form_->WebBrowser3BeforeNavigate2(event); break;
    }
    return event.cancel;
  }
  bool Offer(int pane, const std::string& utf8_url) { return Offer(pane, Utf16(utf8_url)); }

  // A course page's address with a fragment, as a pane hands it over (decoded).
  std::string PageUrl(const std::string& relative, const std::string& fragment = "") const {
    return "file://" + Native(relative) + fragment;
  }
  // The main pane's page with a command, as the chain gets it.
  std::string Command(const std::string& fragment) const { return PageUrl("Text/Lesson 1.htm", fragment); }

  // The program-form path of a course folder or file.
  std::string Course(const std::string& relative) const { return Program(Native(relative)); }
  static std::u16string Utf16(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

  std::shared_ptr<platform::HeadlessGui> gui_;
  CallLog log_;
  std::unique_ptr<CommandsForm> form_;
  std::unique_ptr<TFormConsole> console_;
  std::unique_ptr<TFormBlank> popup_;
  // Errors that escaped an event handler to the exception reporter.
  std::vector<std::string> escaped_;
};

}  // namespace commands_test
