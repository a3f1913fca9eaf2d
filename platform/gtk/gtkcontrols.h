#pragma once
// GtkControl, the common part of the GTK controls: the outer widget that goes into the parent's
// layout, its signal connections (cut before the widget goes) and the state every control mirrors.
#include <utility>
#include <vector>

#include "platform/gtk/gtkgui.h"

namespace platform::gtk {

template <class Base>
class GtkControl : public Base, public NativeControl {
 public:
  GtkControl(GtkGui& gui, Container& parent, std::string name, GtkWidget* outer)
      : Base(gui, &parent, std::move(name)), outer_(GTK_WIDGET(g_object_ref_sink(outer))) {}
  ~GtkControl() override {
    for (const auto& [instance, handler] : handlers_) g_signal_handler_disconnect(instance, handler);
    gtk_widget_destroy(outer_);
    g_object_unref(outer_);
  }

  GtkWidget* Outer() const override { return outer_; }

 protected:
  // The most derived constructor calls this once its widgets are set up.
  void Attach() { AttachToParent(*this, outer_); }
  // Signals whose handler gets self; every connection is cut when the control goes.
  template <class Self>
  gulong Connect(gpointer instance, const char* signal, GCallback callback, Self* self) {
    const gulong handler = g_signal_connect(instance, signal, callback, self);
    handlers_.emplace_back(instance, handler);
    return handler;
  }

  void BoundsChanged() override { QueueParentLayout(*this); }
  void VisibleChanged() override {
    gtk_widget_set_visible(outer_, this->Visible());
    QueueParentLayout(*this);
  }
  void EnabledChanged() override { gtk_widget_set_sensitive(outer_, this->Enabled()); }
  void ColorChanged() override { ApplyStyle(outer_, "*", this->GetColor(), this->Font()); }
  void FontChanged() override { ApplyStyle(outer_, "*", this->GetColor(), this->Font()); }

 private:
  GtkWidget* outer_;
  std::vector<std::pair<gpointer, gulong>> handlers_;
};

}  // namespace platform::gtk
