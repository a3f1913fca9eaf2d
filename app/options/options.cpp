// TPhonVar: the options file, its typed reads and the start-up loader.
#include "app/options/options.h"

#include <functional>
#include <vector>

#include "app/course/string_fields.h"
#include "platform/files/pathmap.h"
#include "platform/files/registry.h"
#include "platform/files/runfolder.h"
#include "platform/files/strconv.h"
#include "platform/files/sysinfo.h"
#include "platform/files/textcodec.h"
#include "platform/fonts/coursefonts.h"
#include "platform/gui/messagebox.h"
#include "platform/xml/xmldoc.h"

// The one options object of the program; other code reads it directly, as ApplicationTitle does
// with PhonVar.ProgramFileName.
TPhonVar PhonVar;

namespace {

// "Error" in the options file's own language, the prefix of the parser's message.
constexpr char kParserErrorPrefix[] = "\xCE\xF8\xE8\xE1\xEA\xE0 ";

// Used both to build the XPath name literals in GetOption and to show a value inside an error
// message.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A path as the user's system writes it, for messages.
std::string ShownPath(std::string_view program_path) {
  // MapNativePath gives the path as the system writes it, and the conversion to Windows-1251
  // matches the text the message boxes take.
  return platform::Utf8ToCp1251(platform::MapNativePath(program_path));
}

}  // namespace

// The built-in values are those of the parts.
TPhonVar::TPhonVar() = default;
// Defaulted here, in the file that includes the run-folder and course-font headers, so the owned
// members' types are complete where they are destroyed or moved.
TPhonVar::~TPhonVar() = default;
TPhonVar::TPhonVar(TPhonVar&&) noexcept = default;
TPhonVar& TPhonVar::operator=(TPhonVar&&) noexcept = default;

// The store is made on first use from the default folder; a store given earlier by SetRegistry is
// used instead. It is const because the creation is lazy and changes only the cached pointer.
platform::RegistryStore& TPhonVar::Registry() const {
  if (!registry_) registry_ = std::make_shared<platform::RegistryStore>(platform::RegistryStore::DefaultFolder());
  return *registry_;
}

// Takes effect for every later Registry call; passing an empty pointer makes the next call create
// the default store again.
void TPhonVar::SetRegistry(std::shared_ptr<platform::RegistryStore> store) { registry_ = std::move(store); }

// A non-empty ProgramFileName takes the place of the running program's path; LoadStartUp derives
// ProgramDir and the options file name from this.
std::string TPhonVar::ProgramFile() const {
  return ProgramFileName.empty() ? platform::ProgramFilePath() : ProgramFileName;
}

// Default comes back when no document is loaded, when a dir on the way or the var is disabled, or
// when the var is absent (a missing dir yields a null node, which is not disabled, so the lookup
// goes on and fails at the var).
std::string TPhonVar::GetOption(std::string_view Path, std::string_view Default) const {
  if (!OptionsDocument || !OptionsDocument->Loaded()) return std::string(Default);
  const std::vector<std::string> pieces = SplitString(Path, "/");
  if (pieces.empty()) return std::string(Default);

  // A dir or var element disabled with "1" hides every value at or below it.
  const auto disabled = [](const platform::XmlNode& node) { return node && node.Attribute("disabled") == u"1"; };
  std::string query = "/options";
  // Pieces[0] is skipped and the last piece is the var. Example: "/StartUp/Dirs/TempDir" gives
  // /options/dir[@name="StartUp"]/dir[@name="Dirs"]/var[@name="TempDir"], with both dir prefixes
  // checked for disabled="1" before the var is looked up.
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    query += "/dir[@name=" + Quoted(platform::Cp1251ToUtf8(pieces[i])) + "]";
    if (disabled(OptionsDocument->SelectSingleNode(query))) return std::string(Default);
  }
  query += "/var[@name=" + Quoted(platform::Cp1251ToUtf8(pieces.back())) + "]";
  const platform::XmlNode var = OptionsDocument->SelectSingleNode(query);
  if (!var || disabled(var)) return std::string(Default);
  // A var with no value attribute is an error, not a default: LoadStartUp reports it and applies
  // the key's fallback. An empty value returns "", which the typed reads treat as absent.
  if (!var.HasAttribute("value")) throw EConvertError("the option " + std::string(Path) + " has no value");
  return platform::Utf16ToCp1251(var.Attribute("value"));
}

