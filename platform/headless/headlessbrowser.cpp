// HeadlessBrowser, HeadlessPage, HeadlessElement: file pages, navigations run at once and
// scripts recorded in order.
#include "platform/headless/headlessbrowser.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"
#include "platform/headless/htmldom.h"

namespace platform {

// Pages and elements keep this through a shared_ptr, so it can outlive the pane. The destructor
// nulls `browser`, and each new document bumps `generation`. A page is current only while both
// still match, and a page that is not current neither reads nor changes its DOM nor records
// scripts.
struct HeadlessBrowser::Shared {
  HeadlessBrowser* browser = nullptr;  // null once the pane is gone
  int generation = 0;                  // counts the documents shown
  std::vector<ScriptCall> scripts;
};

namespace {

using headless::HtmlDocument;

std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// The bytes of the file a file URL names; nothing for other addresses or unreadable files.
std::optional<std::string> ReadUrl(const std::string& url) {
  constexpr std::string_view kScheme = "file://";
  // Any other scheme gives nothing, and Load then shows a blank document at that address.
  if (url.compare(0, kScheme.size(), kScheme) != 0) return std::nullopt;
  std::string location = WithoutFragment(url).substr(kScheme.size());
  location = location.substr(0, location.find('?'));
  // "localhost/" has ten characters, and erasing nine keeps its slash, so "localhost/c/x.htm"
  // becomes "/c/x.htm".
  if (location.rfind("localhost/", 0) == 0) location.erase(0, 9);
  if (location.empty() || location[0] != '/') return std::nullopt;
  // Percent escapes are decoded before the path is opened. Binary mode hands the bytes to the
  // parser unchanged, so the parser alone decides the encoding.
  std::ifstream file(Utf16ToUtf8(DecodeUrl(location)), std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Reads the number that starts an attribute value, in the manner of parseInt. Leading blanks are
// skipped and reading stops at the first non-digit, so "  120px" gives 120. A missing attribute,
// or a value with no leading digits, gives 0.
int LeadingInteger(const std::optional<std::u16string>& text) {
  if (!text) return 0;
  size_t i = 0;
  while (i < text->size() && (*text)[i] == u' ') ++i;
  int value = 0;
  for (; i < text->size() && (*text)[i] >= u'0' && (*text)[i] <= u'9'; ++i) {
    value = value * 10 + ((*text)[i] - u'0');
    // Reading stops once the value passes 1,000,000, so the int cannot overflow. The result is the
    // first prefix above that limit: "12345678" gives 1234567.
    if (value > 1000000) break;
  }
  return value;
}

// One shown document. Elements it hands out hold it through shared_from_this, so the page, and
// with it its document, lives as long as any of its elements.
class HeadlessPage final : public Page, public std::enable_shared_from_this<HeadlessPage> {
 public:
  HeadlessPage(std::shared_ptr<HeadlessBrowser::Shared> shared, std::shared_ptr<HtmlDocument> document, int generation)
      : shared_(std::move(shared)), document_(std::move(document)), generation_(generation) {}

  std::u16string Url() const override { return DecodeUrl(document_->Url()); }
  // A jump to a fragment keeps the generation, so the page stays current across it. Destroying the
  // pane or loading any new document makes it stale.
  bool Current() const override { return shared_->browser != nullptr && shared_->generation == generation_; }
  std::unique_ptr<Element> ElementById(std::u16string_view id) override;
  void RunScript(std::u16string_view code, std::u16string_view language) override;

  // A stale page finds nothing, so every element call on it reads empty or does nothing.
  _xmlNode* Find(const std::string& id) const { return Current() ? document_->ElementById(id) : nullptr; }
  const std::string& BaseUrl() const { return document_->Url(); }

 private:
  std::shared_ptr<HeadlessBrowser::Shared> shared_;
  std::shared_ptr<HtmlDocument> document_;
  int generation_;
};

// Holds the id rather than a node. Each call looks the node up again through Node(), so an element
// whose node was removed, replaced by SetInnerHtml or left on a stale page just reads empty.
class HeadlessElement final : public Element {
 public:
  HeadlessElement(std::shared_ptr<HeadlessPage> page, std::string id) : page_(std::move(page)), id_(std::move(id)) {}

  std::u16string TagName() const override {
    _xmlNode* node = Node();
    return node != nullptr ? headless::TagName(node) : std::u16string();
  }
  std::u16string InnerHtml() const override {
    _xmlNode* node = Node();
    return node != nullptr ? headless::InnerHtml(node) : std::u16string();
  }
  void SetInnerHtml(std::u16string_view html) override {
    if (_xmlNode* node = Node()) headless::SetInnerHtml(node, html);
  }
  std::u16string InnerText() const override {
    _xmlNode* node = Node();
    return node != nullptr ? headless::RenderedText(node) : std::u16string();
  }
  void SetInnerText(std::u16string_view text) override {
    if (_xmlNode* node = Node()) headless::SetInnerText(node, text);
  }
  // Here the outer text is the same as the inner text.
  std::u16string OuterText() const override { return InnerText(); }

  // INPUT gives its value attribute, or an empty string when the attribute is missing. TEXTAREA
  // gives its text content. Any other tag gives nullopt, meaning it has no value.
  std::optional<std::u16string> Value() const override {
    _xmlNode* node = Node();
    if (Is(node, u"INPUT")) return headless::Attribute(node, "value").value_or(u"");
    if (Is(node, u"TEXTAREA")) return headless::TextContent(node);
    return std::nullopt;
  }
  void SetValue(std::u16string_view value) override {
    _xmlNode* node = Node();
    if (Is(node, u"INPUT")) headless::SetAttribute(node, "value", value);
    if (Is(node, u"TEXTAREA")) headless::SetTextContent(node, value);
  }
  // Only INPUT and TEXTAREA answer. The readonly attribute counts by its presence alone, whatever
  // its value.
  std::optional<bool> ReadOnly() const override {
    _xmlNode* node = Node();
    if (!IsTextField(node)) return std::nullopt;
    return headless::Attribute(node, "readonly").has_value();
  }
  void SetReadOnly(bool read_only) override {
    _xmlNode* node = Node();
    if (!IsTextField(node)) return;
    if (read_only) {
      headless::SetAttribute(node, "readonly", u"");
    } else {
      headless::RemoveAttribute(node, "readonly");
    }
  }

  // A missing src gives an empty string, not nullopt; a present one is resolved against the page's
  // address.
  std::optional<std::u16string> Src() const override {
    _xmlNode* node = Node();
    if (!IsPicture(node)) return std::nullopt;
    const auto src = headless::Attribute(node, "src");
    return src ? headless::ResolveUrl(*src, page_->BaseUrl()) : std::u16string();
  }
  void SetSrc(std::u16string_view src) override {
    if (_xmlNode* node = Node(); IsPicture(node)) headless::SetAttribute(node, "src", src);
  }
  // Width and height answer only for IMG and INPUT; on any other tag they give nullopt and the
  // setters do nothing.
  std::optional<int> Width() const override { return Dimension("width"); }
  void SetWidth(int width) override { SetDimension("width", width); }
  std::optional<int> Height() const override { return Dimension("height"); }
  void SetHeight(int height) override { SetDimension("height", height); }

 private:
  _xmlNode* Node() const { return page_->Find(id_); }
  static bool Is(_xmlNode* node, std::u16string_view tag) { return node != nullptr && headless::TagName(node) == tag; }
  static bool IsTextField(_xmlNode* node) { return Is(node, u"INPUT") || Is(node, u"TEXTAREA"); }
  // INPUT counts here whatever its type attribute says.
  static bool IsPicture(_xmlNode* node) { return Is(node, u"IMG") || Is(node, u"INPUT"); }

  std::optional<int> Dimension(const char* name) const {
    _xmlNode* node = Node();
    if (!IsPicture(node)) return std::nullopt;
    return LeadingInteger(headless::Attribute(node, name));
  }
  void SetDimension(const char* name, int value) {
    if (_xmlNode* node = Node(); IsPicture(node)) {
      // A negative value is stored as "0".
      headless::SetAttribute(node, name, Utf8ToUtf16(std::to_string(value < 0 ? 0 : value)));
    }
  }

  std::shared_ptr<HeadlessPage> page_;
  std::string id_;
};

// Null when no element has this id or the page is no longer current; otherwise an element that
// shares this page.
std::unique_ptr<Element> HeadlessPage::ElementById(std::u16string_view id) {
  std::string utf8_id = Utf16ToUtf8(id);
  if (Find(utf8_id) == nullptr) return nullptr;
  return std::make_unique<HeadlessElement>(shared_from_this(), std::move(utf8_id));
}

void HeadlessPage::RunScript(std::u16string_view code, std::u16string_view language) {
  // Scripts run in a stale page are neither recorded nor passed on.
  if (!Current()) return;
  const ScriptCall call{Url(), std::u16string(code), std::u16string(language)};
  shared_->scripts.push_back(call);
  HeadlessBrowser* browser = shared_->browser;
  // Every call is recorded, in any language, but only JavaScript calls reach OnScript. `browser`
  // is non-null here because Current() checked it.
  if (!IsJavaScriptLanguage(language) || !browser->OnScript) return;
  // A page's script errors never reach the program.
  try {
    // Anything OnScript throws is swallowed.
    browser->OnScript(call);
  } catch (...) {}
}

}  // namespace

HeadlessBrowser::HeadlessBrowser(GuiBackend& backend, Container* parent, std::string name)
    : Browser(backend, parent, std::move(name)), shared_(std::make_shared<Shared>()) {
  // The destructor clears this pointer, which makes every page still held elsewhere stale.
  shared_->browser = this;
}

HeadlessBrowser::~HeadlessBrowser() { shared_->browser = nullptr; }

void HeadlessBrowser::Navigate(std::u16string_view url_or_path) {
  RunNavigation(UrlFromLocation(url_or_path), Move::New);
}

void HeadlessBrowser::GoBack() {
  // Going back reuses the stored address, and it passes through the same handlers and cancel rules
  // as a new navigation.
  if (CanGoBack()) RunNavigation(history_[static_cast<size_t>(history_index_ - 1)], Move::Back);
}

void HeadlessBrowser::GoForward() {
  if (CanGoForward()) RunNavigation(history_[static_cast<size_t>(history_index_ + 1)], Move::Forward);
}

// history_index_ is -1 until the first load. Both checks then give false: the back check because
// -1 > 0 fails, the forward one because 0 < 0 fails.
bool HeadlessBrowser::CanGoBack() const { return history_index_ > 0; }
bool HeadlessBrowser::CanGoForward() const { return history_index_ + 1 < static_cast<int>(history_.size()); }

// Empty before the first load.
std::u16string HeadlessBrowser::LocationUrl() const { return document_ ? DecodeUrl(document_->Url()) : u""; }

std::shared_ptr<Page> HeadlessBrowser::Document() { return page_; }

bool HeadlessBrowser::ClickLink(std::u16string_view href) {
  // Before any page the base is empty, so the href resolves on its own.
  const std::string base = document_ ? document_->Url() : std::string();
  return RunNavigation(Utf16ToUtf8(headless::ResolveUrl(href, base)), Move::New);
}

// LoadHtml bypasses RunNavigation, so neither IsPageCommand nor OnBeforeNavigate is asked. The
// page still gets a new history entry.
void HeadlessBrowser::LoadHtml(std::string_view html, std::u16string_view url) {
  const std::string content(html);
  Load(UrlFromLocation(url), Move::New, &content);
}

std::string HeadlessBrowser::Html() const { return document_ ? document_->Html() : std::string(); }

const std::vector<ScriptCall>& HeadlessBrowser::Scripts() const { return shared_->scripts; }
void HeadlessBrowser::ClearScripts() { shared_->scripts.clear(); }

bool HeadlessBrowser::RunNavigation(const std::string& url, Move move) {
  // A local copy keeps Shared alive if a handler destroys the pane. shared->browser is then null,
  // and the method returns before it touches any member.
  const std::shared_ptr<Shared> shared = shared_;
  NavigateEvent event{DecodeUrl(url)};
  bool held = false;
  // Both handlers run, through the backend's Dispatch, even when IsPageCommand holds the
  // navigation.
  if (IsPageCommand) Backend().Dispatch([&] { held = IsPageCommand(event.url); });
  if (OnBeforeNavigate) Backend().Dispatch([&] { OnBeforeNavigate(event); });
  // A jump within a page went ahead before its handler ran.
  const bool cancelled = event.cancel && url.find('#') == std::string::npos;
  // The page stays when the navigation is held, cancelled or the pane is gone, and the caller gets
  // true; it gets false only when Load ran.
  if (held || cancelled || shared->browser == nullptr) return true;
  Load(url, move, nullptr);
  return false;
}

// A new navigation drops the forward entries and then appends. History [a,b,c] at index 0 plus a
// navigation to d gives [a] and then [a,d] at index 1. Back and Forward only move the index; their
// callers check CanGoBack and CanGoForward first.
void HeadlessBrowser::StepHistory(const std::string& url, Move move) {
  switch (move) {
    case Move::New:
      history_.resize(static_cast<size_t>(history_index_ + 1));
      history_.push_back(url);
      history_index_ = static_cast<int>(history_.size()) - 1;
      break;
    case Move::Back: --history_index_; break;
    case Move::Forward: ++history_index_; break;
  }
}

void HeadlessBrowser::Load(const std::string& url, Move move, const std::string* content) {
  // The states before the load are kept so that OnCommandStateChange fires only for a state that
  // changes.
  const bool could_go_back = CanGoBack();
  const bool could_go_forward = CanGoForward();
  // A jump to a fragment of the page shown keeps the page.
  const bool same_document = content == nullptr && document_ && url.find('#') != std::string::npos &&
                             WithoutFragment(url) == WithoutFragment(document_->Url());
  StepHistory(url, move);
  if (same_document) {
    document_->SetUrl(url);
  } else {
    std::optional<std::string> bytes;
    if (content != nullptr) {
      bytes = *content;
    } else {
      bytes = ReadUrl(url);
    }
    // Nothing read, as for a non-file address or an unreadable file, gives a blank document at
    // that URL, which still counts as a load.
    document_ = bytes ? HtmlDocument::Parse(*bytes, url) : HtmlDocument::Blank(url);
    // The next generation makes every earlier page stale.
    page_ = std::make_shared<HeadlessPage>(shared_, document_, ++shared_->generation);
    ++load_count_;
  }
  // Any handler may destroy the pane, so the local copy of Shared stays valid and the pointer is
  // checked after each dispatch. Forward is reported before back.
  const std::shared_ptr<Shared> shared = shared_;
  if (OnCommandStateChange && CanGoForward() != could_go_forward) {
    Backend().Dispatch([&] { OnCommandStateChange(BrowserCommand::NavigateForward, CanGoForward()); });
  }
  if (shared->browser == nullptr) return;
  if (OnCommandStateChange && CanGoBack() != could_go_back) {
    Backend().Dispatch([&] { OnCommandStateChange(BrowserCommand::NavigateBack, CanGoBack()); });
  }
  if (shared->browser == nullptr) return;
  if (!same_document && OnDocumentComplete) {
    // The decoded URL is kept in a local because the lambda captures by reference.
    const std::u16string decoded = DecodeUrl(url);
    Backend().Dispatch([&] { OnDocumentComplete(decoded); });
  }
}

}  // namespace platform
