#pragma once
// GuiBackend, ScreenInfo, Point: the GUI backend. It makes forms and timers, runs the message
// loop, knows the screen and the clock, and reports errors that escape event handlers. The
// program installs the desktop backend (GTK 3 and WebKitGTK) at start-up through
// CreateDesktopGui; tests install a headless one (platform/headless/headlessgui.h). Application
// code names neither.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/clock.h"
#include "platform/files/stoprequest.h"
#include "platform/gui/browser.h"
#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/rgbimage.h"
#include "platform/gui/timers.h"

namespace platform {

struct ScreenInfo {
  int width = 0;
  int height = 0;
  // The screen without the desktop's panels and task bars.
  Rect work_area;
  // Logical resolution.
  int pixels_per_inch = 96;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

class GuiBackend {
 public:
  virtual ~GuiBackend();
  GuiBackend(const GuiBackend&) = delete;
  GuiBackend& operator=(const GuiBackend&) = delete;

  // A new hidden form, sized 0 x 0 until set.
  std::unique_ptr<Form> CreateForm(std::string name);
  // A new disabled timer with an interval of 1000 ms.
  std::unique_ptr<Timer> CreateTimer();

  virtual ScreenInfo Screen() const = 0;
  // Tick count and time of day as this backend sees them (the manual clock in tests).
  virtual const Clock& GetClock() const = 0;

  // The form whose close ends the message loop.
  void SetMainForm(Form* form) { main_form_ = form; }
  Form* MainForm() const { return main_form_; }
  // Shows the main form and runs the message loop until the main form closes or Terminate is
  // called. Returns at once when termination was asked before.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // A request from outside the program to end (SIGTERM, SIGINT, SIGHUP, SIGQUIT: the session ends,
  // Ctrl+C, kill): the main form closes as by its close button and the message loop ends. Every
  // loop running inside it ends too (a message or input box, a modal form, a wait for a page), and
  // a box asked for afterwards is not shown but answers as if closed, so the program ends whatever
  // it was showing. A request noted by a signal handler (stoprequest.h) counts from the moment it
  // is noted, before the message loop answers it.
  void RequestQuit();
  bool QuitRequested() const { return quit_requested_ || StopRequested(); }
  // The form that the user works in now; null when no form of the program is active.
  Form* ActiveForm() const { return active_form_; }
  // The mouse pointer in screen coordinates; nothing when it cannot be told.
  virtual std::optional<Point> CursorPos() const = 0;
  // A picture of the whole primary screen (Screen().width x Screen().height). Raises Exception
  // when the screen cannot be read.
  virtual RgbImage CaptureScreen() const = 0;

  // Minimises the program's windows.
  virtual void Minimize() = 0;
  // Handles the events that are waiting, then returns.
  virtual void ProcessMessages() = 0;
  // Starts the browser panes' engine before the first pane is made, so that the panes' first
  // pages show sooner. Its processes inherit the program's environment as it is now: called once
  // nothing that they read from it changes any more (the course's fonts are in).
  virtual void StartBrowserEngine() {}

  // Every event handler runs through Dispatch: an error that escapes it goes to the exception
  // handler (the program's reporter); without one, a message box shows its text.
  using ExceptionHandler = std::function<void(const std::exception& error)>;
  void SetExceptionHandler(ExceptionHandler handler) { exception_handler_ = std::move(handler); }
  void Dispatch(const std::function<void()>& handler) noexcept;

 protected:
  GuiBackend() = default;
  friend class Container;
  friend class Form;

  virtual void RunLoop() = 0;
  virtual void TerminateRequested() {}
  void ForgetForm(const Form* form);
  void FormActivated(Form* form, bool active);

  virtual std::unique_ptr<Form> MakeForm(std::string name) = 0;
  virtual std::unique_ptr<Timer> MakeTimer() = 0;
  virtual std::unique_ptr<Panel> MakePanel(Container& parent, std::string name) = 0;
  virtual std::unique_ptr<Splitter> MakeSplitter(Container& parent, std::string name) = 0;
  virtual std::unique_ptr<Label> MakeLabel(Container& parent, std::string name) = 0;
  virtual std::unique_ptr<Button> MakeButton(Container& parent, std::string name) = 0;
  virtual std::unique_ptr<Edit> MakeEdit(Container& parent, std::string name) = 0;
  virtual std::unique_ptr<ComboBox> MakeComboBox(Container& parent, std::string name) = 0;
  virtual std::unique_ptr<RichConsole> MakeConsole(Container& parent, std::string name) = 0;
  virtual std::unique_ptr<MenuBar> MakeMenuBar(Container& parent, std::string name) = 0;
  virtual std::unique_ptr<Browser> MakeBrowser(Container& parent, std::string name) = 0;

 private:
  void HandleException(const std::exception& error) noexcept;

  Form* main_form_ = nullptr;
  Form* active_form_ = nullptr;
  bool terminated_ = false;
  bool quit_requested_ = false;
  ExceptionHandler exception_handler_;
};

// The backend in use. Throws Exception when none is installed.
GuiBackend& Gui();
void SetGui(std::shared_ptr<GuiBackend> backend);

// The desktop backend (GTK 3 and WebKitGTK); defined by the platform_gtk library, which only the
// program links. It also installs its message boxes as Dialogs(). Throws Exception when no
// display can be opened.
std::shared_ptr<GuiBackend> CreateDesktopGui(int& argc, char**& argv);

}  // namespace platform
