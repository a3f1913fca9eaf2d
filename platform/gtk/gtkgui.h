#pragma once
// GtkGui, NativeControl, LayoutOwner: the desktop backend on GTK 3 and WebKitGTK 4.1; internal to
// platform/gtk. Every control is a GTK widget placed by our own layout widget at the bounds the
// shared model computes, so the window looks as the headless layout says; every native event
// reaches the program through GuiBackend::Dispatch.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui.h"

namespace platform::gtk {

// The script message handler (with reply) through which a page offers a jump within itself;
// the reply says whether the pane took it as a page command.
inline constexpr char kCommandMessageHandler[] = "rusqorCommand";

class GtkGui final : public GuiBackend {
 public:
  GtkGui();
  ~GtkGui() override;

  ScreenInfo Screen() const override;
  const Clock& GetClock() const override { return clock_; }
  void Minimize() override;
  void ProcessMessages() override;
  std::optional<Point> CursorPos() const override;
  RgbImage CaptureScreen() const override;

  // A web view for a pane: one made ahead of it when there is one, else a new one.
  WebKitWebView* NewWebView();
  void ForgetWebView(WebKitWebView* view);
  // Makes the first web view at start-up, before any pane asks for it: the engine sets itself up
  // and starts its network process before the program reads its course, not after. The first
  // NewWebView hands it out.
  void PrepareWebView();
  void StartBrowserEngine() override;
  // While a layout places its children, bound changes need no new layout pass.
  bool Allocating() const { return allocating_ > 0; }
  class AllocationScope {
   public:
    explicit AllocationScope(GtkGui& gui) : gui_(gui) { ++gui_.allocating_; }
    ~AllocationScope() { --gui_.allocating_; }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

   private:
    GtkGui& gui_;
  };

 protected:
  void RunLoop() override;
  void TerminateRequested() override;

  std::unique_ptr<Form> MakeForm(std::string name) override;
  std::unique_ptr<Timer> MakeTimer() override;
  std::unique_ptr<Panel> MakePanel(Container& parent, std::string name) override;
  std::unique_ptr<Splitter> MakeSplitter(Container& parent, std::string name) override;
  std::unique_ptr<Label> MakeLabel(Container& parent, std::string name) override;
  std::unique_ptr<Button> MakeButton(Container& parent, std::string name) override;
  std::unique_ptr<Edit> MakeEdit(Container& parent, std::string name) override;
  std::unique_ptr<ComboBox> MakeComboBox(Container& parent, std::string name) override;
  std::unique_ptr<RichConsole> MakeConsole(Container& parent, std::string name) override;
  std::unique_ptr<MenuBar> MakeMenuBar(Container& parent, std::string name) override;
  std::unique_ptr<Browser> MakeBrowser(Container& parent, std::string name) override;

 private:
  static gboolean OnStopRequest(gint fd, GIOCondition condition, gpointer data);

  guint stop_source_ = 0;
  SystemClock clock_;
  int allocating_ = 0;
  WebKitWebContext* web_context_ = nullptr;
  WebKitSettings* web_settings_ = nullptr;
  std::vector<WebKitWebView*> web_views_;
  // Made by PrepareWebView and not yet handed out; floating, so that the pane that takes it owns it.
  WebKitWebView* prepared_view_ = nullptr;
  // Made by StartBrowserEngine beside the prepared view, handed out after it; floating too.
  WebKitWebView* engine_view_ = nullptr;

  // Web views share one web context and settings, and are made related to one another so that
  // every pane lives in one web process. Each has the page-command script and its own
  // kCommandMessageHandler, through which the script offers jumps within a page.
  WebKitWebView* MakeWebView();
};

// What every GTK control offers its parent: the widget that goes into the parent's layout and,
// for containers, the layout widget its own children go into.
class NativeControl {
 public:
  virtual ~NativeControl() = default;
  virtual GtkWidget* Outer() const = 0;
  virtual GtkWidget* ChildLayout() const { return nullptr; }
};

// The layout widget: a GtkFixed whose children are placed at their controls' bounds. The
// owner is told the size the layout got (forms take their client size from it) and paints the
// background in its colour.
class LayoutOwner {
 public:
  virtual ~LayoutOwner() = default;
  virtual void LayoutAllocated(int width, int height) = 0;
  virtual Color Background() const = 0;
};
GtkWidget* NewLayout(LayoutOwner& owner);
void LayoutPut(GtkWidget* layout, GtkWidget* child, Control& control);
// The control that a widget in a layout stands for.
Control* ControlOf(GtkWidget* widget);
// Asks the parent's layout to place its children again.
void QueueParentLayout(const Control& control);
// Adds a control's outer widget to its parent's layout.
void AttachToParent(Control& control, GtkWidget* outer);

// Colours and fonts through a style sheet of the widget's own.
void ApplyStyle(GtkWidget* widget, std::string_view selector, Color background, const ControlFont& font);
std::string CssColor(Color color);
// Captions with "&" access keys, Windows-1251, to GTK's UTF-8 with "_".
std::string MnemonicText(std::string_view cp1251);
// The GDK key value and modifiers of a shortcut (for the menu's accelerator labels), and the
// virtual key code of a key event, read from the keyboard's first (Latin) layout so that
// shortcuts work whatever layout is active.
void ShortcutToAccelerator(const Shortcut& shortcut, guint& key, GdkModifierType& modifiers);
int KeyCodeOfEvent(const GdkEventKey* event);

std::unique_ptr<Form> NewGtkForm(GtkGui& gui, std::string name);
std::unique_ptr<Panel> NewGtkPanel(GtkGui& gui, Container& parent, std::string name);
std::unique_ptr<Splitter> NewGtkSplitter(GtkGui& gui, Container& parent, std::string name);
std::unique_ptr<Label> NewGtkLabel(GtkGui& gui, Container& parent, std::string name);
std::unique_ptr<Button> NewGtkButton(GtkGui& gui, Container& parent, std::string name);
std::unique_ptr<Edit> NewGtkEdit(GtkGui& gui, Container& parent, std::string name);
std::unique_ptr<ComboBox> NewGtkComboBox(GtkGui& gui, Container& parent, std::string name);
std::unique_ptr<RichConsole> NewGtkConsole(GtkGui& gui, Container& parent, std::string name);
std::unique_ptr<MenuBar> NewGtkMenuBar(GtkGui& gui, Container& parent, std::string name);
std::unique_ptr<Browser> NewGtkBrowser(GtkGui& gui, Container& parent, std::string name);

// The window a dialog belongs to: the active one, else the main form's.
GtkWindow* DialogParent();

}  // namespace platform::gtk
