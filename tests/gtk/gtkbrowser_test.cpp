// Browser panes on WebKitGTK: local pages, element calls, scripts, page commands held and
// handled, ordinary navigation and history.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "gtktest.h"
#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"
#include "platform/headless/headlessgui.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPage[] = R"(<html><head><meta charset="utf-8"><script>
var hashChanges = 0;
window.addEventListener('hashchange', function () { hashChanges++; });
function SetTimerText(n) { document.getElementById('timer').innerText = 'Left: ' + n; }
function Broken() { notDefinedAnywhere(); }
function Report() { document.getElementById('report').innerText = 'hash ' + hashChanges + ' history ' + history.length; }
</script></head><body>
<div id="text">Line one<br>Line two</div>
<p id="para">Para <b>bold</b></p>
<div id="timer"></div><div id="report"></div><div id="framecheck"></div>
<input id="answer" type="text" value="typed">
<input id="locked" type="text" value="fixed" readonly>
<img id="model" src="pict/model.gif" width="300" height="80">
<a id="cmd" href="#_sb=%D1%81%D0%BB%D0%BE%D0%B2%D0%BE%20x">command</a>
<a id="next" href="page2.htm">next</a>
<a id="blank" href="#_popup" target="_blank">popup command</a>
<iframe id="frame" src="frame.htm" width="200" height="50"></iframe>
</body></html>)";

constexpr char kFrame[] = R"(<html><body><a id="framecmd" href="#_fromframe">in frame</a>
<script>
try { parent.document.getElementById('framecheck').innerText = 'reached'; } catch (e) {}
</script></body></html>)";

constexpr char kPage2[] = R"(<html><body><div id="title">Page two</div></body></html>)";

// Sends a command in each way a course page may, one after the other, from the page's own script
// when it has loaded (WebKit holds a jump made by a script the program runs, but not one the page
// makes on its own), and records after each whether the address and history length are as they
// were.
constexpr char kWays[] = R"(<html><head><meta charset="utf-8"><script>
var ways = {
  link: function () { document.getElementById('link').click(); },
  href: function () { location.href = "#_cmd='href'"; },
  hash: function () { location.hash = "_cmd='hash'"; },
  assign: function () { location.assign("#_cmd='assign'"); },
  replace: function () { location.replace("#_cmd='replace'"); },
  navigate: function () { window.navigate("#_cmd='navigate'"); }
};
var names = Object.keys(ways), next = 0, hashChanges = 0, start = '';
window.addEventListener('hashchange', function () { hashChanges++; });
function Record(line) { document.getElementById('report').innerText += line + '\n'; }
function SendNext() {
  if (next >= names.length) { Record('sent'); return; }
  var name = names[next++];
  ways[name]();
  Record(name + ' ' + (location.href === start) + ' ' + history.length);
  setTimeout(SendNext, 0);
}
function Report() { Record('at the end ' + (location.href === start) + ' ' + history.length + ' ' + hashChanges); }
window.addEventListener('load', function () {
  start = location.href;
  Record('start ' + history.length);
  setTimeout(SendNext, 0);
});
</script></head><body>
<a id="link" href="#_cmd='link'">link</a> <a id="anchor" href="#_plain">an anchor, not a command</a>
<div id="report"></div>
</body></html>)";

struct BrowserFixture : ::testing::Test {
  std::unique_ptr<platform::Form> form;
  platform::Browser* browser = nullptr;
  std::vector<std::u16string> before;
  std::vector<std::u16string> complete;
  std::vector<std::pair<platform::BrowserCommand, bool>> states;
  fs::path folder;

  void SetUp() override {
    folder = gtktest::Scratch() / "course dir";
    gtktest::WriteFile(folder / "page.htm", kPage);
    gtktest::WriteFile(folder / "frame.htm", kFrame);
    gtktest::WriteFile(folder / "page2.htm", kPage2);
    gtktest::WriteFile(folder / "ways.htm", kWays);
    form = platform::Gui().CreateForm("Form1");
    form->SetBounds({0, 0, 640, 480});
    browser = &form->AddBrowser("WebBrowser1");
    browser->SetAlign(platform::Align::Client);
    browser->IsPageCommand = [](std::u16string_view url) { return url.find(u"#_") != std::u16string_view::npos; };
    browser->OnBeforeNavigate = [this](platform::NavigateEvent& event) { before.push_back(event.url); };
    browser->OnDocumentComplete = [this](const std::u16string& url) { complete.push_back(url); };
    browser->OnCommandStateChange = [this](platform::BrowserCommand command, bool enabled) {
      states.emplace_back(command, enabled);
    };
    form->Show();
  }
  void TearDown() override { form.reset(); }

