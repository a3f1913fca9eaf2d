// Form: caption, actions and shortcuts, and showing modeless or modal.
#include "platform/gui/form.h"

#include "platform/files/exception.h"
#include "platform/gui/gui.h"

namespace platform {

// Starts hidden and with no parent container; only Show or ShowModal makes the form appear.
Form::Form(GuiBackend& backend, std::string name) : Container(backend, nullptr, std::move(name)) { SetVisible(false); }

// Clears the backend's main-form and active-form pointers that name this form, so neither is left
// pointing at a destroyed form.
Form::~Form() { Backend().ForgetForm(this); }

void Form::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  CaptionChanged();
}

void Form::SetBorderStyle(BorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  StyleChanged();
}

void Form::SetStayOnTop(bool stay_on_top) {
  if (stay_on_top == stay_on_top_) return;
  stay_on_top_ = stay_on_top;
  StyleChanged();
}

void Form::SetCaptionBar(bool shown) {
  if (shown == caption_bar_) return;
  caption_bar_ = shown;
  StyleChanged();
}

// Unlike the other setters, there is no equality check, so StyleChanged runs on every call, even
// with the same sizes.
void Form::SetMinWindowSize(int min_width, int min_height) {
  min_window_width_ = min_width;
  min_window_height_ = min_height;
  StyleChanged();
}

void Form::SetWindowState(WindowState state) {
  if (state == window_state_) return;
  window_state_ = state;
  WindowStateChanged();
}

// Records the state without calling WindowStateChanged, so the backend is not told again of a
// change its native window already made.
void Form::UpdateWindowStateFromNative(WindowState state) { window_state_ = state; }

void Form::UpdateActiveFromNative(bool active) {
  if (active == active_) return;
  active_ = active;
  // The backend's active form is updated before OnActivate runs, so the handler already sees this
  // form as the active one.
  Backend().FormActivated(this, active);
  if (active_ && OnActivate) OnActivate();
}

void Form::PlaceOnShow() {
  // Example: a work area at left 0 and 1920 wide with an 800-wide form gives a left edge of 0 +
  // (1920 - 800) / 2 = 560.
  if (position_ != FormPosition::DesktopCenter || window_state_ != WindowState::Normal) return;
  const Rect area = Backend().Screen().work_area;
  SetBounds({area.left + (area.width - Width()) / 2, area.top + (area.height - Height()) / 2, Width(), Height()});
}

void Form::Show() {
  // The form is placed only when it goes from hidden to shown; calling Show on a visible form just
  // raises it without moving it.
  if (!Visible()) {
    PlaceOnShow();
    SetVisible(true);
  }
  BringToFront();
}

void Form::Hide() { SetVisible(false); }

void Form::BringToFront() {
  if (Visible()) BringToFrontRequested();
}

// On showing, OnShow runs before the form becomes active; on hiding, the form is deactivated
// before OnHide runs.
void Form::AfterVisibleChanged() {
  if (Visible()) {
    if (OnShow) OnShow();
    UpdateActiveFromNative(true);
  } else {
    UpdateActiveFromNative(false);
    if (OnHide) OnHide();
  }
}

void Form::Resized() {
  Container::Resized();
  if (OnResize) OnResize();
}

bool Form::Close() {
  if (modal_) {
    // The modal show asks OnCloseQuery before it ends.
    if (modal_result_ == mrNone) modal_result_ = mrCancel;
    return true;
  }
  if (OnCloseQuery && !OnCloseQuery()) return false;
  if (OnClose) OnClose();
  Hide();
  if (Backend().MainForm() == this) Backend().Terminate();
  return true;
}

void Form::SetModalResult(int result) { modal_result_ = result; }

int Form::ShowModal() {
  // Modal shows cannot nest for the same form.
  if (modal_) throw Exception("The window \"" + Name() + "\" is already shown modally");
  modal_ = true;
  modal_result_ = mrNone;
  try {
    Show();
    for (;;) {
      if (modal_result_ == mrNone && Visible() && !Backend().Terminated()) WaitModal();
      if (modal_result_ == mrNone) modal_result_ = mrCancel;
      // OnCloseQuery is skipped once the form is hidden or the program is ending; a refusal clears
      // the result and the loop waits again.
      if (Visible() && !Backend().Terminated() && OnCloseQuery && !OnCloseQuery()) {
        modal_result_ = mrNone;
        continue;
      }
      break;
    }
  } catch (...) {
    // On an error, the form leaves modal mode and hides without running OnClose, and the error
    // propagates to the caller.
    modal_ = false;
    Hide();
    throw;
  }
  modal_ = false;
  if (OnClose) OnClose();
  Hide();
  return modal_result_;
}

Action& Form::AddAction(std::string name) {
  actions_.push_back(std::make_unique<Action>(std::move(name)));
  return *actions_.back();
}

Action* Form::FindAction(std::string_view name) const {
  for (const auto& action : actions_) {
    if (action->Name() == name) return action.get();
  }
  return nullptr;
}

bool Form::KeyDown(int key, KeyModifiers modifiers) {
  for (const auto& action : actions_) {
    // The first action with a matching shortcut whose Execute returns true ends the search;
    // OnKeyDown runs only when none did, and the result is false even then.
    if (action->shortcut.key == key && action->shortcut.modifiers == modifiers && action->Execute()) return true;
  }
  if (OnKeyDown) OnKeyDown(key, modifiers);
  return false;
}

}  // namespace platform
