// GtkFormWindow: forms as GTK top-level windows. The window holds an event box (clicks) around the
// layout widget that places the form's controls.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/files/textcodec.h"
#include "platform/gtk/gtkgui.h"

namespace platform::gtk {
namespace {

// Set on a window's widget to the window itself while it stays on top and to null otherwise, so
// RaiseStayOnTopWindows can pick those windows out of all top-levels.
constexpr char kStayOnTopKey[] = "rusqor-stay-on-top";

class GtkFormWindow final : public Form, public NativeControl, public LayoutOwner {
 public:
  // The window is sunk and referenced for the form's lifetime; content_ and layout_ belong to the
  // window through the containers they are added to.
  GtkFormWindow(GtkGui& gui, std::string name)
      : Form(gui, std::move(name)),
        window_(GTK_WIDGET(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL)))),
        content_(gtk_event_box_new()),
        layout_(NewLayout(*this)) {
    // With no window of its own the event box lets the layout paint the background while it still
    // gets the releases of clicks on the form.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(content_), FALSE);
    gtk_container_add(GTK_CONTAINER(content_), layout_);
    gtk_container_add(GTK_CONTAINER(window_), content_);
    gtk_widget_show(layout_);
    gtk_widget_show(content_);
    gtk_widget_add_events(content_, GDK_BUTTON_RELEASE_MASK);
    Connect(window_, "delete-event", G_CALLBACK(&GtkFormWindow::OnDelete));
    Connect(window_, "map-event", G_CALLBACK(&GtkFormWindow::OnMap));
    Connect(window_, "key-press-event", G_CALLBACK(&GtkFormWindow::OnKeyPress));
    Connect(window_, "configure-event", G_CALLBACK(&GtkFormWindow::OnConfigure));
    Connect(window_, "window-state-event", G_CALLBACK(&GtkFormWindow::OnWindowState));
    Connect(window_, "notify::is-active", G_CALLBACK(&GtkFormWindow::OnActiveChanged));
    Connect(content_, "button-release-event", G_CALLBACK(&GtkFormWindow::OnRelease));
    // The window starts as small as possible; the form's real size arrives through BoundsChanged.
    gtk_window_resize(GTK_WINDOW(window_), 1, 1);
    // Applied before the window is realized, so that the type hint can still be chosen.
    StyleChanged();
  }

  // Controls go first, then the signals are cut so that no handler reaches a form that is half
  // gone, then the window is destroyed and the form's reference dropped.
  ~GtkFormWindow() override {
    DestroyControls();
    for (const auto& [instance, handler] : handlers_) g_signal_handler_disconnect(instance, handler);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }

  GtkWidget* Outer() const override { return window_; }
  GtkWidget* ChildLayout() const override { return layout_; }
  Color Background() const override { return GetColor(); }
  void LayoutAllocated(int width, int height) override {
    // An allocation equal to the form's size, such as the one caused by BoundsChanged's own
    // resize, is not written back.
    if (width == Width() && height == Height()) return;
    GtkGui::AllocationScope scope(static_cast<GtkGui&>(Backend()));
    // Example: the user drags the window to 640x480 while the form holds 600x400; the bounds
    // become 640x480 at the same Left and Top.
    Backend().Dispatch([&] { UpdateBoundsFromNative({Left(), Top(), width, height}); });
  }

 protected:
  void BoundsChanged() override {
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_move(window, Left(), Top());
    // A zero or negative width or height becomes 1.
    gtk_window_resize(window, std::max(1, Width()), std::max(1, Height()));
    ApplyFixedSize();
  }

  // GTK sizes a window that the user cannot resize to what its content asks for, so the form's
  // own size becomes the content's request.
  void ApplyFixedSize() {
    // A resizable window takes its size from gtk_window_resize, so any fixed request is lifted.
    if (gtk_window_get_resizable(GTK_WINDOW(window_))) {
      gtk_widget_set_size_request(layout_, -1, -1);
    } else {
      gtk_widget_set_size_request(layout_, std::max(1, Width()), std::max(1, Height()));
    }
  }
  // Mapping the window on show fires OnMap, which raises the stay-on-top windows again.
  void VisibleChanged() override { gtk_widget_set_visible(window_, Visible()); }