  std::u16string PageUrl(const char* name) const {
    return platform::DecodeUrl(platform::FileUrlFromPath((folder / name).string()));
  }
  void Load(const char* name) {
    const size_t loads = complete.size();
    browser->Navigate(platform::Utf8ToUtf16((folder / name).string()));
    ASSERT_TRUE(gtktest::WaitFor([&] { return complete.size() > loads; })) << name;
  }
  std::unique_ptr<platform::Element> Find(const char16_t* id) {
    auto page = browser->Document();
    return page != nullptr ? page->ElementById(id) : nullptr;
  }
  void Script(const char16_t* code) { browser->Document()->RunScript(code, u"JavaScript"); }
};

TEST_F(BrowserFixture, ElementCallsReadAndChangeALocalPage) {
  Load("page.htm");
  EXPECT_EQ(complete.back(), PageUrl("page.htm"));
  EXPECT_NE(complete.back().find(u"/course dir/"), std::u16string::npos);
  auto text = Find(u"text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->TagName(), u"DIV");
  EXPECT_EQ(text->InnerText(), u"Line one\r\nLine two");
  EXPECT_EQ(text->OuterText(), u"Line one\r\nLine two");
  EXPECT_EQ(text->InnerHtml(), u"Line one<br>Line two");
  EXPECT_FALSE(text->Value());
  EXPECT_FALSE(text->Src());
  EXPECT_EQ(Find(u"para")->OuterText(), u"Para bold");
  EXPECT_EQ(Find(u"missing"), nullptr);

  auto answer = Find(u"answer");
  EXPECT_EQ(answer->Value(), u"typed");
  EXPECT_EQ(answer->ReadOnly(), false);
  EXPECT_EQ(Find(u"locked")->ReadOnly(), true);
  answer->SetValue(u"\u0441\u043b\u043e\u0432\u043e \"quoted\" \\ </script>");
  EXPECT_EQ(answer->Value(), u"\u0441\u043b\u043e\u0432\u043e \"quoted\" \\ </script>");

  auto model = Find(u"model");
  EXPECT_EQ(model->Src(), platform::Utf8ToUtf16(platform::FileUrlFromPath((folder / "pict/model.gif").string())));
  EXPECT_EQ(model->Width(), 300);
  EXPECT_EQ(model->Height(), 80);
  model->SetSrc(u"/tmp/orv_i11_02_03.GIF");
  EXPECT_EQ(model->Src(), u"file:///tmp/orv_i11_02_03.GIF");
  model->SetWidth(320);
  EXPECT_EQ(model->Width(), 320);

  text->SetInnerText(u"first\r\nsecond");
  EXPECT_EQ(text->InnerHtml(), u"first<br>second");
  text->SetInnerHtml(u"<b id=\"bold\">B</b>");
  EXPECT_EQ(Find(u"bold")->TagName(), u"B");
  // A frame's script reached the page that holds it: file access between local frames works.
  EXPECT_EQ(Find(u"framecheck")->InnerText(), u"reached");
}

TEST_F(BrowserFixture, PictureLookupsAnswerAsElementCallsDo) {
  Load("page.htm");
  auto page = browser->Document();
  // Asked together, taken in any order; each answer is the page as it was when asked.
  auto model = page->AskPicture(u"model");
  auto text = page->AskPicture(u"text");
  auto missing = page->AskPicture(u"missing");
  Script(u"document.getElementById('model').width = 320;");
  const platform::FoundPicture found_missing = missing->Take();
  const platform::FoundPicture found_model = model->Take();
  const platform::FoundPicture found_text = text->Take();
  EXPECT_EQ(found_missing.element, nullptr);
  ASSERT_NE(found_model.element, nullptr);
  EXPECT_EQ(found_model.width, 300);
  EXPECT_EQ(found_model.height, 80);
  EXPECT_EQ(found_model.element->Width(), 320);
  // An element that is no picture is found, without a size.
  ASSERT_NE(found_text.element, nullptr);
  EXPECT_EQ(found_text.element->TagName(), u"DIV");
  EXPECT_EQ(found_text.width, 0);
  EXPECT_EQ(found_text.height, 0);
  // A lookup dropped untaken is not waited for, and the page answers the next one.
  page->AskPicture(u"model").reset();
  EXPECT_EQ(page->PictureById(u"model").width, 320);
  // Once the pane shows another document the old page finds nothing.
  Load("page2.htm");
  EXPECT_EQ(page->PictureById(u"model").element, nullptr);
}

TEST_F(BrowserFixture, ScriptsRunInThePageAndTheirErrorsAreDropped) {
  Load("page.htm");
  Script(u"SetTimerText(5)");
  EXPECT_EQ(Find(u"timer")->InnerText(), u"Left: 5");
  Script(u"Broken()");
  Script(u"this is not ( a script");
  browser->Document()->RunScript(u"MsgBox 1", u"VBScript");
  Script(u"SetTimerText(6)");
  EXPECT_EQ(Find(u"timer")->InnerText(), u"Left: 6");
}

TEST_F(BrowserFixture, CommandLinksAreHeldAndHandledFromTheMessageLoop) {
  Load("page.htm");
  // The page and its frame met the handler before the load completed.
  EXPECT_EQ(before, (std::vector<std::u16string>{PageUrl("page.htm"), PageUrl("frame.htm")}));
  before.clear();
  const auto page = browser->Document();
  std::u16string read_in_handler;
  browser->OnBeforeNavigate = [&](platform::NavigateEvent& event) {
    before.push_back(event.url);
    // Safe here: the page has had its decision.
    auto answer = browser->Document()->ElementById(u"answer");
    read_in_handler = answer ? answer->Value().value_or(u"?") : u"missing";
    event.cancel = true;
  };
  Script(u"document.getElementById('cmd').click()");
  ASSERT_TRUE(gtktest::WaitFor([&] { return !before.empty(); }));
  EXPECT_EQ(before.back(), PageUrl("page.htm") + u"#_sb=\u0441\u043b\u043e\u0432\u043e x");
  EXPECT_EQ(read_in_handler, u"typed");

  // window.navigate from old pages, and a command from inside a frame.
  Script(u"window.navigate('#_nav')");
  ASSERT_TRUE(gtktest::WaitFor([&] { return before.size() >= 2; }));
  EXPECT_EQ(before.back(), PageUrl("page.htm") + u"#_nav");
  Script(u"document.getElementById('frame').contentDocument.getElementById('framecmd').click()");
  ASSERT_TRUE(gtktest::WaitFor([&] { return before.size() >= 3; }));
  EXPECT_EQ(before.back(), PageUrl("frame.htm") + u"#_fromframe");
  // A command for a new window, and one from location.hash.
  Script(u"document.getElementById('blank').click()");
  ASSERT_TRUE(gtktest::WaitFor([&] { return before.size() >= 4; }));
  EXPECT_EQ(before.back(), PageUrl("page.htm") + u"#_popup");
  Script(u"location.hash = '#_auto'");
  ASSERT_TRUE(gtktest::WaitFor([&] { return before.size() >= 5; }));

  // The page is exactly as it was: same document, address, history, no hash change.
  gtktest::Pump(200);
  EXPECT_EQ(browser->Document(), page);
  EXPECT_TRUE(page->Current());
  EXPECT_EQ(browser->LocationUrl(), PageUrl("page.htm"));
  EXPECT_FALSE(browser->CanGoBack());
  Script(u"Report()");
  EXPECT_EQ(Find(u"report")->InnerText(), u"hash 0 history 1");
  EXPECT_EQ(complete.size(), 1u);
}

TEST_F(BrowserFixture, JumpsWithinThePageLeaveAddressAndHistoryAsTheyWere) {
  Load("page2.htm");
  std::vector<std::string> names;
  browser->IsPageCommand = [](std::u16string_view url) { return url.find(u"#_cmd=") != std::u16string_view::npos; };
  browser->OnBeforeNavigate = [&](platform::NavigateEvent& event) {
    before.push_back(event.url);
    const size_t quote = event.url.find(u'\'');
    if (quote != std::u16string::npos) names.push_back(platform::Utf16ToUtf8(event.url.substr(quote)));
  };
  Load("ways.htm");
  ASSERT_TRUE(gtktest::WaitFor([&] { return names.size() >= 6; }));
  ASSERT_TRUE(gtktest::WaitFor([&] { return Find(u"report")->InnerText().find(u"sent") != std::u16string::npos; }));
  gtktest::Pump(100);
  Script(u"Report()");
  // Each command reached the program once, and the page kept its address and its two history
  // entries and saw no jump.
  EXPECT_EQ(names, (std::vector<std::string>{"'link'", "'href'", "'hash'", "'assign'", "'replace'", "'navigate'"}));
  EXPECT_EQ(before.back(), PageUrl("ways.htm") + u"#_cmd='navigate'");
  EXPECT_EQ(Find(u"report")->InnerText(),
            u"start 2\r\nlink true 2\r\nhref true 2\r\nhash true 2\r\nassign true 2\r\nreplace true 2\r\n"
            u"navigate true 2\r\nsent\r\nat the end true 2 0");
  EXPECT_EQ(browser->LocationUrl(), PageUrl("ways.htm"));

  // A jump that is not a command goes ahead as the page made it.
  Script(u"setTimeout(function () { document.getElementById('anchor').click(); }, 0)");
  ASSERT_TRUE(gtktest::WaitFor([&] { return browser->LocationUrl() == PageUrl("ways.htm") + u"#_plain"; }));

  // Back reaches the page before with no command entry between, and carries no command out again.
  // (WebKit steps over the entry of a jump that a script made without the user's doing.)
  const size_t commands = names.size();
  while (browser->LocationUrl() != PageUrl("page2.htm")) {
    const std::u16string from = browser->LocationUrl();
    browser->GoBack();
    ASSERT_TRUE(gtktest::WaitFor([&] { return browser->LocationUrl() != from; }));
    EXPECT_EQ(browser->LocationUrl().find(u"#_cmd"), std::u16string::npos);
  }
  EXPECT_EQ(names.size(), commands);
}

TEST_F(BrowserFixture, OrdinaryLinksNavigateAndHistoryFollows) {
  Load("page.htm");
  const auto first_page = browser->Document();
  auto text = Find(u"text");
  Script(u"document.getElementById('next').click()");
  ASSERT_TRUE(gtktest::WaitFor([&] { return complete.size() >= 2; }));
  EXPECT_EQ(before.back(), PageUrl("page2.htm"));
  EXPECT_EQ(complete.back(), PageUrl("page2.htm"));
  EXPECT_EQ(Find(u"title")->InnerText(), u"Page two");
  // The first page's objects went quiet.
  EXPECT_FALSE(first_page->Current());
  EXPECT_EQ(first_page->ElementById(u"text"), nullptr);
  EXPECT_EQ(text->InnerText(), u"");
  ASSERT_TRUE(gtktest::WaitFor([&] { return browser->CanGoBack(); }));
  EXPECT_FALSE(states.empty());
  EXPECT_EQ(states.back(), std::make_pair(platform::BrowserCommand::NavigateBack, true));

  browser->GoBack();
  ASSERT_TRUE(gtktest::WaitFor([&] { return complete.size() >= 3; }));
  EXPECT_EQ(complete.back(), PageUrl("page.htm"));
  EXPECT_TRUE(gtktest::WaitFor([&] { return browser->CanGoForward(); }));
}

TEST_F(BrowserFixture, OrdinaryNavigationWaitsForTheHandler) {
  Load("page.htm");
  before.clear();
  browser->OnBeforeNavigate = [&](platform::NavigateEvent& event) {
    before.push_back(event.url);
    event.cancel = true;
  };
  Script(u"document.getElementById('next').click()");
  ASSERT_TRUE(gtktest::WaitFor([&] { return !before.empty(); }));
  gtktest::Pump(300);
  EXPECT_EQ(before.back(), PageUrl("page2.htm"));
  EXPECT_EQ(browser->LocationUrl(), PageUrl("page.htm"));
  EXPECT_NE(Find(u"text"), nullptr);
  EXPECT_EQ(complete.size(), 1u);
  // While another document waits for the handler, the page answers reads.
  std::u16string read_in_handler;
  browser->OnBeforeNavigate = [&](platform::NavigateEvent& event) {
    before.push_back(event.url);
    read_in_handler = browser->Document()->ElementById(u"answer")->Value().value_or(u"");
  };
  Script(u"document.getElementById('next').click()");
  ASSERT_TRUE(gtktest::WaitFor([&] { return complete.size() == 2; }));
  EXPECT_EQ(read_in_handler, u"typed");
  EXPECT_EQ(browser->LocationUrl(), PageUrl("page2.htm"));
}

// The headless DOM stands in for WebKit in the program's tests: both must read a page's text
// the same way.
TEST_F(BrowserFixture, HeadlessTextMatchesWebKit) {
  const char* bodies[] = {
      "one<br>two",
      "  one \n  two  ",
      "a <br> b<br><br>c",
      "<div>one</div><div>two</div>three",
      "<p>one</p><p>two</p>",
      "<h1>Title</h1><ul><li>a</li><li>b</li></ul>",
      "x<script>var a = 1;</script>y",
      "<b>bold</b> <i>it</i>",
      "<pre>a  b\n c</pre>",
      "<table><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>",
      "shown<span hidden>no</span><span style=\"display: none\">no</span>",
      "\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE &amp; more",
  };
  std::string html = "<html><head><meta charset=\"utf-8\"></head><body>";
  for (size_t i = 0; i < std::size(bodies); ++i) {
    html += "<div id=\"x" + std::to_string(i) + "\">" + bodies[i] + "</div>\n";
  }
  html += "</body></html>";
  gtktest::WriteFile(folder / "texts.htm", html);
  Load("texts.htm");

  platform::HeadlessGui headless;
  auto headless_form = headless.CreateForm("Form");
  auto& headless_browser = static_cast<platform::HeadlessBrowser&>(headless_form->AddBrowser("Pane"));
  headless_browser.LoadHtml(html, u"/texts.htm");
  for (size_t i = 0; i < std::size(bodies); ++i) {
    const std::u16string id = u"x" + platform::Utf8ToUtf16(std::to_string(i));
    EXPECT_EQ(headless_browser.Document()->ElementById(id)->InnerText(), Find(id.c_str())->InnerText()) << bodies[i];
  }

  // A page that names no encoding is read in the Cyrillic code page by both.
  const std::string plain = "<html><body><div id=\"y\">\xF1\xEB\xEE\xE2\xEE</div></body></html>";
  gtktest::WriteFile(folder / "plain.htm", plain);
  Load("plain.htm");
  headless_browser.LoadHtml(plain, u"/plain.htm");
  EXPECT_EQ(Find(u"y")->InnerText(), u"\u0441\u043b\u043e\u0432\u043e");
  EXPECT_EQ(headless_browser.Document()->ElementById(u"y")->InnerText(), u"\u0441\u043b\u043e\u0432\u043e");
}

// The memory and process figures: three panes in one web process.
std::vector<int> ChildProcesses(const std::string& name) {
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && line.substr(open + 1, close - open - 1).rfind(name.substr(0, 15), 0) == 0) {
      found.push_back(std::stoi(pid));
    }
  }
  return found;
}

