// GtkGui and GtkTimer: the desktop backend's windows, timers, screen and main loop on GTK 3.
#include "platform/gtk/gtkgui.h"

#include <glib-unix.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/exception.h"
#include "platform/files/stoprequest.h"
#include "platform/files/textcodec.h"
#include "platform/gtk/gtkmessagebox.h"

namespace platform::gtk {
namespace {

// The page's side of page commands, in every frame before the page's own scripts run. A jump
// within the page cannot be held once it has begun (WebKit makes it at once, whatever the policy
// decision says), so the jump is stopped in the page before it begins and its URL is offered to
// the program instead. The program answers whether the URL is a page command; when it is not,
// the jump goes ahead as the page made it. Covered: links (clicks, in the capture phase, before
// any handler of the page), window.navigate (which only the old browser had), and, through the
// Navigation API's navigate event, location.href, location.hash, location.assign and
// location.replace. Navigations to other documents are held by the policy decision.
constexpr char kCommandScript[] = R"js((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.rusqorCommand;
  if (!channel) return;
  var letThrough = null;
  function withoutFragment(url) {
    var hash = url.indexOf('#');
    return hash < 0 ? url : url.substring(0, hash);
  }
  function withinThisPage(url) {
    return url.indexOf('#') >= 0 && withoutFragment(url) === withoutFragment(location.href);
  }
  function offer(url, goAhead) {
    channel.postMessage(url).then(function (taken) {
      if (taken) return;
      letThrough = url;
      try { goAhead(); } finally { letThrough = null; }
    });
  }
  window.navigate = function (url) {
    var absolute = new URL(String(url), document.baseURI).href;
    if (window.navigation || !withinThisPage(absolute)) {
      location.href = absolute;
    } else {
      offer(absolute, function () { location.href = absolute; });
    }
  };
  if (window.navigation) {
    window.navigation.addEventListener('navigate', function (event) {
      var url = event.destination.url;
      if (!event.cancelable || !event.hashChange || url === letThrough) return;
      if (event.navigationType !== 'push' && event.navigationType !== 'replace') return;
      event.preventDefault();
      var replace = event.navigationType === 'replace';
      offer(url, function () { if (replace) location.replace(url); else location.assign(url); });
    });
    return;
  }
  var passing = null;
  window.addEventListener('click', function (event) {
    if (event.button !== 0 || event.defaultPrevented) return;
    var link = event.target && event.target.closest ? event.target.closest('a[href], area[href]') : null;
    if (!link || link === passing || typeof link.href !== 'string' || !withinThisPage(link.href)) return;
    event.preventDefault();
    offer(link.href, function () {
      passing = link;
      try { link.click(); } finally { passing = null; }
    });
  }, true);
})();)js";

// Turns on a feature of the engine that it offers but does not enable by default; false when
// this version of the engine does not know it.
bool EnableEngineFeature(WebKitSettings* settings, const char* identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
      found = true;
    }
  }
  webkit_feature_list_unref(features);
  return found;
}

// A window timer on the GLib main loop. The callback data lives until GLib drops the source;
// the timer leaves it (timer null) when it is rearmed or destroyed, even inside its own tick.
class GtkTimer final : public Timer {
 public:
  explicit GtkTimer(GtkGui& gui) : gui_(gui) {}
  ~GtkTimer() override { Disarm(); }

 protected:
  void Rearm() override {
    Disarm();
    if (!Running()) return;
    armed_ = new Armed{this};
    source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, Interval(), &GtkTimer::OnTick, armed_,
                                 [](gpointer data) { delete static_cast<Armed*>(data); });
  }

 private:
  struct Armed {
    GtkTimer* timer;
  };

  void Disarm() {
    if (source_ == 0) return;
    armed_->timer = nullptr;
    g_source_remove(source_);
    source_ = 0;
    armed_ = nullptr;
  }

  static gboolean OnTick(gpointer data) {
    auto* armed = static_cast<Armed*>(data);
    if (armed->timer == nullptr) return G_SOURCE_REMOVE;
    GtkGui& gui = armed->timer->gui_;
    gui.Dispatch([armed] { armed->timer->Tick(); });
    return armed->timer != nullptr ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }

  GtkGui& gui_;
  guint source_ = 0;
  Armed* armed_ = nullptr;
};

}  // namespace