// The default arrives UTF-8 encoded and the result is returned UTF-8 encoded, so the folder name
// survives the Windows-1251 round trip through GetOption; MarkDir is read this way.
std::string TPhonVar::GetDirOption(std::string_view Path, std::string_view Default) const {
  return platform::Cp1251ToUtf8(GetOption(Path, platform::Utf8ToCp1251(Default)));
}

// Absent, disabled and empty values all give Default; only a non-empty text that is no integer
// throws.
std::int32_t TPhonVar::GetIntOption(std::string_view Path, std::int32_t Default) const {
  const std::string text = GetOption(Path, "");
  if (text.empty()) return Default;
  if (const auto value = platform::TryStrToInt(text)) return *value;
  throw EConvertError(Quoted(text) + " is not a valid integer value");
}

bool TPhonVar::GetBoolOption(std::string_view Path, bool Default) const {
  const std::string text = GetOption(Path, "");
  if (text.empty()) return Default;
  if (const auto value = platform::TryStrToBool(text)) return *value;
  throw EConvertError(Quoted(text) + " is not a valid Boolean value");
}

double TPhonVar::GetFloatOption(std::string_view Path, double Default) const {
  const std::string text = GetOption(Path, "");
  if (text.empty()) return Default;
  if (const auto value = platform::TryStrToFloat(text)) return *value;
  throw EConvertError(Quoted(text) + " is not a valid floating point value");
}

// A colour name is tried before a number. A text that is neither shows a warning naming the option
// and returns Default instead of throwing, so callers never see an EConvertError from here.
platform::Color TPhonVar::GetColorOption(std::string_view Text, platform::Color Default,
                                         std::string_view Option) const {
  if (Text.empty()) return Default;
  if (const auto named = platform::IdentToColor(Text)) return *named;
  if (const auto number = platform::TryStrToInt(Text)) return static_cast<platform::Color>(*number);
  std::string message = "Not valid color!";
  if (!Option.empty()) message += "\r" + std::string(Option) + ": " + Quoted(Text);
  platform::Dialogs().Show(message, "Warning", platform::MessageButtons::Ok, platform::MessageIcon::Warning);
  return Default;
}

// With no OnError, the first conversion error leaves this method and the keys after it are not
// read. Color falls back to clWhite, not to the font's own colour. Draft adds Bold for "BOLD" in
// any letter case, and any other or absent value clears every style.
void TPhonVar::ReadFontOptions(std::string_view Section, platform::FontSpec& Font,
                               const OptionErrorHandler& OnError) const {
  const std::string path = "/" + std::string(Section);
  // A key that cannot be read keeps the font's value when there is someone to tell.
  const auto read = [&](const std::string& key, const std::function<void()>& assign) {
    try {
      assign();
    } catch (const EConvertError& error) {
      // Rethrowing here keeps the error for a caller that gave no handler; LoadStartUp passes its
      // report lambda, so each font key's error is listed and the font keeps that field's value.
      if (!OnError) throw;
      OnError(key, error);
    }
  };
  read(path + "/CharSet", [&] { Font.CharSet = GetIntOption(path + "/CharSet", Font.CharSet); });
  read(path + "/Name", [&] { Font.Name = GetOption(path + "/Name", Font.Name); });
  read(path + "/Size", [&] { Font.Size = GetIntOption(path + "/Size", Font.Size); });
  read(path + "/Color",
       [&] { Font.Color = GetColorOption(GetOption(path + "/Color", ""), platform::clWhite, path + "/Color"); });
  read(path + "/Draft", [&] {
    if (platform::UpperCase1251(GetOption(path + "/Draft", "")) == "BOLD") {
      Font.Styles |= platform::FontSpec::Bold;
    } else {
      Font.Styles = 0;
    }
  });
}

