/*
 * Tests the headless browser pane against lesson pages written to a scratch folder. The fixture
 * puts a browser on a form and records every before-navigate URL, document-complete URL and
 * back/forward state change, so tests can compare them with exact lists. Links are followed
 * through ClickLink, whose true result means the page did not move, either because the URL was a
 * page command held for the handler or because the handler cancelled it. Page objects and element
 * handles returned by Document and ElementById stop answering once another page loads. Script
 * calls are not run but recorded, and are passed to OnScript.
 */
#include "platform/headless/headlessbrowser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/textcodec.h"
#include "platform/headless/headlessgui.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The link with the Cyrillic command word is written raw here; the tests click it in
// percent-encoded form.
constexpr char kLesson[] = R"(<html><head><meta charset="utf-8"></head><body>
<div id="text">Line one<br>Line two</div>
<input id="answer" type="text" value="typed">
<input id="locked" type="text" value="fixed" readonly>
<img id="model" src="pict/model.gif" width="300" height="80">
<input id="anim" type="image" src="anim.gif">
<textarea id="notes">note</textarea>
<a id="play" href="#_sb=слово">play</a>
<a id="next" href="lesson2.htm">next</a>
</body></html>)";

constexpr char kLesson2[] = R"(<html><body><div id="title">Lesson 2</div></body></html>)";

struct BrowserFixture : ::testing::Test {
  testutil::ScratchFolder scratch;
  fs::path folder = scratch.Path();
  platform::HeadlessGui gui;
  std::unique_ptr<platform::Form> form = gui.CreateForm("Form1");
  // The headless-only calls such as ClickLink, Scripts and LoadCount are reached through this cast
  // of the pane that AddBrowser returns.
  platform::HeadlessBrowser& browser = static_cast<platform::HeadlessBrowser&>(form->AddBrowser("WebBrowser1"));
  std::vector<std::u16string> before;
  std::vector<std::u16string> complete;
  std::vector<std::pair<platform::BrowserCommand, bool>> states;

  void SetUp() override {
    fs::create_directories(folder / "Unit 1");
    std::ofstream(folder / "Unit 1" / "lesson.htm") << kLesson;
    std::ofstream(folder / "Unit 1" / "lesson2.htm") << kLesson2;
    // The program's page-command test: commands begin with "#_".
    browser.IsPageCommand = [](std::u16string_view url) { return url.find(u"#_") != std::u16string_view::npos; };
    browser.OnBeforeNavigate = [this](platform::NavigateEvent& event) { before.push_back(event.url); };
    browser.OnDocumentComplete = [this](const std::u16string& url) { complete.push_back(url); };
    browser.OnCommandStateChange = [this](platform::BrowserCommand command, bool enabled) {
      states.emplace_back(command, enabled);
    };
  }

  // A plain file path, the form that Navigate is given.
  std::u16string Lesson() const { return platform::Utf8ToUtf16((folder / "Unit 1" / "lesson.htm").string()); }
  std::u16string LessonUrl() const {
    // The URL is decoded, so it matches what the handlers receive, with the space in "Unit 1" kept
    // as is.
    return platform::DecodeUrl(platform::FileUrlFromPath((folder / "Unit 1" / "lesson.htm").string()));
  }
  // Each call looks the element up again in the current document and returns a new handle.
  std::unique_ptr<platform::Element> Find(const char16_t* id) { return browser.Document()->ElementById(id); }
};

TEST_F(BrowserFixture, NavigatingToAPathLoadsThePage) {
  // Before any navigation there is no document and the location is empty.
  EXPECT_EQ(browser.Document(), nullptr);
  EXPECT_EQ(browser.LocationUrl(), u"");
  browser.Navigate(Lesson());
  ASSERT_NE(browser.Document(), nullptr);
  EXPECT_EQ(before, (std::vector<std::u16string>{LessonUrl()}));
  EXPECT_EQ(complete, (std::vector<std::u16string>{LessonUrl()}));
  EXPECT_EQ(browser.LocationUrl(), LessonUrl());
  EXPECT_NE(LessonUrl().find(u"/Unit 1/"), std::u16string::npos);  // decoded for the handlers
  EXPECT_EQ(Find(u"text")->TagName(), u"DIV");
  EXPECT_EQ(Find(u"nothing"), nullptr);
}