  // Without a window manager nothing keeps a stay-on-top window above one shown after it (the
  // intro screen above the main window that is built behind it), so they are raised again.
  static void RaiseStayOnTopWindows() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      GtkWidget* widget = GTK_WIDGET(item->data);
      if (g_object_get_data(G_OBJECT(widget), kStayOnTopKey) == nullptr || !gtk_widget_get_visible(widget)) continue;
      if (GdkWindow* native = gtk_widget_get_window(widget)) gdk_window_raise(native);
    }
    g_list_free(windows);
  }
  void ColorChanged() override { gtk_widget_queue_draw(layout_); }
  // The style carries the theme colour and only the font; the form's colour reaches the layout
  // through Background().
  void FontChanged() override { ApplyStyle(window_, "*", kThemeColor, Font()); }
  void CaptionChanged() override { gtk_window_set_title(GTK_WINDOW(window_), Cp1251ToUtf8(Caption()).c_str()); }

  void StyleChanged() override {
    GtkWindow* window = GTK_WINDOW(window_);
    const BorderStyle style = GetBorderStyle();
    // Only the two sizeable styles let the user resize the window; ApplyFixedSize follows because
    // it depends on this.
    gtk_window_set_resizable(window, style == BorderStyle::Sizeable || style == BorderStyle::SizeableToolWindow);
    ApplyFixedSize();
    gtk_window_set_decorated(window, style != BorderStyle::None && CaptionBar());
    // The type hint only takes effect before the window is realized, so later style changes leave
    // it as it was.
    if (!gtk_widget_get_realized(window_)) {
      GdkWindowTypeHint hint = GDK_WINDOW_TYPE_HINT_NORMAL;
      if (style == BorderStyle::ToolWindow || style == BorderStyle::SizeableToolWindow) {
        hint = GDK_WINDOW_TYPE_HINT_UTILITY;
      }
      if (style == BorderStyle::Dialog) hint = GDK_WINDOW_TYPE_HINT_DIALOG;
      gtk_window_set_type_hint(window, hint);
    }
    gtk_window_set_keep_above(window, StayOnTop());
    g_object_set_data(G_OBJECT(window_), kStayOnTopKey, StayOnTop() ? window_ : nullptr);
    // The minimum size is never below 1 by 1.
    GdkGeometry geometry{};
    geometry.min_width = std::max(1, MinWindowWidth());
    geometry.min_height = std::max(1, MinWindowHeight());
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }

  void WindowStateChanged() override {
    GtkWindow* window = GTK_WINDOW(window_);
    switch (GetWindowState()) {
      case WindowState::Maximized:
        // Deiconifying first brings a minimized window back before it is maximized.
        gtk_window_deiconify(window);
        gtk_window_maximize(window);
        break;
      case WindowState::Minimized: gtk_window_iconify(window); break;
      case WindowState::Normal:
        gtk_window_deiconify(window);
        gtk_window_unmaximize(window);
        break;
    }
  }

  void BringToFrontRequested() override {
    gtk_window_present(GTK_WINDOW(window_));
    // A normal window brought forward would cover the stay-on-top windows, so they are raised
    // above it.
    if (!StayOnTop()) RaiseStayOnTopWindows();
  }

  static gboolean OnMap(GtkWidget*, GdkEvent*, GtkFormWindow* self) {
    if (!self->StayOnTop()) RaiseStayOnTopWindows();
    return FALSE;
  }

  // The window becomes transient for the main form when another form is the main one and is
  // visible; the loop then runs events until a modal result is set, the form is hidden or the
  // program is ending.
  void WaitModal() override {
    GtkWindow* window = GTK_WINDOW(window_);
    Form* main = Backend().MainForm();
    if (main != nullptr && main != this && main->Visible()) {
      gtk_window_set_transient_for(window, GTK_WINDOW(dynamic_cast<NativeControl&>(*main).Outer()));
    }
    gtk_window_set_modal(window, TRUE);
    while (GetModalResult() == mrNone && Visible() && !Backend().Terminated()) g_main_context_iteration(nullptr, TRUE);
    gtk_window_set_modal(window, FALSE);
  }

 private:
  void Connect(gpointer instance, const char* signal, GCallback callback) {
    handlers_.emplace_back(instance, g_signal_connect(instance, signal, callback, this));
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkFormWindow* self) {
    self->Backend().Dispatch([self] { self->Close(); });
    // TRUE keeps GTK from destroying the window; Close decides what happens to the form.
    return TRUE;
  }

  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, GtkFormWindow* self) {
    const int key = KeyCodeOfEvent(event);
    // Keys with no code are left to GTK and the focused widget.
    if (key == 0) return FALSE;
    const KeyModifiers modifiers{(event->state & GDK_SHIFT_MASK) != 0, (event->state & GDK_CONTROL_MASK) != 0,
                                 (event->state & GDK_MOD1_MASK) != 0};
    bool handled = false;
    self->Backend().Dispatch([&] { handled = self->KeyDown(key, modifiers); });
    // A key the form handles goes no further, so the focused widget does not see it.
    return handled ? TRUE : FALSE;
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, GtkFormWindow* self) {
    // Only the position is taken from here; the size reaches the form through LayoutAllocated.
    if (event->x != self->Left() || event->y != self->Top()) {
      self->UpdateBoundsFromNative({event->x, event->y, self->Width(), self->Height()});
    }
    return FALSE;
  }

  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, GtkFormWindow* self) {
    WindowState state = WindowState::Normal;
    if ((event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0) state = WindowState::Maximized;
    // Checked last, so a window that is both maximized and iconified counts as minimized.
    if ((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0) state = WindowState::Minimized;
    self->UpdateWindowStateFromNative(state);
    return FALSE;
  }

  static void OnActiveChanged(GtkWindow* window, GParamSpec*, GtkFormWindow* self) {
    const bool active = gtk_window_is_active(window) != FALSE;
    self->Backend().Dispatch([self, active] { self->UpdateActiveFromNative(active); });
  }

  static gboolean OnRelease(GtkWidget*, GdkEventButton* event, GtkFormWindow* self) {
    if (event->button == 1) self->Backend().Dispatch([self] { self->Click(); });
    // FALSE lets the release go on to any other handler.
    return FALSE;
  }

  GtkWidget* window_;
  GtkWidget* content_;
  GtkWidget* layout_;
  // Every signal connection of the form, cut in the destructor before the window is destroyed.
  std::vector<std::pair<gpointer, gulong>> handlers_;
};

}  // namespace

std::unique_ptr<Form> NewGtkForm(GtkGui& gui, std::string name) {
  return std::make_unique<GtkFormWindow>(gui, std::move(name));
}

}  // namespace platform::gtk
