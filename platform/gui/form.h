#pragma once
// Form, BorderStyle, WindowState, FormPosition: top-level windows. A form holds aligned
// controls, a list of actions with shortcuts, and shows itself modeless or modal with a modal
// result. Closing the main form ends the message loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/messagebox.h"

namespace platform {

enum class BorderStyle {
  Sizeable,            // ordinary resizable window
  Dialog,              // fixed size
  ToolWindow,          // small caption, fixed size
  SizeableToolWindow,  // small caption, resizable
  None,                // no border and no caption
};
enum class WindowState { Normal, Minimized, Maximized };
enum class FormPosition { Designed, DesktopCenter };

class Form : public Container {
 public:
  Form(GuiBackend& backend, std::string name);
  ~Form() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  BorderStyle GetBorderStyle() const { return border_style_; }
  void SetBorderStyle(BorderStyle style);
  bool StayOnTop() const { return stay_on_top_; }
  void SetStayOnTop(bool stay_on_top);
  // Whether the caption bar is shown (a captionless window keeps its border style otherwise).
  bool CaptionBar() const { return caption_bar_; }
  void SetCaptionBar(bool shown);
  // DesktopCenter centres the form in the screen's work area each time it is shown.
  FormPosition Position() const { return position_; }
  void SetPosition(FormPosition position) { position_ = position; }
  WindowState GetWindowState() const { return window_state_; }
  void SetWindowState(WindowState state);
  // Width and height that the user cannot shrink the window below.
  void SetMinWindowSize(int min_width, int min_height);

  // Makes the form visible and brings it to the front.
  void Show();
  void Hide();
  void BringToFront();
  bool Active() const { return active_; }
  // Asks OnCloseQuery, runs OnClose and hides the form; closing the main form ends the message
  // loop, closing a modal form ends its modal show with mrCancel. False when refused.
  bool Close();

  // Shows the form modally and returns once a modal result is set (or the form was closed:
  // mrCancel). OnCloseQuery may refuse the end; the form then stays up.
  int ShowModal();
  bool Modal() const { return modal_; }
  int GetModalResult() const { return modal_result_; }
  void SetModalResult(int result);

  Action& AddAction(std::string name);
  const std::vector<std::unique_ptr<Action>>& Actions() const { return actions_; }
  Action* FindAction(std::string_view name) const;

  // A key pressed while the form is active: an action with that shortcut runs (whether or not a
  // menu shows it); otherwise OnKeyDown sees the key. True when an action ran.
  bool KeyDown(int key, KeyModifiers modifiers);

  std::function<void()> OnShow;
  std::function<void()> OnHide;
  std::function<void()> OnActivate;
  std::function<void()> OnResize;
  std::function<bool()> OnCloseQuery;  // false refuses the close
  std::function<void()> OnClose;
  std::function<void(int key, KeyModifiers modifiers)> OnKeyDown;

 protected:
  // Backend hooks, called after the state changed.
  virtual void CaptionChanged() {}
  virtual void StyleChanged() {}  // border style, stay on top, caption bar, minimum size
  virtual void WindowStateChanged() {}
  virtual void BringToFrontRequested() {}
  // Runs the message loop until the modal result is set, the form is hidden or the program is
  // ending; the headless backend runs the test's next modal script instead.
  virtual void WaitModal() = 0;

  void Resized() override;
  void AfterVisibleChanged() override;
  // The native window changed its state or became active by the user's doing.
  void UpdateWindowStateFromNative(WindowState state);
  void UpdateActiveFromNative(bool active);

  int MinWindowWidth() const { return min_window_width_; }
  int MinWindowHeight() const { return min_window_height_; }

 private:
  void PlaceOnShow();

  std::string caption_;
  BorderStyle border_style_ = BorderStyle::Sizeable;
  bool stay_on_top_ = false;
  bool caption_bar_ = true;
  FormPosition position_ = FormPosition::Designed;
  WindowState window_state_ = WindowState::Normal;
  int min_window_width_ = 0;
  int min_window_height_ = 0;
  bool active_ = false;
  bool modal_ = false;
  int modal_result_ = mrNone;
  std::vector<std::unique_ptr<Action>> actions_;
};

}  // namespace platform