TEST_F(BrowserFixture, ElementCallsReadAndChangeThePage) {
  browser.Navigate(Lesson());
  auto text = Find(u"text");
  // A <br> reads back as CRLF in both InnerText and OuterText.
  EXPECT_EQ(text->InnerText(), u"Line one\r\nLine two");
  EXPECT_EQ(text->OuterText(), u"Line one\r\nLine two");
  EXPECT_EQ(text->InnerHtml(), u"Line one<br>Line two");
  // A div has no value, source or width, so these reads come back as empty optionals rather than
  // empty strings or 0.
  EXPECT_FALSE(text->Value());
  EXPECT_FALSE(text->Src());
  EXPECT_FALSE(text->Width());
  // SetValue on a div is expected to change nothing, while SetInnerText replaces its content; the
  // element is looked up again to show that the change is in the document.
  text->SetValue(u"ignored");
  text->SetInnerText(u"5");
  EXPECT_EQ(Find(u"text")->InnerHtml(), u"5");

  auto answer = Find(u"answer");
  EXPECT_EQ(answer->Value(), u"typed");
  EXPECT_EQ(answer->ReadOnly(), false);
  answer->SetValue(answer->Value().value() + u" more");
  EXPECT_EQ(answer->Value(), u"typed more");
  answer->SetReadOnly(true);
  EXPECT_EQ(answer->ReadOnly(), true);
  EXPECT_EQ(Find(u"locked")->ReadOnly(), true);
  auto notes = Find(u"notes");
  EXPECT_EQ(notes->Value(), u"note");
  notes->SetValue(u"new");
  EXPECT_EQ(notes->Value(), u"new");

  auto model = Find(u"model");
  // Sources read as absolute, encoded URLs.
  EXPECT_EQ(model->Src()->rfind(u"file:///", 0), 0u);
  EXPECT_NE(model->Src()->find(u"/Unit%201/pict/model.gif"), std::u16string::npos);
  EXPECT_EQ(model->Width(), 300);
  EXPECT_EQ(model->Height(), 80);
  // An absolute path written as a source reads back as a file URL.
  model->SetSrc(u"/tmp/orv_i11_02_03.GIF");
  EXPECT_EQ(model->Src(), u"file:///tmp/orv_i11_02_03.GIF");
  model->SetWidth(320);
  EXPECT_EQ(model->Width(), 320);

  // The animation restart: read the source and write it back.
  auto anim = Find(u"anim");
  const auto src = anim->Src();
  ASSERT_TRUE(src);
  // Writing back the same source leaves it unchanged. An image input with no width attribute reads
  // as 0, not as an empty optional.
  anim->SetSrc(*src);
  EXPECT_EQ(anim->Src(), src);
  EXPECT_EQ(anim->Width(), 0);
}

TEST_F(BrowserFixture, CommandLinksAreHeldAndTheHandlerRunsWithTheDecodedUrl) {
  browser.Navigate(Lesson());
  const std::string html = browser.Html();
  const auto page = browser.Document();
  before.clear();
  // The handler gets the decoded command appended to the page URL. The true result means the page
  // was held: location, HTML, document, history and load count all stay as they were.
  EXPECT_TRUE(browser.ClickLink(u"#_sb=%D1%81%D0%BB%D0%BE%D0%B2%D0%BE"));
  EXPECT_EQ(before, (std::vector<std::u16string>{LessonUrl() + u"#_sb=\u0441\u043b\u043e\u0432\u043e"}));
  // The page stays exactly as it was.
  EXPECT_EQ(browser.LocationUrl(), LessonUrl());
  EXPECT_EQ(browser.Html(), html);
  EXPECT_EQ(browser.Document(), page);
  EXPECT_TRUE(page->Current());
  EXPECT_FALSE(browser.CanGoBack());
  EXPECT_EQ(browser.LoadCount(), 1);

  // A handler that does not take a command URL does not make it go ahead either.
  browser.IsPageCommand = [](std::u16string_view url) { return url.find(u"#_") != std::u16string_view::npos; };
  EXPECT_TRUE(browser.ClickLink(u"#_unknown"));
  EXPECT_EQ(browser.LocationUrl(), LessonUrl());
}

