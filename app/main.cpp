// The program's entry: the desktop windows (GTK 3 and WebKitGTK), then the course.
#include <cstdio>
#include <exception>
#include <memory>

#include "app/rus_qor.h"
#include "platform/audio/audioout.h"
#include "platform/gui/gui.h"
#include "platform/gui/screen.h"
#include "platform/files/textcodec.h"

namespace {

// The screen as the desktop reports it, for the choice between the course's two font sizes.
class DesktopScreen final : public platform::Screen {
 public:
  int PixelsPerInch() const override { return platform::Gui().Screen().pixels_per_inch; }
};

}  // namespace

int main(int argc, char** argv) {
#ifdef RUSQOR_NO_DESKTOP_GUI
  (void)argc, (void)argv;
  std::fprintf(stderr, "rusqor: this build has no desktop windows (GTK and WebKitGTK were not found).\n");
  return 1;
#else
  platform::QuietSoundSystem();
  try {
    platform::SetGui(platform::CreateDesktopGui(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rusqor: %s\n", platform::Cp1251ToUtf8(error.what()).c_str());
    return 1;
  }
  platform::SetScreen(std::make_shared<DesktopScreen>());
  const int code = RunApplication();
  platform::SetGui(nullptr);
  return code;
#endif
}
