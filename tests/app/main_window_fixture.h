#pragma once
// MainWindowFixture, TestForm1, WatchView: a whole small course in a fresh folder, the
// headless GUI installed, and a main window whose phonetics view, exercises and intro are
// watching stand-ins that log the calls they get.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
#include "course_fixture.h"
#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"
#include "platform/headless/headlessgui.h"

using CallLog = std::vector<std::string>;

class WatchView : public TPhonView {
 public:
  explicit WatchView(CallLog& log) : log_(log) {}
  bool IsMCIActive() override { return recording; }
  std::int32_t GetSoundRecord(const std::string& Name, std::int32_t Index, TSoundRec& Rec) override {
    log_.push_back("GetSoundRecord " + Name + " " + std::to_string(Index));
    Rec.Name = Name;
    return 7;
  }
  bool PlaySound(const std::string& Name, std::int32_t Index) override {
    log_.push_back("PlaySound " + Name + " " + std::to_string(Index));
    return true;
  }
  void StopPlay() override { log_.push_back("StopPlay"); }
  void StopRecord() override { log_.push_back("StopRecord"); }
  void RePlayModel() override { log_.push_back("RePlayModel"); }
  void RePlayUser() override { log_.push_back("RePlayUser"); }
  bool recording = false;

 private:
  CallLog& log_;
};

// A main window whose parts log their making; `checks` runs at each making, so a test can look
// at what creation has done by then.
class TestForm1 : public TForm1 {
 public:
  explicit TestForm1(CallLog& log) : log_(log) {}
  std::function<void(const std::string& step)> checks;
  WatchView* view = nullptr;

 protected:
  std::unique_ptr<TPhonView> NewPhonView() override {
    Made("view");
    auto made = std::make_unique<WatchView>(log_);
    view = made.get();
    return made;
  }
  std::unique_ptr<TExercise> NewExercise(const TExerciseMaker& Maker) override {
    Made(std::string(Maker.name));
    return TForm1::NewExercise(Maker);
  }
  void ShowIntro() override { Made("intro"); }

 private:
  void Made(const std::string& step) {
    log_.push_back(step);
    if (checks) checks(step);
  }
  CallLog& log_;
};

class MainWindowFixture : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    gui_ = std::make_shared<platform::HeadlessGui>();
    platform::SetGui(gui_);
    Prepare(PhonVar);
    WriteCourseFrame();
    Write("Text/Lesson 1/Words.xml", "<html><body>words</body></html>");
  }

  void TearDown() override {
    form_.reset();
    platform::SetGui(nullptr);
    CourseFixture::TearDown();
  }

  // The program-form path of a course file.
  std::string Course(const std::string& relative) const {
    std::string path = Program(Native(relative));
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  }

  // Loads the options (`body` inside the options element) and makes the main window.
  TestForm1& Make(const std::string& body) {
    WriteOptions(body);
    Load(PhonVar);
    form_ = std::make_unique<TestForm1>(log_);
    return *form_;
  }
  TestForm1& Create(const std::string& body) {
    TestForm1& form = Make(body);
    form.FormCreate();
    return form;
  }

  static std::string Location(const platform::Browser* browser) {
    return browser != nullptr ? platform::Utf16ToUtf8(browser->LocationUrl()) : "";
  }
  std::string FileUrl(const std::string& relative) const { return "file://" + Native(relative); }

  std::shared_ptr<platform::HeadlessGui> gui_;
  CallLog log_;
  std::unique_ptr<TestForm1> form_;
};
