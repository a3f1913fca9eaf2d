// GtkPanel, GtkSplitter, GtkLabelControl, GtkButtonControl, GtkEditControl, GtkComboControl,
// GtkConsole, GtkMenuBarControl: the GTK widgets behind panels, splitters, labels, buttons, edits,
// combo boxes, the console and the menu bar.
#include <map>

#include "platform/files/textcodec.h"
#include "platform/gtk/gtkcontrols.h"

namespace platform::gtk {
namespace {

// ---- Panel ---------------------------------------------------------------------------------

// An event box (for clicks) around a layout widget (for the children and the colour).
class GtkPanel final : public GtkControl<Panel>, public LayoutOwner {
 public:
  // The event box gets no window of its own, so the layout inside it paints the panel's background
  // while the box still receives the button releases that it asks for.
  GtkPanel(GtkGui& gui, Container& parent, std::string name)
      : GtkControl<Panel>(gui, parent, std::move(name), gtk_event_box_new()), layout_(NewLayout(*this)) {
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(Outer()), FALSE);
    gtk_container_add(GTK_CONTAINER(Outer()), layout_);
    gtk_widget_show(layout_);
    gtk_widget_add_events(Outer(), GDK_BUTTON_RELEASE_MASK);
    Connect(Outer(), "button-release-event", G_CALLBACK(&GtkPanel::OnRelease), this);
    Attach();
  }
  // The child controls go first, while the layout they sit in still exists; the GtkControl
  // destructor then cuts the signals and destroys the event box, and the layout with it.
  ~GtkPanel() override { DestroyControls(); }

  // Child controls are placed in the layout, not in the event box that goes into the parent.
  GtkWidget* ChildLayout() const override { return layout_; }
  // Unlike the form, the panel does not write the size its layout receives back into its bounds.
  void LayoutAllocated(int, int) override {}
  // The layout owner's background is the panel's own colour, so a colour change needs only a
  // redraw.
  Color Background() const override { return GetColor(); }

 protected:
  // The colour is not applied as a style; the layout repaints itself with Background().
  void ColorChanged() override { gtk_widget_queue_draw(layout_); }
  // The style carries the theme colour and only the font; the panel's own colour comes from
  // Background().
  void FontChanged() override { ApplyStyle(Outer(), "*", kThemeColor, Font()); }

 private:
  // A click that the panel takes goes no further (to the form below it).
  static gboolean OnRelease(GtkWidget*, GdkEventButton* event, GtkPanel* self) {
    // Other buttons, and any click when no OnClick handler is set, return FALSE so the release
    // goes on to the form.
    if (event->button != 1 || !self->OnClick) return FALSE;
    self->Backend().Dispatch([self] { self->Click(); });
    return TRUE;
  }