namespace {

// One key of the options file: how to read it into its field, and the value the field takes
// when the key cannot be read.
struct OptionKey {
  // Names the key in error messages only; the read lambdas hold their own copy of the path.
  std::string path;
  std::function<void(TPhonVar&)> read;
  std::function<void(TPhonVar&)> fallback;
};

// The same fallback serves as the default for an absent key and as the value set after a failed
// read.
OptionKey Text(std::string path, std::string TPhonVar::*field, std::string fallback) {
  return {path, [path, field, fallback](TPhonVar& v) { v.*field = v.GetOption(path, fallback); },
          [field, fallback](TPhonVar& v) { v.*field = fallback; }};
}

// A text key whose default is the field's value from creation.
OptionKey Current(std::string path, std::string TPhonVar::*field) {
  // The fallback does nothing, so after a failed read the field keeps its value from creation,
  // e.g. StructFile stays "struct.zel".
  return {path, [path, field](TPhonVar& v) { v.*field = v.GetOption(path, v.*field); }, [](TPhonVar&) {}};
}

// A colour text kept as text and converted later: a text that is no colour is shown now, naming
// the key, and the field takes the default, so that the course's pictures are not drawn in a
// fallback colour with a warning at every picture.
OptionKey ColorText(std::string path, std::string TPhonVar::*field, std::string fallback) {
  return {path,
          [path, field, fallback](TPhonVar& v) {
            v.*field = v.GetOption(path, fallback);
            const std::string& text = v.*field;
            // These are the same tests GetColorOption applies, so a text accepted here converts
            // later without a warning.
            if (text.empty() || platform::IdentToColor(text) || platform::TryStrToInt(text)) return;
            // Called only for its warning dialog; the clBlack it returns is discarded and no
            // exception is thrown, so this key does not also appear in the collected error dialog.
            v.GetColorOption(text, platform::clBlack, path);  // shows why
            v.*field = fallback;
          },
          [field, fallback](TPhonVar& v) { v.*field = fallback; }};
}

// A name that the program takes in a folder of its own choosing (the temp, work or program
// folder): a separator, a drive or a dot folder would let the options file choose where the
// program deletes or writes a file.
bool IsPlainFileName(std::string_view name) {
  // The four-character view includes the NUL, which a plain C-string literal would end at.
  // Example: "stat.ini" passes, while "..\\stat.ini", "C:stat.ini" and "." are refused.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

// A file-name key whose default is the field's value from creation; a value that is no plain
// file name is refused like a value that does not convert.
OptionKey FileName(std::string path, std::string TPhonVar::*field) {
  return {path,
          [path, field](TPhonVar& v) {
            std::string name = v.GetOption(path, v.*field);
            // The throw sends the key to LoadStartUp's report; the empty fallback then leaves the
            // field at its previous value, e.g. "stat.ini".
            if (!IsPlainFileName(name)) throw EConvertError(Quoted(name) + " is not a plain file name");
            v.*field = std::move(name);
          },
          [](TPhonVar&) {}};
}

OptionKey Flag(std::string path, bool TPhonVar::*field, bool fallback) {
  return {path, [path, field, fallback](TPhonVar& v) { v.*field = v.GetBoolOption(path, fallback); },
          [field, fallback](TPhonVar& v) { v.*field = fallback; }};
}

OptionKey Number(std::string path, std::int32_t TPhonVar::*field, std::int32_t fallback) {
  return {path, [path, field, fallback](TPhonVar& v) { v.*field = v.GetIntOption(path, fallback); },
          [field, fallback](TPhonVar& v) { v.*field = fallback; }};
}

OptionKey Real(std::string path, double TPhonVar::*field, double fallback) {
  return {path, [path, field, fallback](TPhonVar& v) { v.*field = v.GetFloatOption(path, fallback); },
          [field, fallback](TPhonVar& v) { v.*field = fallback; }};
}

// LoadStartUp reads the keys in this order. Each entry pairs the read with the value its field
// gets when the read throws.
std::vector<OptionKey> OptionKeys() {
  using V = TPhonVar;
  // The mark colours must default to a name the colour conversion accepts.
  const std::string mark_color = "clBlack";
  return {
      {"/StartUp/Dirs/TempDir",
       [](V& v) {
         // An empty or absent option gives the program's own folder under the system temp folder,
         // and the fallback does the same, so TempDir is not left empty unless DefaultTempDir
         // itself throws.
         v.TempDir = v.GetOption("/StartUp/Dirs/TempDir", "");
         if (v.TempDir.empty()) v.TempDir = v.DefaultTempDir();
       },
       [](V& v) { v.TempDir = v.DefaultTempDir(); }},
      Flag("/StartUp/EraseStat", &V::EraseStat, false),
      Text("/StartUp/RegKey", &V::RegKey, ""),
      Flag("/StartUp/ShowMenu", &V::ShowMenu, false),
      Text("/StartUp/DebugPassword", &V::DebugPassword, "Tundra"),
      Text("/StartUp/Dirs/NavigateDir", &V::NavigateDir, "Navigate"),
      Text("/StartUp/Dirs/TextDir", &V::TextDir, "Text"),
      Text("/StartUp/Dirs/WaveDir", &V::WaveDir, "Wav"),
      Text("/StartUp/Dirs/FontDir", &V::FontDir, "Font"),
      Text("/StartUp/Dirs/BlankDir", &V::BlankDir, "Blanks"),
      Text("/StartUp/Dirs/TopDir", &V::TopDir, "Top"),
      Text("/StartUp/Dirs/RootDir", &V::RootDir, ".\\"),
      {"/StartUp/Dirs/MarkDir", [](V& v) { v.MarkDir = v.GetDirOption("/StartUp/Dirs/MarkDir", "Mark"); },
       [](V& v) { v.MarkDir = "Mark"; }},
      Current("/StartUp/StructFile", &V::StructFile),
      Current("/StartUp/BaseFile", &V::BaseFile),
      Flag("/StartUp/BaseFileUtf8", &V::BaseFileUtf8, false),
      Current("/StartUp/BaseName", &V::BaseName),
      Current("/StartUp/LangDef", &V::LangDef),
      FileName("/StartUp/StatFile", &V::StatFile),
      Current("/StartUp/TopFile", &V::TopFile),
      {"/StartUp/Fonts/LoadFonts",
       [](V& v) { v.LoadFontsOption = v.GetBoolOption("/StartUp/Fonts/LoadFonts", v.LoadFontsOption); }, [](V&) {}},
      Current("/StartUp/Fonts/FontFile96", &V::FontFile96),
      Current("/StartUp/Fonts/FontFile120", &V::FontFile120),
      Current("/StartUp/Fonts/FontFileWork", &V::FontFileWork),
      {"/Grammatics/TryCount", [](V& v) { v.TryCount = v.GetIntOption("/Grammatics/TryCount", v.TryCount); },
       [](V&) {}},
      Current("/StartUp/AnimSndId", &V::AnimSndId),
      Current("/StartUp/JavaScript/AutoClickScript", &V::AutoClickScript),
      Current("/StartUp/JavaScript/AutoNextScript", &V::AutoNextScript),
      Current("/StartUp/JavaScript/StopAutoPlay", &V::StopAutoPlay),
      Current("/StartUp/JavaScript/StopRecord", &V::StopRecord),
      Current("/StartUp/JavaScript/FormResize", &V::FormResize),
      {"/StartUp/ShowLength", [](V& v) { v.ShowLength = v.GetIntOption("/StartUp/ShowLength", 0) > 0; },
       [](V& v) { v.ShowLength = false; }},
      Flag("/StartUp/UseLogIn", &V::UseLogIn, false),
      Flag("/StartUp/UseMark", &V::UseMark, false),
      Flag("/StartUp/UseMarkWord", &V::UseMarkWord, false),
      Flag("/StartUp/DrawBorders", &V::DrawBorders, false),
      Real("/StartUp/KoefDivAdd", &V::KoefDivAdd, 0.7),
      Real("/StartUp/KoefDivAddNext", &V::KoefDivAddNext, 0.7),
      Text("/StartUp/DefTextExt", &V::DefTextExt, ".htm;.xml"),
      Text("/Layout/TopTitle", &V::TopTitle, "Orvalent"),
      Text("/StartUp/Logo/ShowColor", &V::ShowColor, ""),
      Text("/StartUp/Logo/ShowAVI", &V::ShowAVI, ""),
      Text("/StartUp/Logo/ShowSound", &V::ShowSound, ""),
      ColorText("/StartUp/Mark/Color_n", &V::Color_n, mark_color),
      ColorText("/StartUp/Mark/Color_1", &V::Color_1, mark_color),
      ColorText("/StartUp/Mark/Color_2", &V::Color_2, mark_color),
      ColorText("/StartUp/Mark/Color_3", &V::Color_3, mark_color),
      ColorText("/StartUp/Mark/Color_4", &V::Color_4, mark_color),
      Text("/Layout/VSplitterColor", &V::VSplitterColor, ""),
      Text("/StartUp/PhonViewId1", &V::PhonViewId1, ""),
      Text("/StartUp/PhonViewId2", &V::PhonViewId2, ""),
      Text("/StartUp/TranslViewID", &V::TranslViewID, ""),
      Text("/StartUp/TranscViewID", &V::TranscViewID, ""),
      Text("/Phonemes/PenColor", &V::PenColor, ""),
      {"/Phonemes/BgColor",
       [](V& v) {
         // A bad colour text is already warned about and replaced by clWhite inside
         // GetColorOption; the fallback runs only when GetOption throws, i.e. the var has no value
         // attribute.
         v.BgColor = v.GetColorOption(v.GetOption("/Phonemes/BgColor", ""), platform::clWhite, "/Phonemes/BgColor");
       },
       [](V& v) { v.BgColor = platform::clWhite; }},
      Text("/Stat/ShowStatDictScript", &V::ShowStatDictScript, ""),
      Text("/Stat/ShowStatEx1Script", &V::ShowStatEx1Script, ""),
      Text("/Stat/ShowStatAudiEx1Script", &V::ShowStatAudiEx1Script, ""),
      Flag("/StartUp/PhoneViewAlign", &V::PhoneViewAlign, false),
      Flag("/Layout/FullScreen", &V::FullScreen, false),
      Number("/Layout/StructWidth", &V::StructWidth, -1),
      Number("/Layout/TopHeight", &V::TopHeight, -1),
      Number("/Layout/VSplitterSize", &V::VSplitterSize, -1),
      Text("/Messages/ru/EndOfTime", &V::EndOfTime, "End of time"),
      Text("/Labels/Header", &V::LabelHeader, "Login"),
      Text("/Labels/Login", &V::LabelLogin, "Login"),
      Text("/Labels/User", &V::LabelUser, "User"),
      Text("/Labels/Password", &V::LabelPassword, "Password"),
      Text("/Labels/ReTypePassword", &V::LabelReTypePassword, "Retype password"),
      Text("/Labels/Enter", &V::LabelEnter, "Enter"),
      Text("/Labels/Cancel", &V::LabelCancel, "Cancel"),
      Text("/Labels/Exit", &V::LabelExit, "Exit"),
      Text("/Labels/NewUser", &V::LabelNewUser, "New user"),
      Text("/Labels/UNR1S", &V::LabelUNR1S, "User name must have 1 symbol at less"),
      Text("/Labels/UNL100S", &V::LabelUNL100S, "User name must have less then 100 symbols"),
      Text("/Labels/UNOSS", &V::LabelUNOSS, "User name must consist of only digits, letters or \"_\""),
      Text("/Labels/UserExists", &V::LabelUserExists, "User exists"),
      Text("/Labels/RePassNotMatch", &V::LabelRePassNotMatch, "Password dont match"),
      Text("/Labels/ChooseUser", &V::LabelChooseUser, "Choose user"),
      Text("/Labels/WrongPassword", &V::LabelWrongPassword, "Wrong password"),
  };
}

}  // namespace

// Example: program "C:\\Course\\orv.exe" gives ProgramDir "C:\\Course\\" and the options file
// "C:\\Course\\orv.xml".
void TPhonVar::LoadStartUp() {
  using platform::Dialogs;
  using platform::MessageButtons;
  using platform::MessageIcon;

  const std::string program_file = ProgramFile();
  ProgramDir = platform::ExtractFilePath(program_file);
  const std::string options_file =
      ProgramDir + platform::ExtractFileName(platform::ChangeFileExt(program_file, ".xml"));

  if (!platform::FileExists(options_file)) {
    Dialogs().Show("Not found main ini file!\r" + ShownPath(options_file), "Warning!", MessageButtons::Ok,
                   MessageIcon::Warning);
    // Only a flag: the method goes on and still tries to load the file below.
    TerminateRequested = true;
  }

  // A document already set is reused and loaded again from the options file.
  if (!OptionsDocument) OptionsDocument = std::make_shared<platform::XmlDocument>();
  if (!OptionsDocument->Load(platform::ToNativePath(options_file))) {
    const std::string message = kParserErrorPrefix + platform::Utf8ToCp1251(OptionsDocument->ParseError().Text()) +
                                "\r" + ShownPath(options_file);
    Dialogs().Show(message, "Error", MessageButtons::Ok, MessageIcon::Error);
    // Start-up cannot continue without parsed options; the dialog is shown before the throw so the
    // learner sees the parser's message.
    throw EProgramHalt(message);
  }

  // A bad key is reported and takes its default; the keys after it are still read, so one typo
  // does not reset the rest of the course's settings.
  std::string errors;
  // Errors are joined with CRLF into one text; the same lambda is the font reader's error handler,
  // so key and font errors share one dialog.
  const auto report = [&](const std::string& path, const std::exception& error) {
    if (!errors.empty()) errors += "\r\n";
    errors += "Error processing " + path + ": " + error.what();
  };
  for (const OptionKey& key : OptionKeys()) {
    try {
      key.read(*this);
    } catch (const platform::ETempFolderError&) {
      throw;
    } catch (const std::exception& error) {
      report(key.path, error);
      key.fallback(*this);
    }
  }

  // Resets the font so each load starts from FontSpec's built-in values; keys absent from the file
  // keep those.
  PhonemeFont = platform::FontSpec();
  ReadFontOptions("Phonemes", PhonemeFont, report);
  if (!errors.empty()) Dialogs().Show(errors, "Error", MessageButtons::Ok, MessageIcon::Error);

  // Runs only after the options were read; if an exception left this method earlier, nothing was
  // switched and Finish changes nothing.
  SetBrowserOptions();

  // Depends on RegKey read above. WorkDir is set only when the key exists, and becomes empty when
  // the key has no WorkDir value.
  const std::string work_key = "\\Software\\" + RegKey;
  if (Registry().KeyExists(work_key)) WorkDir = Registry().ReadString(work_key, "WorkDir").value_or("");
}

// Safe to call from several ways out: RestoreBrowserOptions clears BrowserKeyPath, so every call
// after the first returns at once.
void TPhonVar::Finish() { RestoreBrowserOptions(); }
