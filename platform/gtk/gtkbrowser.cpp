// GtkBrowser, GtkPage, GtkElement, GtkPictureLookup: browser panes on WebKitGTK. Navigations are
// decided in decide-policy from the URL alone (the page waits for that decision, so nothing of the
// page may be read there); the program's handler then runs from an idle callback, where page reads
// are safe. Page reads run the main loop until the page answers or a time-out passes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "platform/files/exception.h"
#include "platform/files/textcodec.h"
#include "platform/gtk/gtkcontrols.h"

namespace platform::gtk {
namespace {

constexpr guint kPageReadTimeoutMs = 2000;

// What one pane's pages and elements hold on to: the view while it lives, and the number of the
// document it shows, so that objects of an earlier document go quiet.
struct ViewLink {
  WebKitWebView* view = nullptr;
  int generation = 0;
};

struct JsValue {
  enum class Kind { NoAnswer, Null, String, Number, Boolean, Other };
  Kind kind = Kind::NoAnswer;
  std::u16string text;
  double number = 0;
  bool boolean = false;
};

JsValue ToJsValue(JSCValue* value) {
  JsValue result;
  if (jsc_value_is_null(value) || jsc_value_is_undefined(value)) {
    result.kind = JsValue::Kind::Null;
  } else if (jsc_value_is_string(value)) {
    result.kind = JsValue::Kind::String;
    char* text = jsc_value_to_string(value);
    result.text = Utf8ToUtf16(text != nullptr ? text : "");
    g_free(text);
  } else if (jsc_value_is_boolean(value)) {
    result.kind = JsValue::Kind::Boolean;
    result.boolean = jsc_value_to_boolean(value) != FALSE;
  } else if (jsc_value_is_number(value)) {
    result.kind = JsValue::Kind::Number;
    result.number = jsc_value_to_double(value);
  } else {
    result.kind = JsValue::Kind::Other;
  }
  return result;
}

struct Evaluation {
  bool finished = false;
  bool timed_out = false;
  JsValue value;
  GCancellable* cancellable = g_cancellable_new();
  Evaluation() = default;
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;
  ~Evaluation() { g_object_unref(cancellable); }
};
using EvaluationHolder = std::shared_ptr<Evaluation>;

void OnEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvaluationHolder> holder(static_cast<EvaluationHolder*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value != nullptr) {
    (*holder)->value = ToJsValue(value);
    g_object_unref(value);
  }
  if (error != nullptr) g_error_free(error);
  (*holder)->finished = true;
}

bool QuitRequested() {
  try {
    return Gui().QuitRequested();
  } catch (const Exception&) {
    return false;
  }
}

// Sends a script whose value is wanted; the page answers while the program goes on.
EvaluationHolder StartEvaluation(WebKitWebView* view, const std::string& script) {
  auto evaluation = std::make_shared<Evaluation>();
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, evaluation->cancellable, OnEvaluated,
                                      new EvaluationHolder(evaluation));
  return evaluation;
}

// Waits for a script's value, running the main loop meanwhile. No answer in time (a hung page)
// gives NoAnswer.
JsValue AwaitEvaluation(const EvaluationHolder& evaluation) {
  if (!evaluation->finished) {
    const guint timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kPageReadTimeoutMs,
        [](gpointer data) -> gboolean {
          (*static_cast<EvaluationHolder*>(data))->timed_out = true;
          return G_SOURCE_REMOVE;
        },
        new EvaluationHolder(evaluation), [](gpointer data) { delete static_cast<EvaluationHolder*>(data); });
    // A quit request ends the wait too: the program is ending and wants no answer.
    while (!evaluation->finished && !evaluation->timed_out && !QuitRequested()) g_main_context_iteration(nullptr, TRUE);
    if (!evaluation->timed_out) g_source_remove(timer);
  }
  if (!evaluation->finished) g_cancellable_cancel(evaluation->cancellable);
  return evaluation->finished ? evaluation->value : JsValue{};
}