long PssKilobytes(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value;
      return value;
    }
  }
  return 0;
}

// The first GL driver (Mesa's, or the LLVM it compiles shaders with) mapped into this process;
// empty when there is none.
std::string GlDriverMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    for (const char* driver : {"/dri/", "libLLVM", "libgallium", "libGLX_", "libEGL_"}) {
      if (line.find(driver) != std::string::npos) return line.substr(line.find('/'));
    }
  }
  return "";
}

// The panes draw without the graphics processor, so the program's own process loads no GL
// driver (the web process does).
TEST(BrowserPanes, ThreePanesShareOneWebProcessAndTheProgramLoadsNoGlDriver) {
  const fs::path folder = gtktest::Scratch() / "panes";
  gtktest::WriteFile(folder / "p.htm", "<html><body><div id=\"x\">pane</div></body></html>");
  auto form = platform::Gui().CreateForm("Form1");
  form->SetBounds({0, 0, 800, 600});
  int loaded = 0;
  const char* names[] = {"WebBrowser1", "WebBrowser2", "WebBrowser3"};
  const platform::Align aligns[] = {platform::Align::Client, platform::Align::Left, platform::Align::Top};
  std::vector<platform::Browser*> panes;
  for (int i = 2; i >= 0; --i) {
    auto& pane = form->AddBrowser(names[i]);
    pane.SetWidth(280);
    pane.SetHeight(89);
    pane.SetAlign(aligns[i]);
    pane.OnDocumentComplete = [&](const std::u16string&) { ++loaded; };
    panes.push_back(&pane);
  }
  form->Show();
  for (auto* pane : panes) pane->Navigate(platform::Utf8ToUtf16((folder / "p.htm").string()));
  ASSERT_TRUE(gtktest::WaitFor([&] { return loaded == 3; }));
  for (auto* pane : panes) EXPECT_EQ(pane->Document()->ElementById(u"x")->InnerText(), u"pane");
  const auto web_processes = ChildProcesses("WebKitWebProcess");
  EXPECT_EQ(web_processes.size(), 1u);
  EXPECT_EQ(GlDriverMapped(), "");
  long total = PssKilobytes(getpid());
  for (const char* helper : {"WebKitWebProcess", "WebKitNetworkProcess"}) {
    for (int pid : ChildProcesses(helper)) total += PssKilobytes(pid);
  }
  std::cout << "[ figures  ] three panes: " << web_processes.size() << " web process(es), PSS of the process tree "
            << total / 1024 << " MB\n";
}

}  // namespace
