#pragma once
// ExerciseFixture, WatchedPopup, NestedLoopBoxes: the main window on a small course with one
// exercise page in its main pane (Text/<page>.htm, with the ini and list files a test writes
// beside it), a watched popup window, the console, and helpers that send page commands through the
// main pane's chain, read the page and advance Timer1.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/windows/console_window.h"
#include "app/windows/popup_window.h"
#include "main_window_fixture.h"
#include "platform/files/pathmap.h"
#include "platform/files/random.h"
#include "platform/gui/messagebox.h"
#include "platform/headless/headlessbrowser.h"

// The popup window, watched: the statistics scripts it is asked to run.
class WatchedPopup : public TFormBlank {
 public:
  void CallScript(std::u16string_view Template, std::u16string_view Arg) override {
    calls.push_back(platform::Utf16ToUtf8(Template) + " " + platform::Utf16ToUtf8(Arg));
  }
  std::vector<std::string> calls;
};

// Message boxes as the desktop shows them: a box runs a nested main loop, so the page goes on
// sending commands while it is open. Each box runs the next of `while_open` (what the page does
// meanwhile), then is answered with its first button.
class NestedLoopBoxes final : public platform::MessageBoxes {
 public:
  int Show(const std::string& text, const std::string&, platform::MessageButtons, platform::MessageIcon) override {
    shown.push_back(text);
    if (!while_open.empty()) {
      const std::function<void()> step = std::move(while_open.front());
      while_open.pop_front();
      step();
    }
    return platform::mrOk;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }

  std::vector<std::string> shown;
  std::deque<std::function<void()>> while_open;
};

class ExerciseFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    popup_ = std::make_unique<WatchedPopup>();
    FormBlank = popup_.get();
    console_ = std::make_unique<TFormConsole>();
    FormConsole = console_.get();
  }
  void TearDown() override {
    FormConsole = nullptr;
    console_.reset();
    FormBlank = nullptr;
    popup_.reset();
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
  bool Run(const std::string& command) { return Navigate(PageUrl() + command); }
  // A navigation of the main pane to the URL (UTF-8); true when the chain took it.
  bool Navigate(const std::string& url) {
    platform::NavigateEvent event{platform::Utf8ToUtf16(url)};
    form_->WebBrowser1BeforeNavigate2(event);
    return event.cancel;
  }
  // From here on, message boxes run the page's commands of `while_open` while they are open.
  NestedLoopBoxes& BoxesWithNestedLoop() {
    auto boxes = std::make_shared<NestedLoopBoxes>();
    platform::SetDialogs(boxes);
    return *boxes;
  }
  // The console's lines since the window was made, each without its time; red ones only when
  // `errors`.
  std::vector<std::string> ConsoleLines(bool errors = false) const {
    std::vector<std::string> lines;
    for (const auto& line : console_->RichEdit1().Lines()) {
      if (!errors || line.color == kConsoleRed) lines.push_back(line.text.substr(line.text.find("> ") + 2));
    }
    return lines;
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
  std::unique_ptr<TFormConsole> console_;
  std::string page_;
};