JsValue EvaluateAndWait(WebKitWebView* view, const std::string& script) {
  return AwaitEvaluation(StartEvaluation(view, script));
}

// Scripts that change the page are sent in order and not waited for; their errors are dropped.
void EvaluateAndForget(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A JavaScript string literal of plain ASCII, whatever the text holds.
std::string JsLiteral(std::u16string_view text) {
  std::string literal = "\"";
  for (const char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      literal += '\\';
      literal += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != u'<' && c != u'>') {
      literal += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      literal += escape;
    }
  }
  return literal + "\"";
}

std::u16string LfLines(std::u16string_view text) {
  std::u16string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      lines.push_back(u'\n');
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      lines.push_back(text[i]);
    }
  }
  return lines;
}

// Page text as the program reads it: CR LF line ends, none at the end (WebKit ends a text that
// ends in a block with a line end).
std::u16string ShownText(std::u16string_view text) {
  std::u16string shown = CrLfLines(text);
  while (!shown.empty() && (shown.back() == u'\n' || shown.back() == u'\r' || shown.back() == u' ')) shown.pop_back();
  return shown;
}

// A small GIF file that the program has just written (the phonetics view's pictures) goes to the
// page in the script that shows it, as a data: URL: the page then neither asks the network
// process for the file nor waits for its answer before drawing it. Nothing for anything else.
std::optional<std::string> PictureDataUrl(std::u16string_view src) {
  constexpr gsize kLargest = 256 * 1024;
  if (src.size() < 5 || src.front() != u'/') return std::nullopt;
  std::u16string extension(src.substr(src.size() - 4));
  for (char16_t& c : extension) c = c < 0x80 ? static_cast<char16_t>(std::tolower(static_cast<int>(c))) : c;
  if (extension != u".gif") return std::nullopt;
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(Utf16ToUtf8(src).c_str(), &contents, &length, nullptr)) return std::nullopt;
  std::optional<std::string> url;
  if (length > 0 && length <= kLargest) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(contents), length);
    url = std::string("data:image/gif;base64,") + encoded;
    g_free(encoded);
  }
  g_free(contents);
  return url;
}

constexpr char kTextFieldOnly[] = "var t=e.tagName.toUpperCase();if(t!=='INPUT'&&t!=='TEXTAREA')return null;";
constexpr char kPictureOnly[] = "var t=e.tagName.toUpperCase();if(t!=='IMG'&&t!=='INPUT')return null;";
constexpr char kPictureSize[] =
    "var t=e.tagName.toUpperCase();if(t!=='IMG'&&t!=='INPUT')return '';return (e.width|0)+' '+(e.height|0);";

class GtkPage final : public Page, public std::enable_shared_from_this<GtkPage> {
 public:
  GtkPage(std::shared_ptr<ViewLink> link, int generation, std::u16string url)
      : link_(std::move(link)), generation_(generation), url_(std::move(url)) {}

  std::u16string Url() const override {
    if (!Current()) return url_;
    const char* uri = webkit_web_view_get_uri(link_->view);
    return uri != nullptr ? DecodeUrl(uri) : url_;
  }
  bool Current() const override { return link_->view != nullptr && link_->generation == generation_; }

  std::unique_ptr<Element> ElementById(std::u16string_view id) override;
  std::unique_ptr<PictureLookup> AskPicture(std::u16string_view id) override;

  void RunScript(std::u16string_view code, std::u16string_view language) override {
    if (!Current() || !IsJavaScriptLanguage(language)) return;
    EvaluateAndForget(link_->view, Utf16ToUtf8(code));
  }

  // The element's script body runs with e bound to the element; null when it is gone.
  JsValue Read(const std::string& id_literal, const std::string& body) const {
    if (!Current()) return {};
    return EvaluateAndWait(link_->view, ElementScript(id_literal, body));
  }
  void Write(const std::string& id_literal, const std::string& body) const {
    if (Current()) EvaluateAndForget(link_->view, ElementScript(id_literal, body));
  }

