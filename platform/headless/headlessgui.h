#pragma once
// HeadlessGui: the GUI backend of the tests, with no display. Controls keep their state for the
// test to read and fire their events when the test acts (Click, KeyDown, Close, ClickLink);
// timers run from a manual clock that the test moves on; modal windows are answered by scripts
// the test queues; the message loop runs a script of the test's in place of a user.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/headless/headlessbrowser.h"

namespace platform {

class HeadlessTimer;

class HeadlessGui final : public GuiBackend {
 public:
  HeadlessGui() = default;
  ~HeadlessGui() override;

  ScreenInfo Screen() const override { return screen; }
  const Clock& GetClock() const override { return clock_; }
  ManualClock& TestClock() { return clock_; }
  void Minimize() override { minimized_ = true; }
  bool Minimized() const { return minimized_; }
  void ProcessMessages() override {}
  std::optional<Point> CursorPos() const override { return cursor; }
  // The picture from `capture` when set; otherwise the screen in one grey.
  RgbImage CaptureScreen() const override;

  // Moves the clock on by this many milliseconds, running every timer tick that falls due on the
  // way, in time order (timers due at the same moment in the order they were made). Time that
  // passes on the clock directly runs no timers.
  void AdvanceTime(std::uint32_t milliseconds);

  ScreenInfo screen{1024, 768, {0, 0, 1024, 738}, 96};
  std::optional<Point> cursor = Point{0, 0};
  std::function<RgbImage()> capture;
  // Each modal show hands its form to the next script, which plays the user: it fills fields,
  // clicks buttons and so sets the modal result. A modal show with no script left, or one that
  // the script leaves open, is a fault of the test and throws Exception.
  std::deque<std::function<void(Form& form)>> modal_scripts;
  // The user's part while the message loop runs; when it returns the main form is closed (as by
  // its close button) and the loop ends.
  std::function<void()> loop_script;

 protected:
  void RunLoop() override;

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
  friend class HeadlessTimer;
  ManualClock clock_;
  std::uint64_t elapsed_ = 0;  // milliseconds since start, without the tick count's wrap
  std::uint64_t timers_made_ = 0;
  std::vector<HeadlessTimer*> timers_;
  bool minimized_ = false;
};

}  // namespace platform