  // Owned by the event box it was added to; it is not referenced separately.
  GtkWidget* layout_;
};

// ---- Splitter ------------------------------------------------------------------------------

class GtkSplitter final : public GtkControl<Splitter> {
 public:
  // The event box keeps its own window here, which the cursor is set on and which receives
  // presses, releases and pointer motion.
  GtkSplitter(GtkGui& gui, Container& parent, std::string name)
      : GtkControl<Splitter>(gui, parent, std::move(name), gtk_event_box_new()) {
    gtk_widget_add_events(Outer(), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    // The cursor needs the GdkWindow, which exists only once the widget is realized.
    Connect(Outer(), "realize", G_CALLBACK(&GtkSplitter::OnRealize), this);
    Connect(Outer(), "button-press-event", G_CALLBACK(&GtkSplitter::OnPress), this);
    Connect(Outer(), "button-release-event", G_CALLBACK(&GtkSplitter::OnRelease), this);
    Connect(Outer(), "motion-notify-event", G_CALLBACK(&GtkSplitter::OnMotion), this);
    Connect(Outer(), "draw", G_CALLBACK(&GtkSplitter::OnDraw), this);
    Attach();
  }

 protected:
  // OnDraw paints the colour itself, so a colour change only needs a redraw.
  void ColorChanged() override { gtk_widget_queue_draw(Outer()); }

 private:
  // Left or right alignment drags along x and shows a column-resize cursor; any other alignment
  // drags along y.
  bool Horizontal() const { return GetAlign() == Align::Left || GetAlign() == Align::Right; }

  static void OnRealize(GtkWidget* widget, GtkSplitter* self) {
    GdkCursor* cursor =
        gdk_cursor_new_from_name(gtk_widget_get_display(widget), self->Horizontal() ? "col-resize" : "row-resize");
    gdk_window_set_cursor(gtk_widget_get_window(widget), cursor);
    // The cursor is null when the theme has no cursor of that name; otherwise the window holds its
    // own reference and this one is dropped.
    if (cursor != nullptr) g_object_unref(cursor);
  }
  static gboolean OnPress(GtkWidget*, GdkEventButton* event, GtkSplitter* self) {
    if (event->button != 1) return FALSE;
    self->dragging_ = true;
    // Root coordinates are used because the splitter itself moves while it is dragged, which would
    // shift widget-relative positions.
    self->last_ = self->Horizontal() ? event->x_root : event->y_root;
    return TRUE;
  }
  // A release of any button ends the drag.
  static gboolean OnRelease(GtkWidget*, GdkEventButton*, GtkSplitter* self) {
    self->dragging_ = false;
    return TRUE;
  }
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, GtkSplitter* self) {
    if (!self->dragging_) return FALSE;
    const double position = self->Horizontal() ? event->x_root : event->y_root;
    // Truncated to whole pixels; the fraction stays in the gap between the pointer and last_ and
    // counts in a later motion.
    const int delta = static_cast<int>(position - self->last_);
    if (delta == 0) return TRUE;
    // Only the part of the move that the limits allowed counts, so the bar stays under the mouse.
    const int before = self->Horizontal() ? self->Left() : self->Top();
    self->Backend().Dispatch([self, delta] { self->DragBy(delta); });
    const int after = self->Horizontal() ? self->Left() : self->Top();
    // Example: last_ is 100, the pointer reaches 110 and the limits let the bar move only 4, so
    // last_ becomes 104 and the next motion at 112 asks for 8.
    self->last_ += after - before;
    return TRUE;
  }
  // An RGB colour is painted as it is; otherwise the theme background is darkened to 80% so the
  // bar stands out. FALSE lets any later handler draw too.
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cairo, GtkSplitter* self) {
    const Color color = self->GetColor();
    if (IsRgbColor(color)) {
      cairo_set_source_rgb(cairo, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0);
    } else {
      GdkRGBA rgba;
      gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), "theme_bg_color", &rgba);
      cairo_set_source_rgb(cairo, rgba.red * 0.8, rgba.green * 0.8, rgba.blue * 0.8);
    }
    cairo_paint(cairo);
    return FALSE;
  }

  bool dragging_ = false;
  // Pointer position along the drag axis, in root coordinates, at which the bar was last in step
  // with the mouse.
  double last_ = 0;
};

// ---- Label and button ----------------------------------------------------------------------

class GtkLabelControl final : public GtkControl<Label> {
 public:
  // The text sits at the top left of the label's bounds instead of being centred.
  GtkLabelControl(GtkGui& gui, Container& parent, std::string name)
      : GtkControl<Label>(gui, parent, std::move(name), gtk_label_new(nullptr)) {
    gtk_label_set_xalign(GTK_LABEL(Outer()), 0);
    gtk_label_set_yalign(GTK_LABEL(Outer()), 0);
    Attach();
  }

 protected:
  void CaptionChanged() override {
    // MnemonicText turns an & into GTK's underscore mnemonic, keeps a doubled && as one &, and
    // converts from code page 1251 to UTF-8.
    gtk_label_set_text_with_mnemonic(GTK_LABEL(Outer()), MnemonicText(Caption()).c_str());
  }
};

class GtkButtonControl final : public GtkControl<Button> {
 public:
  GtkButtonControl(GtkGui& gui, Container& parent, std::string name)
      : GtkControl<Button>(gui, parent, std::move(name), gtk_button_new()) {
    // Without use_underline the underscores that MnemonicText produces would show as text instead
    // of marking the access key.
    gtk_button_set_use_underline(GTK_BUTTON(Outer()), TRUE);
    Connect(Outer(), "clicked", G_CALLBACK(&GtkButtonControl::OnClicked), this);
    Attach();
  }

 protected:
  void CaptionChanged() override { gtk_button_set_label(GTK_BUTTON(Outer()), MnemonicText(Caption()).c_str()); }

 private:
  static void OnClicked(GtkButton*, GtkButtonControl* self) {
    self->Backend().Dispatch([self] { self->Click(); });
  }
};

// ---- Edit and combo box --------------------------------------------------------------------

class GtkEditControl final : public GtkControl<Edit> {
 public:
  GtkEditControl(GtkGui& gui, Container& parent, std::string name)
      : GtkControl<Edit>(gui, parent, std::move(name), gtk_entry_new()) {
    // Shown in place of each character while Password() makes the entry invisible.
    gtk_entry_set_invisible_char(GTK_ENTRY(Outer()), '*');
    // The handler id is kept so that text set by the program can be written without firing it.
    changed_ = Connect(Outer(), "changed", G_CALLBACK(&GtkEditControl::OnChanged), this);
    Attach();
  }