GtkGui::GtkGui() {
  // A session that ends, Ctrl+C in the terminal or a service manager stopping the program: the
  // program ends as when its window is closed, so that what start-up changed is put back and
  // the course fonts go. The program's signals only note the request (main.cpp); the main loop
  // answers it, where handlers may do that work, and a wait that holds the loop up (a file lock)
  // watches the request too.
  const int stop = platform::StopRequestDescriptor();
  if (stop < 0) throw Exception(std::string("Cannot watch for a request to end: ") + std::strerror(errno));
  stop_source_ = g_unix_fd_add(stop, G_IO_IN, &GtkGui::OnStopRequest, this);
}

gboolean GtkGui::OnStopRequest(gint, GIOCondition, gpointer data) {
  auto* gui = static_cast<GtkGui*>(data);
  // The request stays noted and its descriptor readable: it is answered once.
  gui->stop_source_ = 0;
  gui->RequestQuit();
  return G_SOURCE_REMOVE;
}

GtkGui::~GtkGui() {
  if (stop_source_ != 0) g_source_remove(stop_source_);
  for (WebKitWebView* view : {engine_view_, prepared_view_}) {
    if (view == nullptr) continue;
    GtkWidget* unused = GTK_WIDGET(g_object_ref_sink(view));
    ForgetWebView(view);
    gtk_widget_destroy(unused);
    g_object_unref(unused);
  }
  if (web_settings_ != nullptr) g_object_unref(web_settings_);
  if (web_context_ != nullptr) g_object_unref(web_context_);
}

ScreenInfo GtkGui::Screen() const {
  ScreenInfo info;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
  if (monitor == nullptr && display != nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor != nullptr) {
    GdkRectangle geometry;
    GdkRectangle work_area;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    info.width = geometry.width;
    info.height = geometry.height;
    info.work_area = {work_area.x, work_area.y, work_area.width, work_area.height};
  }
  const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
  info.pixels_per_inch = resolution > 0 ? static_cast<int>(std::lround(resolution)) : 96;
  return info;
}

std::optional<Point> GtkGui::CursorPos() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  Point point;
  gdk_device_get_position(pointer, nullptr, &point.x, &point.y);
  return point;
}

RgbImage GtkGui::CaptureScreen() const {
  const ScreenInfo screen = Screen();
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* pixbuf = root != nullptr && screen.width > 0 && screen.height > 0
                          ? gdk_pixbuf_get_from_window(root, 0, 0, screen.width, screen.height)
                          : nullptr;
  if (pixbuf == nullptr) throw Exception("The screen cannot be read");
  RgbImage image;
  image.width = gdk_pixbuf_get_width(pixbuf);
  image.height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  image.pixels.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
  for (int y = 0; y < image.height; ++y) {
    const guchar* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < image.width; ++x)
      image.pixels.insert(image.pixels.end(), row + x * channels, row + x * channels + 3);
  }
  g_object_unref(pixbuf);
  return image;
}

void GtkGui::Minimize() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
      gtk_window_iconify(window);
    }
  }
  g_list_free(windows);
}

void GtkGui::ProcessMessages() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void GtkGui::RunLoop() {
  if (!Terminated()) gtk_main();
}

void GtkGui::TerminateRequested() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

void GtkGui::PrepareWebView() {
  if (prepared_view_ == nullptr && web_views_.empty()) prepared_view_ = MakeWebView();
}

// The web process starts with the first view related to another one (the first view alone only
// starts the network process).
void GtkGui::StartBrowserEngine() {
  if (prepared_view_ != nullptr && engine_view_ == nullptr && web_views_.size() == 1) engine_view_ = MakeWebView();
}

WebKitWebView* GtkGui::NewWebView() {
  if (prepared_view_ != nullptr) return std::exchange(prepared_view_, nullptr);
  if (engine_view_ != nullptr) return std::exchange(engine_view_, nullptr);
  return MakeWebView();
}

