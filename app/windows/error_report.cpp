// TgsCatcher: the text report, the screenshot and the message of an error that escaped.
#include "app/windows/error_report.h"

#include <ctime>
#include <functional>

#include "app/options/course_files.h"
#include "app/options/messages.h"
#include "app/options/options.h"
#include "app/windows/console_window.h"
#include "platform/files/atomicfile.h"
#include "platform/files/pathmap.h"
#include "platform/files/stoprequest.h"
#include "platform/files/sysinfo.h"
#include "platform/gui/gui.h"
#include "platform/gui/messagebox.h"
#include "platform/pictures/jpegfile.h"

namespace {

constexpr char kDefaultMailTo[] = "support@example.com";
constexpr int kScreenShotQuality = 100;

std::string FormatTime(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
  return text;
}

}  // namespace

TgsCatcher::TgsCatcher() : MailTo(kDefaultMailTo) {}

TgsCatcher::~TgsCatcher() { Unhook(); }

void TgsCatcher::SetEnabled(bool Value) {
  enabled_ = Value;
  if (Value) {
    Hook();
  } else {
    Unhook();
  }
}

void TgsCatcher::Hook() {
  platform::Gui().SetExceptionHandler([this](const std::exception& error) { HandleException(error); });
}

void TgsCatcher::Unhook() {
  try {
    platform::Gui().SetExceptionHandler(nullptr);
  } catch (const Exception&) {
    // No GUI backend is left, so nothing can call the reporter any more.
  }
}

std::string TgsCatcher::ReportBaseName() const {
  std::string folder;
  try {
    folder = PhonVar.TempDir.empty() ? platform::SystemTempFolder()
                                     : platform::ExtractFilePath(PhonVar.TempPath("_", false));
  } catch (const std::exception&) {
    folder.clear();
  }
  const std::string program = PhonVar.ProgramFileName.empty() ? platform::ProgramFilePath() : PhonVar.ProgramFileName;
  return folder + platform::ExtractFileName(program) + "_debug";
}

void TgsCatcher::GetComputerName(std::string& Name) {
  Name = platform::ComputerName().value_or("");
  if (Name.empty()) Name = "n/a";
}

void TgsCatcher::GetUserName(std::string& Name) {
  Name = platform::UserName().value_or("");
  if (Name.empty()) Name = "n/a";
}

std::vector<std::string> TgsCatcher::ReportLines(const std::exception& E) const {
  std::string computer, user;
  GetComputerName(computer);
  GetUserName(user);
  platform::GuiBackend& gui = platform::Gui();
  const platform::Form* form = gui.ActiveForm();
  const std::optional<platform::Point> mouse = gui.CursorPos();
  const auto number = [](bool known, int value) { return known ? std::to_string(value) : std::string("n/a"); };
  return {
      "--- Exception report ------------------------------------",
      "MailTo:           [" + MailTo + "]",
      "Computer name is: [" + computer + "]",
      "User name is:     [" + user + "]",
      "Time:             [" + FormatTime(gui.GetClock().Now()) + "]",
      "Active form:      [" + (form != nullptr ? form->Name() : std::string("n/a")) + "]",
      "Active form pos:  [Left:" + number(form != nullptr, form != nullptr ? form->Left() : 0) +
          " Top:" + number(form != nullptr, form != nullptr ? form->Top() : 0) + "]",
      "Mouse:            [X:" + number(mouse.has_value(), mouse ? mouse->x : 0) +
          " Y:" + number(mouse.has_value(), mouse ? mouse->y : 0) + "]",
      "Exception:        [" + std::string(E.what()) + "]",
      "--- End of report ---------------------------------------",
  };
}

void TgsCatcher::WriteReport(const std::exception& E) {
  std::string text;
  for (const std::string& line : ReportLines(E)) text += line + "\r\n";
  platform::ReplaceFileContent(platform::ToNativePath(base_name_ + ".txt"), text, 0600);
}

void TgsCatcher::SaveScreenShot() {
  // The screen may show more than the program: the picture is the learner's alone, as the text is.
  platform::WriteJpegFile(base_name_ + ".jpg", platform::Gui().CaptureScreen(), kScreenShotQuality, 0600);
}

void TgsCatcher::HandleException(const std::exception& E) {
  std::string text = E.what();
  // Once the program is asked to end, a wait for a file lock that a stopped copy holds gives up on
  // it, and the handler that waited fails because of that request: the program ends as the
  // request ends it elsewhere. A report would replace the last real one with a screenshot of the
  // windows going, and the box would close with them; the console keeps the line.
  if (platform::StopRequested()) {
    ConsoleError(text);
    return;
  }
  if (!reporting_) {
    reporting_ = true;
    std::string files;
    // Each file is tried on its own; one that cannot be written is removed, so that no report of
    // an earlier error is taken for this one's.
    const auto attempt = [&](const std::string& file, const std::function<void()>& write) {
      // A course may name a temp folder inside itself, and a link it put there in a report's
      // place would have the report replace any file of the learner's.
      const std::string folder = PhonVar.TempDir.empty() ? platform::ExtractFilePath(file) : PhonVar.TempPath("", true);
      if (!IsInsideFolder(file, folder)) return;
      try {
        write();
        files += "\r" + DisplayPath(file);
      } catch (const std::exception&) {
        platform::DeleteFile(file);
      }
    };
    try {
      base_name_ = ReportBaseName();
      attempt(base_name_ + ".txt", [&] { WriteReport(E); });
      attempt(base_name_ + ".jpg", [&] { SaveScreenShot(); });
    } catch (const std::exception&) {
      // The error itself matters more than its report: it is shown alone.
    }
    reporting_ = false;
    if (!files.empty()) text += "\rError log:" + files;
  }
  platform::Dialogs().Show(text, "Application error", platform::MessageButtons::Ok, platform::MessageIcon::Error);
}
