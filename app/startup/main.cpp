// main: the program's entry, the desktop windows (GTK 3 and WebKitGTK), then the course.
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "app/media/media_player.h"
#include "app/options/options.h"
#include "app/startup/startup.h"
#include "app/windows/console_window.h"
#include "platform/audio/audioout.h"
#include "platform/files/stoprequest.h"
#include "platform/files/textcodec.h"
#include "platform/gstreamer/gstmedia.h"
#include "platform/gui/gui.h"
#include "platform/gui/screen.h"
#include "platform/headless/media/nullmedia.h"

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
  std::fprintf(stderr,
               "rusqor: this build has no desktop windows (GTK, WebKitGTK or GStreamer's gstreamer-1.0, "
               "gstreamer-app-1.0 and gstreamer-audio-1.0 were missing when it was configured).\n");
  return 1;
#else
  // A request to end (SIGTERM, SIGINT, SIGHUP, SIGQUIT) that comes while the desktop starts,
  // before the GUI watches for it, is noted and answered once the GUI is there, so that the program
  // ends in its orderly way then and not by the signal's default action. The desktop's start reads
  // files and sockets: those calls go on after the handler. SIGQUIT (Ctrl+\ in a terminal) would
  // otherwise leave a core, and the browser settings start-up switched on in place of the
  // learner's own.
  platform::NoteStopRequestOn({SIGTERM, SIGINT, SIGQUIT});
  // A hang-up ignored from the start was ignored on purpose: started by nohup, the program is to
  // outlive its terminal. Ctrl+C and Ctrl+\ are ignored from the start of any program that a
  // script starts in the background, where a `kill -INT` still means to end it.
  platform::NoteStopRequestOnUnlessIgnored({SIGHUP});
  platform::QuietSoundSystem();
  try {
    platform::SetGui(platform::CreateDesktopGui(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "rusqor: %s\n", platform::Cp1251ToUtf8(error.what()).c_str());
    return 1;
  }
  // A request noted before the GUI watched for it ends the run as one noted later would: start-up
  // then makes no main window and puts back what it changed.
  if (platform::StopRequested()) platform::Gui().RequestQuit();
  platform::SetScreen(std::make_shared<DesktopScreen>());
  // A course folder may hold a symbolic link to the program: its options are beside the link.
  const char* search_path = std::getenv("PATH");
  PhonVar.ProgramFileName = StartedProgramPath(argc > 0 ? argv[0] : "", search_path != nullptr ? search_path : "");
  try {
    platform::SetMedia(platform::CreateGstMedia(platform::GstMediaOptionsFromEnvironment()));
  } catch (const std::exception& error) {
    // The course still runs, silently, when no media framework can start.
    std::fprintf(stderr, "rusqor: %s; sounds and videos are not played.\n", error.what());
    platform::SetMedia(std::make_shared<platform::NullMedia>());
  }
  // What the media system could not use of its set-up (RUSQOR_AUDIO_SINK and the like) is for the
  // course author or support staff, who read the console.
  SetMediaWarningReceiver([](const std::string& text) { ConsoleError(text); });
  const int code = RunApplication();
  SetMediaWarningReceiver(nullptr);
  platform::SetMedia(nullptr);
  // The signals still only note a request: the run has ended in order, and a late signal must not
  // change its exit status.
  platform::SetGui(nullptr);
  return code;
#endif
}
