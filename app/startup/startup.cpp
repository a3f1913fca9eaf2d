// RunProgram, RunApplication, DefaultForms: the program's start-up, the windows of one run, and its
// shut-down.
#include "app/startup/startup.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/main_window/main_window.h"
#include "app/options/options.h"
#include "app/windows/console_window.h"
#include "app/windows/error_report.h"
#include "app/windows/intro_screen.h"
#include "app/windows/login_form.h"
#include "app/windows/popup_window.h"
#include "platform/files/pathmap.h"
#include "platform/files/stoprequest.h"
#include "platform/files/sysinfo.h"
#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"
#include "platform/gui/messagebox.h"
#include "platform/xml/xmldoc.h"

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

// Removes this copy's working folder once everything that may still use it (the windows) is gone.
class RunFolderRemoval {
 public:
  RunFolderRemoval() = default;
  RunFolderRemoval(const RunFolderRemoval&) = delete;
  RunFolderRemoval& operator=(const RunFolderRemoval&) = delete;
  ~RunFolderRemoval() { PhonVar.CloseRunFolder(); }
};

// A start or an end that fails once the program is asked to end fails because of that request (a
// wait for a file lock that a stopped copy holds gives up on it): the program ends as the request
// ends it elsewhere, without a box, and the console names the `reason` (the write that gave up), as
// it does for an event handler's; before the console is there, the standard error does.
int Failed(const std::string& text, const std::string& reason) {
  if (platform::StopRequested()) {
    if (FormConsole != nullptr) {
      ConsoleError(reason);
    } else {
      std::fprintf(stderr, "rusqor: %s\n", platform::Cp1251ToUtf8(reason).c_str());
    }
    return 0;
  }
  platform::Dialogs().Show(text, "Error", platform::MessageButtons::Ok, platform::MessageIcon::Error);
  return 1;
}

}  // namespace

std::string StartedProgramPath(std::string_view argv0, std::string_view search_path) {
  namespace fs = std::filesystem;
  fs::path started;
  if (argv0.find('/') != std::string_view::npos) {
    started = fs::path(argv0);
  } else if (!argv0.empty()) {
    for (std::size_t start = 0; start <= search_path.size();) {
      std::size_t end = search_path.find(':', start);
      if (end == std::string_view::npos) end = search_path.size();
      const std::string_view folder = search_path.substr(start, end - start);
      const fs::path candidate = fs::path(folder.empty() ? "." : folder) / argv0;
      std::error_code ignored;
      if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate, ignored)) {
        started = candidate;
        break;
      }
      start = end + 1;
    }
  }
  std::error_code error;
  if (!started.empty()) {
    started = fs::absolute(started, error).lexically_normal();
    if (!error && fs::is_regular_file(started, error)) return platform::FromNativePath(started.string());
  }
  return platform::ProgramFilePath();
}

int RunProgram(const std::function<void()>& run_windows) {
  const BrowserSettingsRestore restore;
  try {
    PhonVar.OptionsDocument = std::make_shared<platform::XmlDocument>();
    PhonVar.LoadStartUp();
    if (PhonVar.TerminateRequested) return 1;
    run_windows();
    PhonVar.Finish();
    // The main window's creation may have found the course unusable.
    return PhonVar.TerminateRequested ? 1 : 0;
  } catch (const EProgramHalt&) {
    return 1;  // the options loader has shown why
  } catch (const platform::ETempFolderError& error) {
    return Failed(error.Message(), error.Message());
  } catch (const std::exception& error) {
    // What went wrong goes under the generic line: a file that cannot be read names itself.
    const std::string reason = error.what();
    if (reason.empty()) return Failed("Unknown error", "Unknown error");
    return Failed("Unknown error\r" + reason, reason);
  } catch (...) {
    return Failed("Unknown error", "Unknown error");
  }
}

namespace {

// The windows of one run, owned as the application owns its forms: each global points at its
// window while it exists, and they go in the reverse order of their making.
class ApplicationForms {
 public:
  ApplicationForms() = default;
  ApplicationForms(const ApplicationForms&) = delete;
  ApplicationForms& operator=(const ApplicationForms&) = delete;
  ~ApplicationForms() {
    FreeBlank();
    // The intro was made during the main window's creation, after the main window itself.
    FreeFormDisplay();
    FreeMain();
    FreeLogIn();
    FreeConsole();
  }

  void FreeBlank() {
    FormBlank = nullptr;
    blank.reset();
  }
  void FreeMain() {
    if (Form1 != nullptr && platform::Gui().MainForm() == &Form1->Window()) platform::Gui().SetMainForm(nullptr);
    Form1 = nullptr;
    main.reset();
  }
  void FreeLogIn() {
    FormLogIn = nullptr;
    login.reset();
  }
  void FreeConsole() {
    FormConsole = nullptr;
    console.reset();
  }

  std::unique_ptr<TFormConsole> console;
  std::unique_ptr<TFormLogIn> login;
  std::unique_ptr<TForm1> main;
  std::unique_ptr<TFormBlank> blank;
};

}  // namespace

TProgramForms DefaultForms() {
  return {
      [] { return std::make_unique<TFormConsole>(); },
      [] { return std::make_unique<TFormLogIn>(); },
      [] {
        auto form = std::make_unique<TForm1>();
        form->FormCreate();
        return form;
      },
      [] { return std::make_unique<TFormBlank>(); },
  };
}

int RunApplication(const TProgramForms& forms) {
  // From here on every error that escapes an event handler is reported with its log files; the
  // reporter goes after the windows, whose destruction may still raise one.
  TgsCatcher catcher;
  catcher.SetEnabled(true);
  const RunFolderRemoval run_folder;
  // Declared before the guard, so that the windows outlive the restore of the browser settings.
  ApplicationForms application;
  return RunProgram([&] {
    // The panes' engine starts while the windows are made. Course fonts go into the environment
    // that its processes inherit: with them, it starts when the main window makes its panes,
    // after the fonts.
    if (!PhonVar.LoadFontsOption) platform::Gui().StartBrowserEngine();
    // This copy's own working files go into a folder of its own; what copies that ended without
    // tidying up left behind goes first.
    PhonVar.OpenRunFolder();
    PhonVar.RemoveAbandonedFiles();
    application.console = forms.Console();
    FormConsole = application.console.get();
    application.login = forms.LogIn();
    FormLogIn = application.login.get();

    if (PhonVar.UseLogIn) {
      // No one is logged in yet, so this is the common temp folder: the user file is shared.
      FormLogIn->LoadUsers(PhonVar.TempPath("Users.dat", false));
      if (FormLogIn->ShowModal() == platform::mrCancel) {
        application.FreeConsole();
        application.FreeLogIn();
        platform::Gui().Terminate();
        return;
      }
    }

    // Asked to quit during the start (a box of the options loader, the login): no main window.
    if (platform::Gui().QuitRequested()) return;
    // The main window's creation may ask the program to end; the loop then ends at once.
    application.main = forms.Main();
    Form1 = application.main.get();
    platform::Gui().SetMainForm(&Form1->Window());
    application.blank = forms.Blank();
    FormBlank = application.blank.get();
    FormBlank->Host = Form1;

    platform::Gui().Run();
  });
}
