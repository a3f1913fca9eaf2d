// TFormConsole, ConsoleLine: the console window and its lines, copied to a log file when one is
// named.
#include "app/windows/console_window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"

TFormConsole* FormConsole = nullptr;

namespace {

constexpr platform::Color kConsoleBackground = 6702148;

// When RUSQOR_CONSOLE_LOG names a file, every console line is appended to it as well (UTF-8),
// so that support staff and scripted checks can follow the trace without the window.
void AppendToLog(const std::string& line) {
  const char* log = std::getenv("RUSQOR_CONSOLE_LOG");
  if (log == nullptr || *log == '\0') return;
  if (std::FILE* file = std::fopen(log, "a")) {
    const std::string text = platform::Cp1251ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

}  // namespace

TFormConsole::TFormConsole() : form_(platform::Gui().CreateForm("FormConsole")) {
  platform::Form& form = *form_;
  form.SetCaption("Console");
  form.SetStayOnTop(true);
  form.SetBorderStyle(platform::BorderStyle::SizeableToolWindow);
  form.SetBounds({0, 0, 477, 387});
  form.SetColor(kConsoleBackground);

  panel1_ = &form.AddPanel("Panel1");
  panel1_->SetAlign(platform::Align::Bottom);
  panel1_->SetHeight(31);
  panel1_->SetColor(kConsoleBackground);
  button1_ = &panel1_->AddButton("Button1");
  button1_->SetCaption("Clear");
  button1_->SetBounds({8, 3, 75, 25});
  button1_->OnClick = [this] { Button1Click(); };

  rich_edit_ = &form.AddConsole("RichEdit1");
  rich_edit_->SetAlign(platform::Align::Client);
  rich_edit_->SetColor(kConsoleBackground);
  rich_edit_->SetFont({"Tahoma", 13, platform::RgbColor(255, 255, 255)});
}

TFormConsole::~TFormConsole() = default;

void TFormConsole::AddLine(const std::string& Text, platform::Color Colour) {
  std::string line = std::to_string(platform::Gui().GetClock().TickCount()) + "> " + Text;
  AppendToLog(line);
  rich_edit_->AddLine(std::move(line), Colour);
}

void TFormConsole::Button1Click() { rich_edit_->Clear(); }

void ConsoleLine(const std::string& Text, platform::Color Colour) {
  if (FormConsole != nullptr) FormConsole->AddLine(Text, Colour);
}

void ConsoleError(const std::string& Text) { ConsoleLine("Error: " + Text, kConsoleRed); }
