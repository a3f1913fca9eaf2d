// TFormBlank, TPopupCommand: the popup window's page commands, its pages, script calls and sounds,
// and the about text.
#include "app/windows/popup_window.h"

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "app/options/course_files.h"
#include "app/options/messages.h"
#include "app/options/options.h"
#include "app/windows/console_window.h"
#include "platform/files/file_kind.h"
#include "platform/files/filelock.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"
#include "platform/gui/messagebox.h"

TFormBlank* FormBlank = nullptr;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Sounds a page may play: files of the course and of the program's temp folder only.
bool IsPlayableFile(const std::string& path) {
  return IsCourseFile(path) || IsInsideFolder(path, PhonVar.TempPath("", true));
}

// --- the rows' actions, in table order ------------------------------------------------------------

void ClosePopup(TFormBlank& form, const std::string&, const std::string&) { form.Window().Close(); }

void LoadMarkCommon(TFormBlank& form, const std::string&, const std::string&) {
  form.Player().Close();
  if (form.Host != nullptr) form.Host->FillMarkCommonPopup();
}

void LoadAbout(TFormBlank& form, const std::string&, const std::string&) {
  std::u16string text;
  if (!form.LoadAboutText(text)) return;
  form.CallScript(u"LoadAboutFromTemp();", u"\"" + text + u"\"");
}

void LoadMark(TFormBlank& form, const std::string&, const std::string&) {
  form.Player().Close();
  if (form.Host != nullptr) form.Host->FillMarkPopup();
}

// The file played is the one checked, its ".." steps taken as written: the file calls would take a
// ".." after a link in the course from where the link leads.
void PlaySnd(TFormBlank& form, const std::string& url, const std::string& arg) {
  const std::string path = TPhonVar::FileUrlDir(url) + arg;
  if (!IsPlayableFile(path)) {
    ConsoleError("#_playsnd=: \"" + arg + "\" is not a file of the course");
    return;
  }
  form.PlaySound(platform::ExpandFileName(path));
}

// The statistics pages ask the main window's chain, where the exercises answer into this page.
void GetStat(TFormBlank& form, const std::string& url, const std::string&) {
  if (form.Host != nullptr) form.Host->HandleNavigate(url);
}

void DoSetLang(TFormBlank& form, const std::string&, const std::string&) {
  if (!PhonVar.CurLang.empty()) form.CallScript(u"SetLang()", platform::Cp1251ToUtf16(PhonVar.CurLang));
}

// "#LoadMarkCommon" comes before "#LoadMark", which is a part of it.
constexpr std::array<TPopupCommand, 11> kPopupCommands = {{
    {"#_close", false, ClosePopup},
    {"#LoadMarkCommon", false, LoadMarkCommon},
    {"#_loadAbout", false, LoadAbout},
    {"#LoadMark", false, LoadMark},
    {"#_playsnd=", true, PlaySnd},
    {"#_getstatEx1", true, GetStat},
    {"#_getstatAudiEx1", true, GetStat},
    {"#_getstatDict", true, GetStat},
    {"#_getstatPhAudi", true, GetStat},
    {"#_getstatPhon", true, GetStat},
    {"#_dosetlang", true, DoSetLang},
}};

const TPopupCommand* FindPopupCommand(std::string_view url, std::string& arg) {
  for (const TPopupCommand& row : kPopupCommands) {
    if (row.Match ? TPhonVar::MatchCommand(url, row.Command, arg) : url.find(row.Command) != std::string_view::npos) {
      if (!row.Match) arg.clear();
      return &row;
    }
  }
  return nullptr;
}

bool IsPopupPageUrl(std::u16string_view url) { return IsCoursePageUrl(url) || IsTempPageUrl(url); }

}  // namespace

std::u16string DecodeAboutText(std::string_view FileContents) {
  const std::size_t count = FileContents.size() / 2;
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    const int high = HexDigit(FileContents[2 * i]);
    const int low = HexDigit(FileContents[2 * i + 1]);
    if (high < 0 || low < 0) break;
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  std::string text;
  text.reserve(count + count / 8);
  for (std::size_t i = 0; i < count; ++i) {
    const char byte = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ ((i + 1) & 0xFF));
    if (byte == '\n' || byte == '\r') continue;
    // A backslash is escaped too, so that the text always stays one valid script string.
    if (byte == '\'' || byte == '"' || byte == '\\') text += '\\';
    text += byte;
  }
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return platform::Cp1251ToUtf16(TPhonVar::Utf8ToHtml(text));
}