 private:
  static std::string ElementScript(const std::string& id_literal, const std::string& body) {
    return "(function(){var e=document.getElementById(" + id_literal + ");if(!e)return null;" + body + "})()";
  }

  std::shared_ptr<ViewLink> link_;
  int generation_;
  std::u16string url_;
};

class GtkElement final : public Element {
 public:
  GtkElement(std::shared_ptr<GtkPage> page, std::string id_literal)
      : page_(std::move(page)), id_(std::move(id_literal)) {}

  std::u16string TagName() const override { return Text("return e.tagName.toUpperCase();").value_or(u""); }
  std::u16string InnerHtml() const override { return Text("return e.innerHTML;").value_or(u""); }
  void SetInnerHtml(std::u16string_view html) override { page_->Write(id_, "e.innerHTML=" + JsLiteral(html) + ";"); }
  std::u16string InnerText() const override { return ShownText(Text("return e.innerText;").value_or(u"")); }
  void SetInnerText(std::u16string_view text) override {
    page_->Write(id_, "e.innerText=" + JsLiteral(LfLines(text)) + ";");
  }
  std::u16string OuterText() const override { return ShownText(Text("return e.outerText;").value_or(u"")); }

  std::optional<std::u16string> Value() const override {
    return Text(std::string(kTextFieldOnly) + "return String(e.value);");
  }
  void SetValue(std::u16string_view value) override {
    page_->Write(id_, std::string(kTextFieldOnly) + "e.value=" + JsLiteral(value) + ";");
  }
  std::optional<bool> ReadOnly() const override {
    const JsValue value = page_->Read(id_, std::string(kTextFieldOnly) + "return !!e.readOnly;");
    if (value.kind != JsValue::Kind::Boolean) return std::nullopt;
    return value.boolean;
  }
  void SetReadOnly(bool read_only) override {
    page_->Write(id_, std::string(kTextFieldOnly) + "e.readOnly=" + (read_only ? "true;" : "false;"));
  }

  // A picture handed over in memory answers with the address it was given.
  std::optional<std::u16string> Src() const override {
    return Text(std::string(kPictureOnly) +
                "return String(e.rusqorShown!==undefined&&e.src===e.rusqorShown?e.rusqorSrc:e.src);");
  }
  void SetSrc(std::u16string_view src) override {
    if (const std::optional<std::string> data = PictureDataUrl(src)) {
      page_->Write(id_, std::string(kPictureOnly) + "var d=" + JsLiteral(Utf8ToUtf16(*data)) + ";e.rusqorSrc=new URL(" +
                            JsLiteral(src) + ",document.baseURI).href;e.src=d;e.rusqorShown=e.src;");
      return;
    }
    page_->Write(id_, std::string(kPictureOnly) + "e.src=" + JsLiteral(src) + ";");
  }
  std::optional<int> Width() const override { return Number("width"); }
  void SetWidth(int width) override { SetNumber("width", width); }
  std::optional<int> Height() const override { return Number("height"); }
  void SetHeight(int height) override { SetNumber("height", height); }

 private:
  std::optional<std::u16string> Text(const std::string& body) const {
    JsValue value = page_->Read(id_, body);
    if (value.kind != JsValue::Kind::String) return std::nullopt;
    return std::move(value.text);
  }
  std::optional<int> Number(const char* property) const {
    const JsValue value = page_->Read(id_, std::string(kPictureOnly) + "return e." + property + "|0;");
    if (value.kind != JsValue::Kind::Number) return std::nullopt;
    return static_cast<int>(value.number);
  }
  void SetNumber(const char* property, int number) {
    page_->Write(id_, std::string(kPictureOnly) + "e." + property + "=" + std::to_string(std::max(0, number)) + ";");
  }

  std::shared_ptr<GtkPage> page_;
  std::string id_;
};