WebKitWebView* GtkGui::MakeWebView() {
  if (web_context_ == nullptr) {
    web_context_ = webkit_web_context_new();
    // Course pages are local files: caching them would only cost memory.
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    web_settings_ = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(web_settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Frames of a local course reach one another's scripts.
    webkit_settings_set_allow_file_access_from_file_urls(web_settings_, TRUE);
    // Page commands may come from window.open; the decision is ours, not a pop-up blocker's.
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings_, TRUE);
    // Courses were written for the Cyrillic code page; pages that name no charset use it.
    webkit_settings_set_default_charset(web_settings_, "windows-1251");
    // The navigate event stops the jumps within a page that scripts make through location.
    EnableEngineFeature(web_settings_, "NavigationAPI");
  }
  // A content manager of the view's own, so that a page command message names its pane.
  WebKitUserContentManager* content_manager = webkit_user_content_manager_new();
  WebKitUserScript* commands = webkit_user_script_new(kCommandScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, commands);
  webkit_user_script_unref(commands);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, kCommandMessageHandler,
                                                                         nullptr);
  GtkWidget* view = nullptr;
  if (!web_views_.empty()) {
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", web_views_.front(), "settings", web_settings_,
                                   "user-content-manager", content_manager, nullptr));
  } else {
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "settings", web_settings_,
                                   "user-content-manager", content_manager, nullptr));
  }
  g_object_unref(content_manager);
  auto* web_view = WEBKIT_WEB_VIEW(view);
  web_views_.push_back(web_view);
  return web_view;
}

void GtkGui::ForgetWebView(WebKitWebView* view) { std::erase(web_views_, view); }

std::unique_ptr<Form> GtkGui::MakeForm(std::string name) { return NewGtkForm(*this, std::move(name)); }
std::unique_ptr<Timer> GtkGui::MakeTimer() { return std::make_unique<GtkTimer>(*this); }
std::unique_ptr<Panel> GtkGui::MakePanel(Container& parent, std::string name) {
  return NewGtkPanel(*this, parent, std::move(name));
}
std::unique_ptr<Splitter> GtkGui::MakeSplitter(Container& parent, std::string name) {
  return NewGtkSplitter(*this, parent, std::move(name));
}
std::unique_ptr<Label> GtkGui::MakeLabel(Container& parent, std::string name) {
  return NewGtkLabel(*this, parent, std::move(name));
}
std::unique_ptr<Button> GtkGui::MakeButton(Container& parent, std::string name) {
  return NewGtkButton(*this, parent, std::move(name));
}
std::unique_ptr<Edit> GtkGui::MakeEdit(Container& parent, std::string name) {
  return NewGtkEdit(*this, parent, std::move(name));
}
std::unique_ptr<ComboBox> GtkGui::MakeComboBox(Container& parent, std::string name) {
  return NewGtkComboBox(*this, parent, std::move(name));
}
std::unique_ptr<RichConsole> GtkGui::MakeConsole(Container& parent, std::string name) {
  return NewGtkConsole(*this, parent, std::move(name));
}
std::unique_ptr<MenuBar> GtkGui::MakeMenuBar(Container& parent, std::string name) {
  return NewGtkMenuBar(*this, parent, std::move(name));
}
std::unique_ptr<Browser> GtkGui::MakeBrowser(Container& parent, std::string name) {
  return NewGtkBrowser(*this, parent, std::move(name));
}

// ---- Text and keys -------------------------------------------------------------------------

std::string MnemonicText(std::string_view cp1251) {
  std::string text;
  for (size_t i = 0; i < cp1251.size(); ++i) {
    const char c = cp1251[i];
    if (c == '_') {
      text += "__";
    } else if (c == '&' && i + 1 < cp1251.size() && cp1251[i + 1] == '&') {
      text += '&';
      ++i;
    } else if (c == '&') {
      text += '_';
    } else {
      text += c;
    }
  }
  return Cp1251ToUtf8(text);
}

namespace {

struct KeyPair {
  int code;
  guint keyval;
};
constexpr KeyPair kSpecialKeys[] = {
    {kKeyBackspace, GDK_KEY_BackSpace}, {kKeyTab, GDK_KEY_Tab},       {kKeyEnter, GDK_KEY_Return},
    {kKeyEscape, GDK_KEY_Escape},       {kKeySpace, GDK_KEY_space},   {kKeyPageUp, GDK_KEY_Page_Up},
    {kKeyPageDown, GDK_KEY_Page_Down},  {kKeyEnd, GDK_KEY_End},       {kKeyHome, GDK_KEY_Home},
    {kKeyLeft, GDK_KEY_Left},           {kKeyUp, GDK_KEY_Up},         {kKeyRight, GDK_KEY_Right},
    {kKeyDown, GDK_KEY_Down},           {kKeyInsert, GDK_KEY_Insert}, {kKeyDelete, GDK_KEY_Delete},
    {kKeyEnter, GDK_KEY_KP_Enter},
};

int KeyCodeOfKeyval(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<int>('A' + (keyval - GDK_KEY_a));
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return static_cast<int>('A' + (keyval - GDK_KEY_A));
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<int>('0' + (keyval - GDK_KEY_0));
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return kKeyF1 + static_cast<int>(keyval - GDK_KEY_F1);
  for (const KeyPair& pair : kSpecialKeys) {
    if (pair.keyval == keyval) return pair.code;
  }
  return 0;
}

}  // namespace

