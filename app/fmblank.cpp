/*
 * Creates the popup's window as a stay-on-top tool window at 0,0, 644 wide and 445 high; FormBlank
 * starts null.
 */
#include "app/fmblank.h"

#include "platform/gui/gui.h"

TFormBlank* FormBlank = nullptr;

TFormBlank::TFormBlank() : form_(platform::Gui().CreateForm("FormBlank")) {
  form_->SetCaption("FormBlank");
  form_->SetBorderStyle(platform::BorderStyle::ToolWindow);
  form_->SetStayOnTop(true);
  form_->SetBounds({0, 0, 644, 445});
}

TFormBlank::~TFormBlank() = default;