std::unique_ptr<Element> GtkPage::ElementById(std::u16string_view id) {
  if (!Current()) return nullptr;
  std::string literal = JsLiteral(id);
  const JsValue found = EvaluateAndWait(link_->view, "document.getElementById(" + literal + ")!==null");
  if (found.kind != JsValue::Kind::Boolean || !found.boolean || !Current()) return nullptr;
  return std::make_unique<GtkElement>(shared_from_this(), std::move(literal));
}

// The lookup's script answers "<width> <height>" for a picture, "" for another element, null
// for none.
class GtkPictureLookup final : public PictureLookup {
 public:
  GtkPictureLookup(std::shared_ptr<GtkPage> page, std::string id_literal, EvaluationHolder evaluation)
      : page_(std::move(page)), id_(std::move(id_literal)), evaluation_(std::move(evaluation)) {}
  ~GtkPictureLookup() override {
    if (evaluation_ && !evaluation_->finished) g_cancellable_cancel(evaluation_->cancellable);
  }
  GtkPictureLookup(const GtkPictureLookup&) = delete;
  GtkPictureLookup& operator=(const GtkPictureLookup&) = delete;

  FoundPicture Take() override {
    FoundPicture found;
    if (!evaluation_) return found;
    const JsValue answer = AwaitEvaluation(std::exchange(evaluation_, nullptr));
    if (answer.kind != JsValue::Kind::String || !page_->Current()) return found;
    const std::string size = Utf16ToUtf8(answer.text);
    int width = 0;
    int height = 0;
    if (!size.empty() && std::sscanf(size.c_str(), "%d %d", &width, &height) != 2) return found;
    found.width = width;
    found.height = height;
    found.element = std::make_unique<GtkElement>(page_, std::move(id_));
    return found;
  }

 private:
  std::shared_ptr<GtkPage> page_;
  std::string id_;
  EvaluationHolder evaluation_;
};

std::unique_ptr<PictureLookup> GtkPage::AskPicture(std::u16string_view id) {
  std::string literal = JsLiteral(id);
  EvaluationHolder evaluation;
  if (Current()) evaluation = StartEvaluation(link_->view, ElementScript(literal, kPictureSize));
  return std::make_unique<GtkPictureLookup>(shared_from_this(), std::move(literal), std::move(evaluation));
}

class GtkBrowser final : public GtkControl<Browser> {
 public:
  GtkBrowser(GtkGui& gui, Container& parent, std::string name)
      : GtkControl<Browser>(gui, parent, std::move(name), GTK_WIDGET(gui.NewWebView())),
        gui_(gui),
        view_(WEBKIT_WEB_VIEW(Outer())),
        link_(std::make_shared<ViewLink>()) {
    link_->view = view_;
    Connect(view_, "decide-policy", G_CALLBACK(&GtkBrowser::OnDecidePolicy), this);
    Connect(view_, "load-changed", G_CALLBACK(&GtkBrowser::OnLoadChanged), this);
    Connect(webkit_web_view_get_back_forward_list(view_), "changed", G_CALLBACK(&GtkBrowser::OnHistoryChanged), this);
    Connect(webkit_web_view_get_user_content_manager(view_),
            (std::string("script-message-with-reply-received::") + kCommandMessageHandler).c_str(),
            G_CALLBACK(&GtkBrowser::OnJumpOffered), this);
    Attach();
  }

  ~GtkBrowser() override {
    while (!pending_.empty()) g_source_remove(pending_.back()->source);  // frees and unlists it
    link_->view = nullptr;
    gui_.ForgetWebView(view_);
  }

  void Navigate(std::u16string_view url_or_path) override {
    webkit_web_view_load_uri(view_, UrlFromLocation(url_or_path).c_str());
  }
  void GoBack() override { webkit_web_view_go_back(view_); }
  void GoForward() override { webkit_web_view_go_forward(view_); }
  void Stop() override { webkit_web_view_stop_loading(view_); }
  bool CanGoBack() const override { return webkit_web_view_can_go_back(view_) != FALSE; }
  bool CanGoForward() const override { return webkit_web_view_can_go_forward(view_) != FALSE; }
  std::u16string LocationUrl() const override {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri != nullptr ? DecodeUrl(uri) : std::u16string();
  }
  std::shared_ptr<Page> Document() override { return page_; }