TEST_F(BrowserFixture, OrdinaryLinksNavigateUnlessCancelled) {
  browser.Navigate(Lesson());
  bool cancel = true;
  // The handler cancels while cancel is true, and records each URL it is offered.
  browser.OnBeforeNavigate = [&](platform::NavigateEvent& event) {
    before.push_back(event.url);
    event.cancel = cancel;
  };
  // A cancelled link returns true and leaves the location where it was.
  EXPECT_TRUE(browser.ClickLink(u"lesson2.htm"));
  EXPECT_EQ(browser.LocationUrl(), LessonUrl());
  // A jump within the page cannot be cancelled: it went ahead before the handler ran.
  EXPECT_FALSE(browser.ClickLink(u"#part2"));
  EXPECT_EQ(browser.LocationUrl(), LessonUrl() + u"#part2");
  cancel = false;
  const auto old_page = browser.Document();
  // With cancel cleared, the link loads lesson2.htm and returns false.
  EXPECT_FALSE(browser.ClickLink(u"lesson2.htm"));
  EXPECT_NE(browser.LocationUrl().find(u"/lesson2.htm"), std::u16string::npos);
  EXPECT_EQ(Find(u"title")->InnerText(), u"Lesson 2");
  // The old page's objects are detached: reads answer empty, writes do nothing, no scripts run.
  EXPECT_FALSE(old_page->Current());
  EXPECT_EQ(old_page->ElementById(u"text"), nullptr);
  old_page->RunScript(u"AutoClick()", u"JavaScript");
  // The script run on the detached page was not recorded.
  EXPECT_TRUE(browser.Scripts().empty());
}

TEST_F(BrowserFixture, ElementHandlesGoEmptyWhenThePageChanges) {
  browser.Navigate(Lesson());
  auto text = Find(u"text");
  browser.ClickLink(u"lesson2.htm");
  // The handle found on the first page now reads empty strings, ignores writes and has no value,
  // while a new lookup finds the new page.
  EXPECT_EQ(text->InnerText(), u"");
  EXPECT_EQ(text->TagName(), u"");
  text->SetInnerText(u"lost");
  EXPECT_FALSE(text->Value());
  EXPECT_EQ(Find(u"title")->InnerText(), u"Lesson 2");
}

TEST_F(BrowserFixture, HistoryMovesAndReportsItsState) {
  browser.Navigate(Lesson());
  browser.ClickLink(u"lesson2.htm");
  EXPECT_TRUE(browser.CanGoBack());
  EXPECT_FALSE(browser.CanGoForward());
  browser.GoBack();
  EXPECT_EQ(browser.LocationUrl(), LessonUrl());
  EXPECT_TRUE(browser.CanGoForward());
  browser.GoForward();
  EXPECT_NE(browser.LocationUrl().find(u"lesson2.htm"), std::u16string::npos);
  using platform::BrowserCommand;
  // Following the link enables Back. GoBack enables Forward and then disables Back, and GoForward
  // disables Forward and then enables Back, giving these five changes in this order.
  const std::vector<std::pair<BrowserCommand, bool>> expected = {
      {BrowserCommand::NavigateBack, true},  {BrowserCommand::NavigateForward, true},
      {BrowserCommand::NavigateBack, false}, {BrowserCommand::NavigateForward, false},
      {BrowserCommand::NavigateBack, true},
  };
  EXPECT_EQ(states, expected);
  // The first load, the link and both history steps each complete a document, so there are four.
  EXPECT_EQ(complete.size(), 4u);
  // Each history step was offered to the handler like any navigation.
  EXPECT_EQ(before.size(), 4u);
}

TEST_F(BrowserFixture, JumpsWithinThePageKeepTheDocument) {
  browser.Navigate(Lesson());
  auto text = Find(u"text");
  text->SetInnerText(u"changed");
  // The fragment jump keeps the same document with its edited text, loads nothing and fires no new
  // completion, but it still adds a history entry.
  EXPECT_FALSE(browser.ClickLink(u"#part2"));
  EXPECT_EQ(browser.LocationUrl(), LessonUrl() + u"#part2");
  EXPECT_EQ(text->InnerText(), u"changed");
  EXPECT_EQ(browser.LoadCount(), 1);
  EXPECT_EQ(complete.size(), 1u);
  EXPECT_TRUE(browser.CanGoBack());
}

