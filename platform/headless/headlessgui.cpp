// HeadlessGui, HeadlessForm, HeadlessTimer: forms, timers on a manual clock and scripted modal
// windows for the tests.
#include "platform/headless/headlessgui.h"

#include <algorithm>
#include <optional>

#include "platform/files/exception.h"

namespace platform {

class HeadlessTimer final : public Timer {
 public:
  // The timer enters the backend's list when made and leaves it when destroyed, so AdvanceTime
  // sees only live timers. Its order number comes from a counter and breaks ties between timers
  // due together.
  explicit HeadlessTimer(HeadlessGui& gui) : gui_(gui), order_(gui.timers_made_++) { gui_.timers_.push_back(this); }
  ~HeadlessTimer() override { std::erase(gui_.timers_, this); }

  // Absolute time, in the backend's elapsed milliseconds, of the next tick; it counts only while
  // Running().
  std::uint64_t due = 0;
  std::uint64_t Order() const { return order_; }

 protected:
  // Each change of interval or enabling sets the next tick a full interval from now: at elapsed
  // 500 with interval 1000, due becomes 1500.
  void Rearm() override { due = gui_.elapsed_ + Interval(); }

 private:
  HeadlessGui& gui_;
  std::uint64_t order_;
};

namespace {

class HeadlessForm final : public Form {
 public:
  HeadlessForm(HeadlessGui& gui, std::string name) : Form(gui, std::move(name)), gui_(gui) {}

 protected:
  void WaitModal() override {
    if (gui_.modal_scripts.empty()) throw Exception("No test answer for the modal window \"" + Name() + "\"");
    // The script is popped before it runs, so a modal window it opens takes the following script.
    const auto script = std::move(gui_.modal_scripts.front());
    gui_.modal_scripts.pop_front();
    script(*this);
    // An error only when the form is still visible, has no modal result and the program was not
    // terminated.
    if (GetModalResult() == mrNone && Visible() && !gui_.Terminated()) {
      throw Exception("The test left the modal window \"" + Name() + "\" open");
    }
  }

  // A window brought to the front becomes the one the user works in, as on the desktop.
  void BringToFrontRequested() override {
    if (gui_.ActiveForm() == this) return;
    UpdateActiveFromNative(false);
    UpdateActiveFromNative(true);
  }

  // A maximised window covers the work area and gets its old place back when restored.
  void WindowStateChanged() override {
    // Maximizing saves the old bounds. Returning to Normal uses them once and then clears them,
    // and other states neither save nor restore.
    if (GetWindowState() == WindowState::Maximized) {
      normal_bounds_ = Bounds();
      SetBounds(gui_.Screen().work_area);
    } else if (GetWindowState() == WindowState::Normal && normal_bounds_) {
      SetBounds(*normal_bounds_);
      normal_bounds_.reset();
    }
  }

 private:
  HeadlessGui& gui_;
  std::optional<Rect> normal_bounds_;
};

}  // namespace

HeadlessGui::~HeadlessGui() = default;

void HeadlessGui::AdvanceTime(std::uint32_t milliseconds) {
  // Each pass picks the running timer due earliest within the target, ties going to the earlier
  // made, and moves the clock to that moment before the tick. The list is scanned again on each
  // pass because handlers may add, remove or re-arm timers. A at 300 ms and B at 500 ms, both
  // armed at 0, with AdvanceTime(1000) tick as A 300, B 500, A 600, A 900, B 1000.
  const std::uint64_t target = elapsed_ + milliseconds;
  for (;;) {
    HeadlessTimer* next = nullptr;
    for (HeadlessTimer* timer : timers_) {
      if (!timer->Running() || timer->due > target) continue;
      if (next == nullptr || timer->due < next->due || (timer->due == next->due && timer->Order() < next->Order())) {
        next = timer;
      }
    }
    if (next == nullptr) break;
    clock_.Advance(static_cast<std::uint32_t>(next->due - elapsed_));
    elapsed_ = next->due;
    // The next due time is set before the handler runs, so a Rearm inside the handler overrides
    // it.
    next->due += next->Interval();
    // The handler may stop, restart or destroy its own timer and others.
    Dispatch([next] { next->Tick(); });
  }
  // The clock then moves to the target even when no timer was due.
  clock_.Advance(static_cast<std::uint32_t>(target - elapsed_));
  elapsed_ = target;
}

void HeadlessGui::RunLoop() {
  // If the script did not end the program, the main form is closed and the loop terminates.
  if (loop_script) loop_script();
  if (Terminated()) return;
  if (MainForm() != nullptr) MainForm()->Close();
  Terminate();
}

std::unique_ptr<Form> HeadlessGui::MakeForm(std::string name) {
  return std::make_unique<HeadlessForm>(*this, std::move(name));
}
RgbImage HeadlessGui::CaptureScreen() const {
  if (capture) return capture();
  RgbImage image;
  image.width = screen.width;
  image.height = screen.height;
  // Three bytes per pixel, all 128: 1024×768 gives 2,359,296 bytes.
  image.pixels.assign(static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height) * 3, 128);
  return image;
}

std::unique_ptr<Timer> HeadlessGui::MakeTimer() { return std::make_unique<HeadlessTimer>(*this); }
std::unique_ptr<Panel> HeadlessGui::MakePanel(Container& parent, std::string name) {
  return std::make_unique<Panel>(*this, &parent, std::move(name));
}
std::unique_ptr<Splitter> HeadlessGui::MakeSplitter(Container& parent, std::string name) {
  return std::make_unique<Splitter>(*this, &parent, std::move(name));
}
std::unique_ptr<Label> HeadlessGui::MakeLabel(Container& parent, std::string name) {
  return std::make_unique<Label>(*this, &parent, std::move(name));
}
std::unique_ptr<Button> HeadlessGui::MakeButton(Container& parent, std::string name) {
  return std::make_unique<Button>(*this, &parent, std::move(name));
}
std::unique_ptr<Edit> HeadlessGui::MakeEdit(Container& parent, std::string name) {
  return std::make_unique<Edit>(*this, &parent, std::move(name));
}
std::unique_ptr<ComboBox> HeadlessGui::MakeComboBox(Container& parent, std::string name) {
  return std::make_unique<ComboBox>(*this, &parent, std::move(name));
}
std::unique_ptr<RichConsole> HeadlessGui::MakeConsole(Container& parent, std::string name) {
  return std::make_unique<RichConsole>(*this, &parent, std::move(name));
}
std::unique_ptr<MenuBar> HeadlessGui::MakeMenuBar(Container& parent, std::string name) {
  return std::make_unique<MenuBar>(*this, &parent, std::move(name));
}
std::unique_ptr<Browser> HeadlessGui::MakeBrowser(Container& parent, std::string name) {
  return std::make_unique<HeadlessBrowser>(*this, &parent, std::move(name));
}

}  // namespace platform