TFormBlank::TFormBlank() : form_(platform::Gui().CreateForm("FormBlank")) {
  form_->SetCaption("FormBlank");
  form_->SetBorderStyle(platform::BorderStyle::ToolWindow);
  form_->SetStayOnTop(true);
  form_->SetBounds({0, 0, 644, 445});
  WebBrowser1 = &form_->AddBrowser("WebBrowser1");
  WebBrowser1->SetAlign(platform::Align::Client);
  WebBrowser1->IsPageCommand = [](std::u16string_view url) { return IsPopupCommandUrl(url); };
  WebBrowser1->OnBeforeNavigate = [this](platform::NavigateEvent& event) { WebBrowser1BeforeNavigate2(event); };
  form_->OnHide = [this] { FormHide(); };
  form_->OnClose = [this] { FormClose(); };
  FormCreate();
}

TFormBlank::~TFormBlank() {
  form_->OnHide = nullptr;
  form_->OnClose = nullptr;
  FormDestroy();
}

void TFormBlank::FormCreate() {
  player_ = std::make_unique<TMCISystem>();
  player_->SetDeviceType(kMCIDeviceWaveAudio);
  player_->SetAutoClose(true);
}

void TFormBlank::FormDestroy() { player_.reset(); }

void TFormBlank::FormHide() {
  if (player_) player_->Close();
}

void TFormBlank::FormClose() {
  if (WebBrowser1 != nullptr) WebBrowser1->Stop();
}

std::span<const TPopupCommand> TFormBlank::PageCommands() { return kPopupCommands; }

bool TFormBlank::IsPopupCommandUrl(std::u16string_view URL) {
  if (!IsPopupPageUrl(URL)) return false;
  std::string arg;
  return FindPopupCommand(platform::Utf16ToCp1251(URL), arg) != nullptr;
}

// Popup pages send their commands in the 8-bit code page, whatever the course's pages use.
void TFormBlank::WebBrowser1BeforeNavigate2(platform::NavigateEvent& Event) {
  if (!IsPopupPageUrl(Event.url)) return;
  const std::string url = platform::Utf16ToCp1251(Event.url);
  std::string arg;
  const TPopupCommand* row = FindPopupCommand(url, arg);
  if (row == nullptr) return;
  Event.cancel = true;
  row->Action(*this, url, arg);
}

void TFormBlank::Navigate(const std::string& Path) {
  if (WebBrowser1 != nullptr) WebBrowser1->Navigate(platform::Utf8ToUtf16(platform::ToNativePath(Path)));
}

void TFormBlank::CallScript(std::u16string_view Template, std::u16string_view Arg) {
  if (WebBrowser1 == nullptr) return;
  try {
    const auto page = WebBrowser1->Document();
    if (!page) return;
    page->RunScript(TPhonVar::InsertScriptArg(Template, Arg), platform::Cp1251ToUtf16(PhonVar.ScriptLang));
  } catch (const std::exception&) {}
}

// A page that plays nothing leaves its author guessing: the console says which file and why.
void TFormBlank::PlaySound(const std::string& FileName) {
  // Pages name their sounds relative to themselves ("../Wav/dom.wav"): the path is shown without
  // the detour.
  const auto shown = [&FileName] { return "the sound \"" + DisplayPath(platform::ExpandFileName(FileName)) + "\""; };
  if (!platform::FileExists(FileName)) {
    ConsoleError(shown() + " does not exist");
    return;
  }
  try {
    player_->SetFileName(FileName);
    player_->Open();
    player_->SetNotify(true);
    player_->Play();
  } catch (const EMCIDeviceError& error) {
    ConsoleError(shown() + " cannot be played: " + error.Message());
  }
}

bool TFormBlank::LoadAboutText(std::u16string& Text) {
  const std::string path = platform::Utf16ToCp1251(PhonVar.BlankPath(u"about.abt"));
  // A named pipe in its place would hold the program until a writer came, and a device never ends;
  // a sparse file claiming gigabytes would be read whole into memory and sent to the page.
  const std::string native = platform::ToNativePath(path);
  const std::optional<std::string> contents = platform::ReadWholeFile(native);
  if (!contents) {
    const std::string why = errno == EFBIG ? platform::LargerThanWholeFileLimit() : platform::NotAFileReason(native);
    platform::Dialogs().Show("About file not found\r" + DisplayPath(path) + (why.empty() ? "" : "\rIt is " + why + "."),
                             ApplicationTitle(), platform::MessageButtons::Ok, platform::MessageIcon::None);
    return false;
  }
  Text = DecodeAboutText(*contents);
  return true;
}