void ShortcutToAccelerator(const Shortcut& shortcut, guint& key, GdkModifierType& modifiers) {
  key = 0;
  const int code = shortcut.key;
  if (code >= 'A' && code <= 'Z') key = GDK_KEY_a + static_cast<guint>(code - 'A');
  if (code >= '0' && code <= '9') key = GDK_KEY_0 + static_cast<guint>(code - '0');
  if (code >= kKeyF1 && code <= kKeyF12) key = GDK_KEY_F1 + static_cast<guint>(code - kKeyF1);
  for (const KeyPair& pair : kSpecialKeys) {
    if (key == 0 && pair.code == code) key = pair.keyval;
  }
  int mask = 0;
  if (shortcut.modifiers.shift) mask |= GDK_SHIFT_MASK;
  if (shortcut.modifiers.ctrl) mask |= GDK_CONTROL_MASK;
  if (shortcut.modifiers.alt) mask |= GDK_MOD1_MASK;
  modifiers = static_cast<GdkModifierType>(mask);
}

int KeyCodeOfEvent(const GdkEventKey* event) {
  // The key's meaning in the first layout, so Ctrl+D is Ctrl+D with a Cyrillic layout active.
  guint keyval = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(0), 0, &keyval,
                                          nullptr, nullptr, nullptr)) {
    if (const int code = KeyCodeOfKeyval(keyval); code != 0) return code;
  }
  return KeyCodeOfKeyval(event->keyval);
}

GtkWindow* DialogParent() {
  GtkWindow* parent = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window)) parent = window;
  }
  g_list_free(windows);
  if (parent == nullptr) {
    GuiBackend* gui = nullptr;
    try {
      gui = &Gui();
    } catch (const Exception&) {}
    Form* main = gui != nullptr ? gui->MainForm() : nullptr;
    if (main != nullptr && main->Visible()) {
      if (auto* native = dynamic_cast<NativeControl*>(main)) parent = GTK_WINDOW(native->Outer());
    }
  }
  return parent;
}

}  // namespace platform::gtk

namespace platform {
namespace {

// The machine's first render node, by the name the kernel gives it; the usual first name when
// the machine has none.
std::string FirstRenderNode() {
  std::vector<std::string> nodes;
  std::error_code unreadable;
  for (std::filesystem::directory_iterator entry("/dev/dri", unreadable), end; !unreadable && entry != end;
       entry.increment(unreadable)) {
    if (entry->path().filename().string().starts_with("renderD")) nodes.push_back(entry->path().string());
  }
  if (nodes.empty()) return "/dev/dri/renderD128";
  return *std::ranges::min_element(nodes);
}

// The panes are drawn without the graphics processor (MakeWebView turns acceleration off) and
// the program draws nothing with GL, yet three things would load the GL driver into this
// process: GDK's GL probe when the display opens, WebKit's check for its DMA-BUF renderer and
// WebKit's search for the render device it hands the web process. With Mesa that is LLVM too,
// some 25 MB of memory and a slower start. Settings the user has made are kept.
void KeepGlOutOfTheProgram() {
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", FirstRenderNode().c_str(), FALSE);
}

}  // namespace

std::shared_ptr<GuiBackend> CreateDesktopGui(int& argc, char**& argv) {
  KeepGlOutOfTheProgram();
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = g_getenv("DISPLAY");
    throw Exception(std::string("Cannot open the display") + (display != nullptr ? std::string(" ") + display : ""));
  }
  // The program places its controls at the sizes of a classic desktop form (an edit or a list
  // 21 pixels high, a button 25): the theme's padding must not make them taller than that.
  GtkCssProvider* compact = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      compact, "entry, button, combobox button { min-height: 0; padding-top: 0; padding-bottom: 0; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(compact),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(compact);
  auto gui = std::make_shared<gtk::GtkGui>();
  gui->PrepareWebView();
  SetDialogs(std::make_shared<gtk::GtkMessageBoxes>());
  return gui;
}

}  // namespace platform
