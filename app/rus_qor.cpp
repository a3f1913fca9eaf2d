#include "app/rus_qor.h"

#include <cstdio>
#include <memory>

#include "app/phonvar.h"
#include "platform/messagebox.h"
#include "platform/sysinfo.h"
#include "platform/textcodec.h"
#include "platform/xmldoc.h"

namespace {

// Puts the browser settings back however the entry is left: after the message loop, after the
// login's Exit, and after an error.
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

int RunProgram(const std::function<void()>& run_windows) {
  const BrowserSettingsRestore restore;
  try {
    PhonVar.OptionsDocument = std::make_shared<platform::XmlDocument>();
    PhonVar.LoadStartUp();
    if (PhonVar.TerminateRequested) return 1;
    run_windows();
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
