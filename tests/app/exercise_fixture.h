#pragma once
// The main window on a small course with one exercise page in its main pane (Text/<page>.htm,
// with the ini and list files a test writes beside it), a watched popup window, and helpers that
// send page commands through the main pane's chain, read the page and advance Timer1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/windows/popup_window.h"
#include "main_window_fixture.h"
#include "platform/files/pathmap.h"
#include "platform/files/random.h"
#include "platform/headless/headlessbrowser.h"

// The popup window, watched: the statistics scripts it is asked to run.
class WatchedPopup : public TFormBlank {
 public:
  void CallScript(std::u16string_view Template, std::u16string_view Arg) override {
    calls.push_back(platform::Utf16ToUtf8(Template) + " " + platform::Utf16ToUtf8(Arg));
  }
  std::vector<std::string> calls;
};

class ExerciseFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    popup_ = std::make_unique<WatchedPopup>();
    FormBlank = popup_.get();
  }
  void TearDown() override {
    FormBlank = nullptr;
    popup_.reset();
    PhonVar.BaseFileUtf8 = false;
    platform::SetRandom(std::make_shared<platform::SeededRandom>(1));
    MainWindowFixture::TearDown();
  }

  // The main window, with `html` shown as Text/<page>.htm; `startup` and `rest` go into the
  // options. Files the test wrote before stay.
  TestForm1& Open(const std::string& page, const std::string& html, const std::string& startup = "",
                  const std::string& rest = "") {
    page_ = page;
    Write("Text/" + page + ".htm", html);
    TestForm1& form = Create(R"(<dir name="StartUp"><var name="BaseFile" value=""/><var name="BaseName" value="base"/>)"
                             R"(<var name="UseLogIn" value="True"/>)" +
                             startup + "</dir>" + rest);
    PhonVar.UserName = "Olga";
    // The login made the user's folder, where the statistics file goes.
    std::filesystem::create_directories(platform::ToNativePath(PhonVar.TempPath("", false)));
    form.FormShow();
    Pane().LoadHtml(html, platform::Utf8ToUtf16(PageUrl()));
    dialogs_->shown.clear();
    log_.clear();
    return form;
  }
  std::string PageUrl() const { return FileUrl("Text/" + page_ + ".htm"); }
  platform::HeadlessBrowser& Pane() const { return dynamic_cast<platform::HeadlessBrowser&>(*form_->WebBrowser1); }

  // A page command through the main pane's chain, as the pane hands it over (UTF-8); true when
  // the chain took it.
  bool Run(const std::string& command) {
    platform::NavigateEvent event{platform::Utf8ToUtf16(PageUrl() + command)};
    form_->WebBrowser1BeforeNavigate2(event);
    return event.cancel;
  }
  std::unique_ptr<platform::Element> Element(const std::string& id) const {
    return Pane().Document()->ElementById(platform::Utf8ToUtf16(id));
  }
  std::string Value(const std::string& id) const { return platform::Utf16ToUtf8(Element(id)->Value().value_or(u"?")); }
  std::string Text(const std::string& id) const { return platform::Utf16ToUtf8(Element(id)->InnerText()); }
  // The file name a picture shows.
  std::string Picture(const std::string& id) const {
    const std::string src = platform::Utf16ToUtf8(Element(id)->Src().value_or(u""));
    return src.substr(src.find_last_of('/') + 1);
  }
  // Advances the main window's timer by whole ticks; the calls the view got meanwhile.
  CallLog Ticks(int count) {
    log_.clear();
    for (int i = 0; i < count; ++i) gui_->AdvanceTime(100);
    CallLog calls = log_;
    log_.clear();
    return calls;
  }
  // The scripts run in the page since the last call.
  std::vector<std::string> PageScripts() const {
    std::vector<std::string> codes;
    for (const auto& call : Pane().Scripts()) codes.push_back(platform::Utf16ToUtf8(call.code));
    Pane().ClearScripts();
    return codes;
  }
  // The statistics file, wherever the options put it in the test's folder; empty when none.
  std::string StatFile() const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base_)) {
      if (entry.path().filename() != "stat.ini") continue;
      std::ifstream file(entry.path(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return {};
  }

  std::unique_ptr<WatchedPopup> popup_;
  std::string page_;
};
