// TForm1: the course structure file, page lookup and the navigation of the three panes.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "app/course/string_fields.h"
#include "app/main_window/main_window.h"
#include "app/options/messages.h"
#include "app/options/options.h"
#include "platform/files/filelock.h"
#include "platform/files/pathmap.h"
#include "platform/files/sysinfo.h"
#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"
#include "platform/gui/messagebox.h"

namespace {

// Leading TABs and blanks, each one level.
std::int32_t Depth(const std::string& line) {
  std::int32_t depth = 0;
  for (char c : line) {
    if (c != '\t' && c != ' ') break;
    ++depth;
  }
  return depth;
}

// Lines split at CR LF, LF or a lone CR, as the course's text files may come from any system.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::u16string BrowserLocation(const std::string& path) { return platform::Utf8ToUtf16(platform::ToNativePath(path)); }

}  // namespace

void TForm1::LoadStructFile() {
  StructLines = std::make_unique<std::vector<std::string>>();
  const std::string path = PhonVar.ProgramPath(PhonVar.StructFile);
  std::string reason;
  if (platform::FileExists(path) && !platform::DirectoryExists(path)) {
    // Read as the settings files are: a sparse file claiming gigabytes is refused, not read.
    const std::optional<std::string> text = platform::ReadWholeFile(platform::ToNativePath(path));
    if (!text) {
      reason = "\rThe file cannot be read: " + std::string(std::strerror(errno));
    } else {
      *StructLines = SplitLines(*text);
      // A file of blank lines names no page: the panes would stay blank.
      const bool has_item = std::any_of(StructLines->begin(), StructLines->end(),
                                        [](const std::string& line) { return !Trim(line).empty(); });
      if (has_item) return;
      StructLines->clear();
      reason = "\rThe file names no page.";
    }
  }
  platform::Dialogs().Show("Not found structure file!\r" + DisplayPath(path) + reason, "Warning",
                           platform::MessageButtons::Ok, platform::MessageIcon::Warning);
  FailStart();
}

// The course cannot be shown: the program ends, with a failure status, as soon as its message
// loop starts.
void TForm1::FailStart() {
  PhonVar.TerminateRequested = true;
  platform::Gui().Terminate();
}

std::int32_t TForm1::FindStructItem(std::string_view Name) const {
  if (!StructLines) return -1;
  const std::string wanted = UpperAscii(Trim(Name));
  for (std::size_t i = 0; i < StructLines->size(); ++i) {
    if (UpperAscii(Trim((*StructLines)[i])) == wanted) return static_cast<std::int32_t>(i);
  }
  return -1;
}

void TForm1::GetStructPath(std::int32_t Index, std::string& Path) const {
  Path.clear();
  if (!StructLines || Index < 0 || Index >= static_cast<std::int32_t>(StructLines->size())) return;
  const auto& lines = *StructLines;
  std::string accumulated;
  std::int32_t current = Index;
  std::int32_t level = Depth(lines[static_cast<std::size_t>(Index)]);
  while (level > 0 && current > 0) {
    std::int32_t parent = -1;
    for (std::int32_t i = current; i >= 0; --i) {
      if (Depth(lines[static_cast<std::size_t>(i)]) < level) {
        parent = i;
        break;
      }
    }
    if (parent < 0) break;
    accumulated = Trim(lines[static_cast<std::size_t>(parent)]) + "\\" + accumulated;
    level = Depth(lines[static_cast<std::size_t>(parent)]);
    current = parent;
  }
  Path = accumulated + Trim(lines[static_cast<std::size_t>(Index)]);
}

bool TForm1::FindPageFile(std::string& Name, std::int32_t Kind) const {
  const std::string given = Name;
  for (const std::string& extension : SplitString(PhonVar.DefTextExt, ";")) {
    const std::string file = platform::ChangeFileExt(given, extension);
    switch (Kind) {
      case kTextPage: Name = PhonVar.TextPath(file); break;
      case kNavigatePage: Name = PhonVar.NavigatePath(file); break;
      case kBlankPage: Name = platform::Utf16ToCp1251(PhonVar.BlankPath(platform::Cp1251ToUtf16(file))); break;
      case kProgramPage: Name = PhonVar.ProgramPath(file); break;
      case kTopPage: Name = PhonVar.TopPath(file); break;
      default: return false;
    }
    if (platform::FileExists(Name)) return true;
  }
  return false;
}

void TForm1::SetText(std::int32_t Index) {
  if (Index == TextIndex) return;
  StopAuto();
  StopPlayback();
  TextIndex = Index;
  std::string path;
  GetStructPath(Index, path);
  NavigateText(path);
}

void TForm1::SetMenu(std::int32_t Index) {
  if (Index == MenuIndex) return;
  MenuIndex = Index;
  std::string path;
  GetStructPath(Index, path);
  NavigateMenu(path);
}

void TForm1::SetTop(std::int32_t Index) {
  if (Index == TopIndex) return;
  TopIndex = Index;
  std::string path;
  GetStructPath(Index, path);
  NavigateTop(path);
}

// The pane goes to the last candidate even when no file was found, so that the learner sees
// the browser's own page for the missing file rather than the previous page.
void TForm1::NavigateText(std::string Name) {
  StopAuto();
  FindPageFile(Name, kTextPage);
  if (WebBrowser1 != nullptr) WebBrowser1->Navigate(BrowserLocation(Name));
}

void TForm1::NavigateMenu(std::string Name) {
  FindPageFile(Name, kNavigatePage);
  if (WebBrowser2 != nullptr) WebBrowser2->Navigate(BrowserLocation(Name));
}

void TForm1::NavigateTop(std::string Name) {
  FindPageFile(Name, kTopPage);
  if (WebBrowser3 != nullptr) WebBrowser3->Navigate(BrowserLocation(Name));
}

void TForm1::LoadTopPage() {
  std::string name = PhonVar.TopFile;
  if (FindPageFile(name, kTopPage)) {
    if (WebBrowser3 != nullptr) WebBrowser3->Navigate(BrowserLocation(name));
    return;
  }
  // "Cannot open file " in the course's language.
  platform::Dialogs().Show(
      "\xCD\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED\xEE \xEE\xF2\xEA\xF0\xFB\xF2\xFC \xF4\xE0\xE9\xEB " + DisplayPath(name),
      ApplicationTitle(), platform::MessageButtons::Ok, platform::MessageIcon::None);
  FailStart();
}
