#pragma once
// Screen, FixedScreen, CurrentScreen, SetScreen: facts about the screen that the course
// application asks for. The GUI backend installs the real screen; until then, and in tests, a
// fixed one answers.
#include <memory>

namespace platform {

class Screen {
 public:
  virtual ~Screen() = default;
  // Logical resolution in pixels per inch (96 at the usual setting, 120 for large fonts).
  virtual int PixelsPerInch() const = 0;
};

class FixedScreen final : public Screen {
 public:
  explicit FixedScreen(int pixels_per_inch = 96) : pixels_per_inch_(pixels_per_inch) {}
  int PixelsPerInch() const override { return pixels_per_inch_; }

 private:
  int pixels_per_inch_;
};

Screen& CurrentScreen();
void SetScreen(std::shared_ptr<Screen> screen);

}  // namespace platform