TEST_F(BrowserFixture, MissingPagesShowAnEmptyDocument) {
  // A path with no file behind it still yields a document, which has no elements, and still fires
  // one completion.
  browser.Navigate(platform::Utf8ToUtf16((folder / "missing.htm").string()));
  ASSERT_NE(browser.Document(), nullptr);
  EXPECT_EQ(browser.Document()->ElementById(u"text"), nullptr);
  EXPECT_EQ(complete.size(), 1u);
}

TEST_F(BrowserFixture, ScriptCallsAreRecordedInOrderAndTheirErrorsDropped) {
  browser.Navigate(Lesson());
  // OnScript may change the page, as SetTimerText does here; when it throws for Broken(), the
  // error is dropped and the calls after it are still recorded.
  browser.OnScript = [this](const platform::ScriptCall& call) {
    if (call.code == u"SetTimerText(30)") Find(u"text")->SetInnerText(u"30");
    if (call.code == u"Broken()") throw std::runtime_error("ReferenceError: Broken is not defined");
  };
  auto page = browser.Document();
  page->RunScript(u"SetTimerText(30)", u"JavaScript");
  page->RunScript(u"Broken()", u"JavaScript");
  page->RunScript(u"MsgBox 1", u"VBScript");
  page->RunScript(u"LockPage()", u"JavaScript");
  // Each call is recorded with the page URL, the code and the language, in the order it was run,
  // VBScript included.
  const std::vector<platform::ScriptCall> expected = {
      {LessonUrl(), u"SetTimerText(30)", u"JavaScript"},
      {LessonUrl(), u"Broken()", u"JavaScript"},
      {LessonUrl(), u"MsgBox 1", u"VBScript"},
      {LessonUrl(), u"LockPage()", u"JavaScript"},
  };
  EXPECT_EQ(browser.Scripts(), expected);
  EXPECT_EQ(Find(u"text")->InnerText(), u"30");
  // ClearScripts empties the record.
  browser.ClearScripts();
  EXPECT_TRUE(browser.Scripts().empty());
}

TEST_F(BrowserFixture, HandlersMayReadThePageAndTheirErrorsAreReported) {
  browser.Navigate(Lesson());
  std::u16string seen;
  std::vector<std::string> errors;
  gui.SetExceptionHandler([&](const std::exception& error) { errors.push_back(error.what()); });
  browser.OnBeforeNavigate = [&](platform::NavigateEvent& event) {
    // The handler runs while the current page can still be read, so it sees the value of the
    // answer field.
    seen = browser.Document()->ElementById(u"answer")->Value().value_or(u"");
    if (event.url.find(u"#_fail") != std::u16string::npos) throw std::runtime_error("handler failed");
  };
  EXPECT_TRUE(browser.ClickLink(u"#_check"));
  EXPECT_EQ(seen, u"typed");
  // An exception thrown by the handler goes to the gui exception handler, and ClickLink still
  // reports the command as held.
  EXPECT_TRUE(browser.ClickLink(u"#_fail"));
  EXPECT_EQ(errors, (std::vector<std::string>{"handler failed"}));
}

TEST_F(BrowserFixture, LoadHtmlShowsAPageWithoutAskingTheHandlers) {
  // LoadHtml turns the given path into a file URL and fires only the completion, never the
  // before-navigate handler.
  browser.LoadHtml("<div id=\"x\">direct</div>", u"/nowhere/page.htm");
  EXPECT_TRUE(before.empty());
  EXPECT_EQ(complete, (std::vector<std::u16string>{u"file:///nowhere/page.htm"}));
  EXPECT_EQ(Find(u"x")->InnerText(), u"direct");
}

TEST_F(BrowserFixture, APaneDestroyedInItsOwnHandlerIsLeftAlone) {
  browser.Navigate(Lesson());
  auto page = browser.Document();
  // Resetting the form inside the handler destroys the form, and with it the pane, while ClickLink
  // is still running.
  browser.OnBeforeNavigate = [&](platform::NavigateEvent&) { form.reset(); };
  auto& pane = browser;
  // The call must still return, and the page it held must come back detached.
  EXPECT_TRUE(pane.ClickLink(u"lesson2.htm"));
  EXPECT_FALSE(page->Current());
  EXPECT_EQ(page->ElementById(u"text"), nullptr);
}

}  // namespace