 protected:
  // The handler is blocked so that text coming from the program is not reported back as a change
  // made by the user.
  void TextChanged() override {
    g_signal_handler_block(Outer(), changed_);
    gtk_entry_set_text(GTK_ENTRY(Outer()), Cp1251ToUtf8(Text()).c_str());
    g_signal_handler_unblock(Outer(), changed_);
  }
  void PasswordChanged() override { gtk_entry_set_visibility(GTK_ENTRY(Outer()), !Password()); }

 private:
  static void OnChanged(GtkEditable* editable, GtkEditControl* self) {
    // The entry holds UTF-8; the program's text is code page 1251.
    std::string text = Utf8ToCp1251(gtk_entry_get_text(GTK_ENTRY(editable)));
    self->Backend().Dispatch([self, &text] { self->UpdateTextFromNative(std::move(text)); });
  }

  gulong changed_ = 0;
};

class GtkComboControl final : public GtkControl<ComboBox> {
 public:
  GtkComboControl(GtkGui& gui, Container& parent, std::string name)
      : GtkControl<ComboBox>(gui, parent, std::move(name), gtk_combo_box_text_new()) {
    // The id is kept so that changes made by the program can be written with the handler blocked.
    changed_ = Connect(Outer(), "changed", G_CALLBACK(&GtkComboControl::OnChanged), this);
    Attach();
  }

 protected:
  // The list is rebuilt from scratch; remove_all and set_active would each fire changed, hence the
  // block around both.
  void ItemsChanged() override {
    g_signal_handler_block(Outer(), changed_);
    auto* combo = GTK_COMBO_BOX_TEXT(Outer());
    gtk_combo_box_text_remove_all(combo);
    for (const std::string& item : Items()) gtk_combo_box_text_append_text(combo, Cp1251ToUtf8(item).c_str());
    // An index of -1 leaves nothing selected.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), ItemIndex());
    g_signal_handler_unblock(Outer(), changed_);
  }
  void ItemIndexChanged() override {
    g_signal_handler_block(Outer(), changed_);
    gtk_combo_box_set_active(GTK_COMBO_BOX(Outer()), ItemIndex());
    g_signal_handler_unblock(Outer(), changed_);
  }

 private:
  static void OnChanged(GtkComboBox* combo, GtkComboControl* self) {
    // -1 when no item is selected.
    const int index = gtk_combo_box_get_active(combo);
    self->Backend().Dispatch([self, index] { self->UpdateIndexFromNative(index); });
  }

  gulong changed_ = 0;
};

// ---- Console -------------------------------------------------------------------------------

class GtkConsole final : public GtkControl<RichConsole> {
 public:
  // A scrolled window around a text view that shows text but cannot be edited, has no cursor and
  // does not wrap, with both scroll bars always shown.
  GtkConsole(GtkGui& gui, Container& parent, std::string name)
      : GtkControl<RichConsole>(gui, parent, std::move(name), gtk_scrolled_window_new(nullptr, nullptr)),
        view_(gtk_text_view_new()) {
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(Outer()), GTK_POLICY_ALWAYS, GTK_POLICY_ALWAYS);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view_), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view_), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view_), GTK_WRAP_NONE);
    gtk_container_add(GTK_CONTAINER(Outer()), view_);
    gtk_widget_show(view_);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    // Right gravity keeps the mark at the end of the buffer as text is inserted there, so it can
    // be scrolled to after each line.
    end_mark_ = gtk_text_buffer_create_mark(buffer, nullptr, &end, FALSE);
    Attach();
  }

 protected:
  void ColorChanged() override { Restyle(); }
  void FontChanged() override { Restyle(); }
  void LineAdded(const Line& line) override {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    // A newline goes before every line except the first, so the buffer never ends in an empty
    // line: after lines "a" and "b" it holds "a\nb".
    const std::string text = (gtk_text_buffer_get_char_count(buffer) > 0 ? "\n" : "") + Cp1251ToUtf8(line.text);
    // Only an RGB colour gets a tag; any other line takes the text colour from the view's style.
    if (IsRgbColor(line.color)) {
      gtk_text_buffer_insert_with_tags(buffer, &end, text.c_str(), -1, TagFor(line.color), nullptr);
    } else {
      gtk_text_buffer_insert(buffer, &end, text.c_str(), -1);
    }
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(view_), end_mark_);
  }
  // The tags stay in the buffer's tag table and in tags_, so later lines of a known colour reuse
  // them.
  void Cleared() override { gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_)), "", 0); }

 private:
  // Both selectors are styled so that the colour and font reach the text area as well as the view.
  void Restyle() { ApplyStyle(view_, "textview, textview text", GetColor(), Font()); }

  // One anonymous tag per colour, created on first use and kept in the buffer's tag table for the
  // life of the view.
  GtkTextTag* TagFor(Color color) {
    auto found = tags_.find(color);
    if (found != tags_.end()) return found->second;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_));
    GtkTextTag* tag = gtk_text_buffer_create_tag(buffer, nullptr, "foreground", CssColor(color).c_str(), nullptr);
    tags_.emplace(color, tag);
    return tag;
  }

  GtkWidget* view_;
  GtkTextMark* end_mark_ = nullptr;
  std::map<Color, GtkTextTag*> tags_;
};

