// RusqorLayout, the layout widget: a GtkFixed that places each child at the bounds of the control
// it stands for, so the shared model (controls.cpp) decides the whole layout, as in the headless
// backend.
#include <algorithm>
#include <cstdio>

#include "platform/files/textcodec.h"
#include "platform/gtk/gtkgui.h"

namespace {

struct RusqorLayout {
  GtkFixed parent_instance;
  platform::gtk::LayoutOwner* owner;
};

struct RusqorLayoutClass {
  GtkFixedClass parent_class;
};

G_DEFINE_TYPE(RusqorLayout, rusqor_layout, GTK_TYPE_FIXED)

constexpr char kControlKey[] = "rusqor-control";
constexpr char kStyleKey[] = "rusqor-style";

RusqorLayout* AsLayout(GtkWidget* widget) { return reinterpret_cast<RusqorLayout*>(widget); }

void LayoutSizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  RusqorLayout* layout = AsLayout(widget);
  if (layout->owner == nullptr) return;
  layout->owner->LayoutAllocated(allocation->width, allocation->height);
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* item = children; item != nullptr; item = item->next) {
    GtkWidget* child = GTK_WIDGET(item->data);
    const platform::Control* control = platform::gtk::ControlOf(child);
    if (!gtk_widget_get_visible(child)) continue;
    if (control == nullptr) {
      // A widget that no control stands for (a video picture) keeps the place and size it was
      // given on the layout itself.
      GtkRequisition size;
      gtk_widget_get_preferred_size(child, &size, nullptr);
      gint x = 0;
      gint y = 0;
      gtk_container_child_get(GTK_CONTAINER(widget), child, "x", &x, "y", &y, nullptr);
      GtkAllocation place{allocation->x + x, allocation->y + y, size.width, size.height};
      gtk_widget_size_allocate(child, &place);
      continue;
    }
    // GTK wants the size asked before it is given; a widget never gets less than its minimum.
    GtkRequisition minimum;
    gtk_widget_get_preferred_size(child, &minimum, nullptr);
    const platform::Rect& bounds = control->Bounds();
    GtkAllocation place{allocation->x + bounds.left, allocation->y + bounds.top, std::max(bounds.width, minimum.width),
                        std::max(bounds.height, minimum.height)};
    gtk_widget_size_allocate(child, &place);
  }
  g_list_free(children);
}

// The layout asks for no size of its own: the model gives every size, and windows keep their
// own minimum.
void LayoutPreferredSize(GtkWidget*, gint* minimum, gint* natural) {
  *minimum = 0;
  *natural = 0;
}

gboolean LayoutDraw(GtkWidget* widget, cairo_t* cairo) {
  RusqorLayout* layout = AsLayout(widget);
  if (layout->owner != nullptr) {
    const platform::Color color = layout->owner->Background();
    if (platform::IsRgbColor(color)) {
      cairo_save(cairo);
      cairo_set_source_rgb(cairo, platform::RedOf(color) / 255.0, platform::GreenOf(color) / 255.0,
                           platform::BlueOf(color) / 255.0);
      cairo_rectangle(cairo, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
      cairo_fill(cairo);
      cairo_restore(cairo);
    } else {
      // A panel in the theme's colour hides what lies below it, as the form's own background does.
      GdkRGBA theme{};
      if (gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), "theme_bg_color", &theme)) {
        cairo_save(cairo);
        gdk_cairo_set_source_rgba(cairo, &theme);
        cairo_rectangle(cairo, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
        cairo_fill(cairo);
        cairo_restore(cairo);
      }
    }
  }
  return GTK_WIDGET_CLASS(rusqor_layout_parent_class)->draw(widget, cairo);
}

void rusqor_layout_class_init(RusqorLayoutClass* layout_class) {
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(layout_class);
  widget_class->size_allocate = LayoutSizeAllocate;
  widget_class->get_preferred_width = LayoutPreferredSize;
  widget_class->get_preferred_height = LayoutPreferredSize;
  widget_class->draw = LayoutDraw;
}

void rusqor_layout_init(RusqorLayout* layout) { layout->owner = nullptr; }

}  // namespace

namespace platform::gtk {

GtkWidget* NewLayout(LayoutOwner& owner) {
  auto* widget = GTK_WIDGET(g_object_new(rusqor_layout_get_type(), nullptr));
  AsLayout(widget)->owner = &owner;
  return widget;
}

void LayoutPut(GtkWidget* layout, GtkWidget* child, Control& control) {
  g_object_set_data(G_OBJECT(child), kControlKey, &control);
  gtk_fixed_put(GTK_FIXED(layout), child, 0, 0);
}

Control* ControlOf(GtkWidget* widget) {
  return static_cast<Control*>(g_object_get_data(G_OBJECT(widget), kControlKey));
}

void QueueParentLayout(const Control& control) {
  const auto* parent = dynamic_cast<const NativeControl*>(control.Parent());
  if (parent == nullptr || parent->ChildLayout() == nullptr) return;
  // Inside a layout pass the children are placed right after the model changed.
  if (static_cast<const GtkGui&>(control.Backend()).Allocating()) return;
  gtk_widget_queue_allocate(parent->ChildLayout());
}

void AttachToParent(Control& control, GtkWidget* outer) {
  const auto* parent = dynamic_cast<const NativeControl*>(control.Parent());
  if (parent == nullptr || parent->ChildLayout() == nullptr) return;
  LayoutPut(parent->ChildLayout(), outer, control);
  gtk_widget_set_visible(outer, control.Visible());
}

std::string CssColor(Color color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", RedOf(color), GreenOf(color), BlueOf(color));
  return text;
}

void ApplyStyle(GtkWidget* widget, std::string_view selector, Color background, const ControlFont& font) {
  std::string rules;
  if (IsRgbColor(background)) rules += "background-color: " + CssColor(background) + "; background-image: none; ";
  if (!font.name.empty()) rules += "font-family: \"" + Cp1251ToUtf8(font.name) + "\"; ";
  if (font.height > 0) rules += "font-size: " + std::to_string(font.height) + "px; ";
  if (IsRgbColor(font.color)) rules += "color: " + CssColor(font.color) + "; ";
  auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), kStyleKey));
  if (provider == nullptr) {
    if (rules.empty()) return;
    provider = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(widget), kStyleKey, provider, g_object_unref);
  }
  const std::string css = std::string(selector) + " { " + rules + "}";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
}

}  // namespace platform::gtk
