// The program's entry: the options first, then (in later versions) the login, the main window
// and the message loop. Whatever way start-up ends, the browser settings it changed are put back.
#include <cstdio>
#include <memory>

#include "app/phonvar.h"
#include "platform/messagebox.h"
#include "platform/pathmap.h"
#include "platform/sysinfo.h"
#include "platform/textcodec.h"
#include "platform/xmldoc.h"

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

// Puts the browser settings back on every way out of the entry, also when start-up fails.
class BrowserSettingsRestore {
 public:
  BrowserSettingsRestore() = default;
  BrowserSettingsRestore(const BrowserSettingsRestore&) = delete;
  BrowserSettingsRestore& operator=(const BrowserSettingsRestore&) = delete;
  ~BrowserSettingsRestore() {
    try {
      PhonVar.Finish();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "rusqor: the browser settings could not be restored: %s\n",
                   platform::Cp1251ToUtf8(error.what()).c_str());
    }
  }
};

void ShowError(const std::string& text) {
  platform::Dialogs().Show(text, "Error", platform::MessageButtons::Ok, platform::MessageIcon::Error);
}

}  // namespace

int main() {
  platform::SetDialogs(std::make_shared<TerminalMessageBoxes>());
  const BrowserSettingsRestore restore;
  try {
    PhonVar.OptionsDocument = std::make_shared<platform::XmlDocument>();
    PhonVar.LoadStartUp();
    if (PhonVar.TerminateRequested) return 1;

    const std::string options_file = platform::ChangeFileExt(platform::ProgramFilePath(), ".xml");
    std::printf("rusqor: options read from %s\n", platform::MapNativePath(options_file).c_str());
    std::printf("rusqor: temp folder %s\n", platform::MapNativePath(PhonVar.TempDir).c_str());
    std::printf("rusqor: the main window is not built yet in this version; the program ends here.\n");
    PhonVar.Finish();
    return 0;
  } catch (const EProgramHalt&) {
    return 1;  // the options loader has shown why
  } catch (const platform::ETempFolderError& error) {
    ShowError(error.Message());
    return 1;
  } catch (...) {
    ShowError("Unknown error");
    return 1;
  }
}
