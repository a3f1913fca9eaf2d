// The program's entry. This version stops after the options; the login, the main window and the
// message loop follow in later versions.
#include <cstdio>
#include <memory>

#include "app/phonvar.h"
#include "app/rus_qor.h"
#include "platform/messagebox.h"
#include "platform/pathmap.h"
#include "platform/sysinfo.h"
#include "platform/textcodec.h"

namespace {

// Until the windowing backend is in, boxes are written to the terminal and answer their first
// button, so that start-up messages are seen rather than lost.
class TerminalMessageBoxes final : public platform::MessageBoxes {
 public:
  int Show(const std::string& text, const std::string& caption, platform::MessageButtons buttons,
           platform::MessageIcon) override {
    std::fprintf(stderr, "[%s] %s\n", platform::Cp1251ToUtf8(caption).c_str(), platform::Cp1251ToUtf8(text).c_str());
    switch (buttons) {
      case platform::MessageButtons::YesNo:
      case platform::MessageButtons::YesNoCancel: return platform::mrYes;
      case platform::MessageButtons::RetryCancel: return platform::mrRetry;
      case platform::MessageButtons::AbortRetryIgnore: return platform::mrAbort;
      default: return platform::mrOk;
    }
  }
  bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
};

}  // namespace

int main() {
  platform::SetDialogs(std::make_shared<TerminalMessageBoxes>());
  return RunProgram([] {
    const std::string options_file = platform::ChangeFileExt(platform::ProgramFilePath(), ".xml");
    std::printf("rusqor: options read from %s\n", platform::MapNativePath(options_file).c_str());
    std::printf("rusqor: temp folder %s\n", platform::MapNativePath(PhonVar.TempDir).c_str());
    std::printf("rusqor: the main window is not built yet in this version; the program ends here.\n");
  });
}
