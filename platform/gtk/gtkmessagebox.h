#pragma once
// GtkMessageBoxes: message and input boxes as GTK dialogs.
#include "platform/gui/messagebox.h"

namespace platform::gtk {

class GtkMessageBoxes final : public MessageBoxes {
 public:
  int Show(const std::string& text, const std::string& caption, MessageButtons buttons, MessageIcon icon) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool password) override;
};

}  // namespace platform::gtk