// ---- Menu bar ------------------------------------------------------------------------------

class GtkMenuBarControl final : public GtkControl<MenuBar> {
 public:
  GtkMenuBarControl(GtkGui& gui, Container& parent, std::string name)
      : GtkControl<MenuBar>(gui, parent, std::move(name), gtk_menu_bar_new()) {
    Attach();
  }

 protected:
  void MenuAdded(const Menu& menu) override {
    // Each menu becomes one top-level item whose submenu holds its entries, in the order of
    // menu.items.
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(MnemonicText(menu.caption).c_str());
    GtkWidget* submenu = gtk_menu_new();
    for (const Item& item : menu.items) {
      GtkWidget* entry = gtk_menu_item_new_with_mnemonic(MnemonicText(item.caption).c_str());
      guint key = 0;
      GdkModifierType modifiers{};
      // Sets key to 0 when the action's shortcut has no GDK key, and then no accelerator is shown.
      ShortcutToAccelerator(item.action->shortcut, key, modifiers);
      // The shortcut is only shown here; the form runs it whether the menu is shown or not.
      if (key != 0) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(entry))), key, modifiers);
      // Only the pointer is stored on the entry; OnActivate reads it back from there.
      g_object_set_data(G_OBJECT(entry), "rusqor-action", item.action);
      // Recorded by Connect, so this handler is cut when the menu bar goes.
      Connect(entry, "activate", G_CALLBACK(&GtkMenuBarControl::OnActivate), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(submenu), entry);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(Outer()), top);
    // New menu widgets start hidden; show_all shows the top item, its submenu and every entry.
    gtk_widget_show_all(top);
  }

 private:
  static void OnActivate(GtkMenuItem* entry, GtkMenuBarControl* self) {
    auto* action = static_cast<Action*>(g_object_get_data(G_OBJECT(entry), "rusqor-action"));
    // An entry without a stored action does nothing.
    if (action != nullptr) self->Backend().Dispatch([action] { action->Execute(); });
  }
};

}  // namespace

// Each factory hides the GTK class behind the backend's abstract control type.
std::unique_ptr<Panel> NewGtkPanel(GtkGui& gui, Container& parent, std::string name) {
  return std::make_unique<GtkPanel>(gui, parent, std::move(name));
}
std::unique_ptr<Splitter> NewGtkSplitter(GtkGui& gui, Container& parent, std::string name) {
  return std::make_unique<GtkSplitter>(gui, parent, std::move(name));
}
std::unique_ptr<Label> NewGtkLabel(GtkGui& gui, Container& parent, std::string name) {
  return std::make_unique<GtkLabelControl>(gui, parent, std::move(name));
}
std::unique_ptr<Button> NewGtkButton(GtkGui& gui, Container& parent, std::string name) {
  return std::make_unique<GtkButtonControl>(gui, parent, std::move(name));
}
std::unique_ptr<Edit> NewGtkEdit(GtkGui& gui, Container& parent, std::string name) {
  return std::make_unique<GtkEditControl>(gui, parent, std::move(name));
}
std::unique_ptr<ComboBox> NewGtkComboBox(GtkGui& gui, Container& parent, std::string name) {
  return std::make_unique<GtkComboControl>(gui, parent, std::move(name));
}
std::unique_ptr<RichConsole> NewGtkConsole(GtkGui& gui, Container& parent, std::string name) {
  return std::make_unique<GtkConsole>(gui, parent, std::move(name));
}
std::unique_ptr<MenuBar> NewGtkMenuBar(GtkGui& gui, Container& parent, std::string name) {
  return std::make_unique<GtkMenuBarControl>(gui, parent, std::move(name));
}

}  // namespace platform::gtk