 private:
  // The pane's events reach the program in the order they happened, each from an idle callback
  // of its own (never inside a WebKit signal, where the page may be waiting on us).
  struct Task {
    GtkBrowser* browser;
    std::function<void(GtkBrowser&)> work;
    guint source = 0;
  };
  // An event taken from its idle callback, to run when the nesting allows; the link tells whether
  // the pane is still there.
  struct QueuedWork {
    std::shared_ptr<ViewLink> link;
    GtkBrowser* browser;
    std::function<void(GtkBrowser&)> work;
  };
  struct NestedWork {
    NestedWork() { ++nested_work_; }
    ~NestedWork() { --nested_work_; }
    NestedWork(const NestedWork&) = delete;
    NestedWork& operator=(const NestedWork&) = delete;
  };
  static constexpr int kMostNestedWork = 64;
  // The panes' events and their nesting on the GUI thread, shared by all panes.
  static inline std::deque<QueuedWork> queued_;
  static inline int nested_work_ = 0;

  void Post(std::function<void(GtkBrowser&)> work) {
    auto* task = new Task{this, std::move(work)};
    task->source = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkBrowser::RunTask, task, &GtkBrowser::FreeTask);
    pending_.push_back(task);
  }

  static void FreeTask(gpointer data) {
    auto* task = static_cast<Task*>(data);
    if (task->browser != nullptr) std::erase(task->browser->pending_, task);
    delete task;
  }

  static gboolean RunTask(gpointer data) {
    auto* task = static_cast<Task*>(data);
    GtkBrowser* self = task->browser;
    // Unlisted first: the work may destroy the pane, which must not remove this source.
    std::erase(self->pending_, task);
    task->browser = nullptr;
    queued_.push_back({self->link_, self, std::move(task->work)});
    RunQueuedWork();
    return G_SOURCE_REMOVE;
  }

  // A page read runs the main loop until the page answers, and the next event of a pane runs
  // inside it, whose handler may read the page in turn: a page that sends thousands of commands
  // at once would nest them until the stack overflows. Beyond kMostNestedWork levels an event
  // waits in the queue, and the levels below take it in turn once their own work is done, so
  // that every pane's events still run in the order they happened.
  static void RunQueuedWork() {
    while (nested_work_ < kMostNestedWork && !queued_.empty()) {
      QueuedWork next = std::move(queued_.front());
      queued_.pop_front();
      if (next.link->view == nullptr) continue;  // the pane went before its event ran
      const NestedWork level;
      next.work(*next.browser);
    }
  }

  // Runs a handler; false when the pane did not outlive it.
  bool Fire(const std::function<void()>& handler) {
    const std::shared_ptr<ViewLink> link = link_;
    Backend().Dispatch(handler);
    return link->view != nullptr;
  }

  // A navigation's decision kept until the handler has answered. Dropped undecided (the pane
  // went first), the navigation is refused.
  struct HeldDecision {
    explicit HeldDecision(WebKitPolicyDecision* undecided)
        : decision(WEBKIT_POLICY_DECISION(g_object_ref(undecided))) {}
    ~HeldDecision() {
      if (!decided) webkit_policy_decision_ignore(decision);
      g_object_unref(decision);
    }
    HeldDecision(const HeldDecision&) = delete;
    HeldDecision& operator=(const HeldDecision&) = delete;
    void Decide(bool go) {
      decided = true;
      if (go) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
    }
    WebKitPolicyDecision* decision;
    bool decided = false;
  };

  void BeforeNavigate(const std::u16string& url, const std::shared_ptr<HeldDecision>& pending_decision) {
    NavigateEvent event{url};
    if (OnBeforeNavigate && !Fire([&] { OnBeforeNavigate(event); })) return;
    if (pending_decision) pending_decision->Decide(!event.cancel);
  }

  void HistoryChanged() {
    const bool forward = CanGoForward();
    const bool back = CanGoBack();
    if (forward != could_go_forward_) {
      could_go_forward_ = forward;
      if (OnCommandStateChange && !Fire([&] { OnCommandStateChange(BrowserCommand::NavigateForward, forward); }))
        return;
    }
    if (back != could_go_back_) {
      could_go_back_ = back;
      if (OnCommandStateChange) Fire([&] { OnCommandStateChange(BrowserCommand::NavigateBack, back); });
    }
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 GtkBrowser* self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* request_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string uri = request_uri != nullptr ? request_uri : "";
    std::u16string url = DecodeUrl(uri);
    bool held = false;
    if (self->IsPageCommand) self->Backend().Dispatch([&] { held = self->IsPageCommand(url); });
    if (held && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
      // A step through the history onto a command's address: the command was carried out when
      // it was sent and is never carried out again.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    std::shared_ptr<HeldDecision> pending_decision;
    if (held) {
      webkit_policy_decision_ignore(decision);
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // No other windows: the page opens in the pane, and that navigation meets the handler.
      webkit_policy_decision_ignore(decision);
      self->Post([uri](GtkBrowser& pane) { webkit_web_view_load_uri(pane.view_, uri.c_str()); });
      return TRUE;
    } else if (uri.find('#') != std::string::npos) {
      // A jump within a page makes the page wait for the answer: it goes ahead at once.
      webkit_policy_decision_use(decision);
    } else {
      // Another document: the page goes on running while the handler decides.
      pending_decision = std::make_shared<HeldDecision>(decision);
    }
    self->Post(
        [url = std::move(url), pending_decision](GtkBrowser& pane) { pane.BeforeNavigate(url, pending_decision); });
    return TRUE;
  }

  // The page's command script offers a jump within the page before making it (gtkgui.cpp): a
  // command is held and handled as any held navigation; any other jump the page makes itself.
  static gboolean OnJumpOffered(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                GtkBrowser* self) {
    bool held = false;
    std::u16string url;
    if (jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      url = DecodeUrl(text != nullptr ? text : "");
      g_free(text);
      if (self->IsPageCommand) self->Backend().Dispatch([&] { held = self->IsPageCommand(url); });
    }
    JSCValue* answer = jsc_value_new_boolean(jsc_value_get_context(value), held ? TRUE : FALSE);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    if (held) self->Post([url = std::move(url)](GtkBrowser& pane) { pane.BeforeNavigate(url, nullptr); });
    return TRUE;
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, GtkBrowser* self) {
    const char* uri = webkit_web_view_get_uri(view);
    std::u16string url = uri != nullptr ? DecodeUrl(uri) : std::u16string();
    if (event == WEBKIT_LOAD_COMMITTED) {
      self->page_ = std::make_shared<GtkPage>(self->link_, ++self->link_->generation, url);
    } else if (event == WEBKIT_LOAD_FINISHED) {
      self->Post([url = std::move(url)](GtkBrowser& pane) {
        if (pane.OnDocumentComplete) pane.Fire([&] { pane.OnDocumentComplete(url); });
      });
    }
  }

  static void OnHistoryChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, GtkBrowser* self) {
    self->Post([](GtkBrowser& pane) { pane.HistoryChanged(); });
  }

  GtkGui& gui_;
  WebKitWebView* view_;
  std::shared_ptr<ViewLink> link_;
  std::shared_ptr<Page> page_;
  std::vector<Task*> pending_;
  bool could_go_back_ = false;
  bool could_go_forward_ = false;
};

}  // namespace

std::unique_ptr<Browser> NewGtkBrowser(GtkGui& gui, Container& parent, std::string name) {
  return std::make_unique<GtkBrowser>(gui, parent, std::move(name));
}

}  // namespace platform::gtk
