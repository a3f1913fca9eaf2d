// CurrentScreen, SetScreen: the installed screen, a FixedScreen until a backend installs its own.
#include "platform/gui/screen.h"

namespace platform {
namespace {

std::shared_ptr<Screen>& Installed() {
  static std::shared_ptr<Screen> screen = std::make_shared<FixedScreen>();
  return screen;
}

}  // namespace

Screen& CurrentScreen() { return *Installed(); }
void SetScreen(std::shared_ptr<Screen> screen) { Installed() = std::move(screen); }

}  // namespace platform
