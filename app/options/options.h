#pragma once
// The options object: every option of the XML options file beside the program, the folders
// derived from them, the run-time values several windows share, and the small text, folder and
// statistics routines that every part of the course application uses. One global instance,
// PhonVar, lives for the whole run.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/exception.h"
#include "platform/gui/colors.h"
#include "platform/gui/fontspec.h"

namespace platform {
class CourseFonts;
class RegistryStore;
class RunFolder;
class XmlDocument;
}  // namespace platform

class TSBFList;

// A text that does not convert to the type an option needs.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The options file cannot be used at all: the program must end at once. The message has been
// shown already.
class EProgramHalt : public Exception {
 public:
  using Exception::Exception;
};

class TPhonVar {
 public:
  TPhonVar();
  ~TPhonVar();
  TPhonVar(const TPhonVar&) = delete;
  TPhonVar& operator=(const TPhonVar&) = delete;

  // --- options file -------------------------------------------------------------------------
  std::string GetOption(std::string_view Path, std::string_view Default) const;
  // As GetOption, but the value comes UTF-8 encoded.
  std::string GetDirOption(std::string_view Path, std::string_view Default) const;
  // Typed reads: an absent, disabled or empty value gives the default; any other text that does
  // not convert raises EConvertError.
  std::int32_t GetIntOption(std::string_view Path, std::int32_t Default) const;
  bool GetBoolOption(std::string_view Path, bool Default) const;
  double GetFloatOption(std::string_view Path, double Default) const;
  // Converts a colour text (a colour name or a number); an invalid text shows "Not valid color!",
  // followed by the option that holds it when one is named, and gives Default.
  platform::Color GetColorOption(std::string_view Text, platform::Color Default, std::string_view Option = {}) const;
  // Called with the key's path for a key that cannot be read.
  using OptionErrorHandler = std::function<void(const std::string& Path, const std::exception& Error)>;
  // Reads the font keys under "/" + Section. A key that does not convert raises EConvertError,
  // unless OnError is given: it is then told, and the font keeps that key's value.
  void ReadFontOptions(std::string_view Section, platform::FontSpec& Font,
                       const OptionErrorHandler& OnError = nullptr) const;
  // Reads the options file and every option; see phonvar.cpp for the order and the failures.
  void LoadStartUp();
  // Puts back what start-up changed outside the program; safe to call more than once.
  void Finish();

  // --- page-text helpers (no object state is used) -----------------------------------------
  static bool MatchCommand(std::string_view URL, std::string_view Command, std::string& Arg);
  static bool ParseSoundLink(std::string_view URL, std::string& Name, std::int32_t& Id);
  static std::string UnescapeSpaces(std::string_view S);
  static std::string SlashToBackslash(std::string_view S);
  static std::string UrlToPath(std::string_view S);
  static std::string FileUrlToPath(std::string_view URL);
  static std::string FileUrlDir(std::string_view URL);
  static bool SplitTabLine(std::string_view Line, std::string& Text, std::int32_t& Number);
  static std::string NormalizePhrase(std::string_view S);
  static std::u16string InsertScriptArg(std::u16string_view Template, std::u16string_view Arg);
  static std::int32_t YesNoToInt(std::string_view S);
  static char IntToYesNo(std::int32_t N);
  static std::string HtmlEncode(std::u16string_view W);
  static std::string Utf8ToHtml(std::string_view S);

  // --- folders ----------------------------------------------------------------------------
  std::string ProgramPath(std::string_view Name) const;
  std::string NavigatePath(std::string_view Name) const;
  std::string TextPath(std::string_view Name) const;
  std::string WavePath(std::string_view Name) const;
  std::string FontPath(std::string_view Name) const;
  std::string TopPath(std::string_view Name) const;
  std::u16string BlankPath(std::u16string_view Name) const;
  std::u16string MarkPath(std::u16string_view Name) const;
  std::u16string RootPath(std::u16string_view Name) const;
  std::string TempPath(std::string_view Name, bool Common) const;
  std::string WorkPath(std::string_view Name) const;
  // A file of this running copy's own working folder (recordings, decoded model sounds, pictures)
  // in the temp folder; copies on one user never share these files. The folder is made on first
  // use (OpenRunFolder) and made anew when the temp folder changes.
  std::string RunPath(std::string_view Name) const;
  // Makes this copy's working folder in the temp folder, after removing the folders of copies
  // that no longer run; raises platform::ETempFolderError when it cannot be made.
  void OpenRunFolder() const;
  // Removes this copy's working folder with its files; at the program's end.
  void CloseRunFolder() const;
  // Removes what writers that no longer run left unfinished beside the user file and the
  // statistics files that this run can see (their "*.part" replacements).
  void RemoveAbandonedFiles() const;
  // The program's folder in the user's temp folder, created when missing; raises
  // platform::ETempFolderError when it cannot be.
  std::string DefaultTempDir() const;
  std::string ComputerName() const;
  void LoadFonts(std::string_view File96, std::string_view File120);
  void UnloadFonts(std::string_view File96, std::string_view File120);
  void SetBrowserOptions();
  void RestoreBrowserOptions();

  // --- statistics store -------------------------------------------------------------------
  std::string StatKey(std::string_view PageFile) const;
  std::string ReadStat(std::string_view PageFile, std::string_view Section) const;
  void WriteStat(std::string_view PageFile, std::string_view Section, std::string_view Value) const;
  std::string ReadStatRaw(std::string_view Key, std::string_view Section) const;
  void WriteStatRaw(std::string_view Key, std::string_view Section, std::string_view Value) const;
  std::string ReadGrammaticsStat(std::string_view PageFile) const;
  void WriteGrammaticsStat(std::string_view PageFile, std::string_view Value) const;
  std::string ReadAudiEx1Stat(std::string_view PageFile) const;
  void WriteAudiEx1Stat(std::string_view PageFile, std::string_view Value) const;
  std::string ReadPhonStat(std::string_view Key) const;
  void WritePhonStat(std::string_view Key, std::string_view Value) const;

  // --- where the object meets its environment ----------------------------------------------
  // The program file's full path in program form; the running program's when left empty.
  std::string ProgramFileName;
  // Set when start-up failed and asked the program to end: the program then ends with a failure
  // status once its windows are gone.
  bool TerminateRequested = false;
  // The registry store; the current user's own unless one was set (tests set their own).
  platform::RegistryStore& Registry() const;
  void SetRegistry(std::shared_ptr<platform::RegistryStore> store);

  // --- fields -----------------------------------------------------------------------------
  std::string ProgramDir;
  std::string NavigateDir, TextDir, WaveDir, FontDir, BlankDir, TopDir, TempDir;
  std::string WorkDir;
  std::string RootDir, MarkDir;  // MarkDir is UTF-8 encoded
  std::string RegKey;
  std::string BrowserKeyPath;
  bool ImagesWereOn = false;
  bool AnimationsWereOn = false;
  std::uint8_t SoundType = 0;
  std::string CurLang;
  platform::FontSpec PhonemeFont;
  std::shared_ptr<platform::XmlDocument> OptionsDocument;
  // The sound-base index; the main window creates and frees it.
  TSBFList* SoundBase = nullptr;
  std::shared_ptr<platform::XmlDocument> SoundBaseDocument;
  bool SoundBaseIsXML = false;
  double KoefDivAddNext = 0;
  double KoefDivAdd = 0;
  std::string EndOfTime;
  bool UseLogIn = false;
  std::string UserName;
  bool EraseStat = false;
  bool UseMark = false;
  bool UseMarkWord = false;
  bool MarkPending = false;
  bool DrawBorders = false;
  std::string ScriptLang;
  std::string StatFile, BaseFile;
  bool BaseFileUtf8 = false;
  std::string BaseName, LangDef, DefTextExt, TopTitle;
  std::string LoadedBaseName;
  // The "/StartUp/Fonts/LoadFonts" option (the operation LoadFonts installs the fonts).
  bool LoadFontsOption = false;
  std::string FontFile96, FontFile120, FontFileWork, StructFile, TopFile, AnimSndId;
  std::string AutoClickScript, AutoNextScript, StopAutoPlay, StopRecord, FormResize;
  std::string FormResizeN, SetNavigator, SetMainMenu, DoFindWord, SetLang, ReloadMenu, ReloadNavig, ReloadText;
  std::int32_t TryCount = 0;
  bool ShowLength = false;
  std::string ShowColor, ShowAVI, ShowSound;
  std::string Color_n, Color_1, Color_2, Color_3, Color_4;
  std::string VSplitterColor;
  std::string PhonViewId1, PhonViewId2, TranslViewID, TranscViewID;
  std::string PenColor;
  platform::Color BgColor = 0;
  std::string ShowStatDictScript, ShowStatEx1Script, ShowStatAudiEx1Script;
  bool PhoneViewAlign = false;
  bool FullScreen = false;
  std::int32_t StructWidth = 0, TopHeight = 0, VSplitterSize = 0;
  // Texts of the login form.
  std::string LabelHeader, LabelLogin, LabelUser, LabelPassword, LabelReTypePassword, LabelEnter, LabelCancel,
      LabelExit, LabelNewUser, LabelUNR1S, LabelUNL100S, LabelUNOSS, LabelUserExists, LabelRePassNotMatch,
      LabelChooseUser, LabelWrongPassword;
  std::string CurrentEx;
  std::string CurrentSound;
  bool ShowMenu = false;
  // The password of the debug command window.
  std::string DebugPassword;

 private:
  std::string ProgramFile() const;
  // The folder with its trailing backslash, made absolute against the program's folder.
  std::string CourseFolder(std::string_view Folder) const;
  std::string FolderPath(std::string_view Folder, std::string_view Name) const;
  std::u16string WideFolderPath(std::u16string_view Folder, std::u16string_view Name) const;
  std::string RunFolderParent() const;

  mutable std::shared_ptr<platform::RegistryStore> registry_;
  mutable std::unique_ptr<platform::RunFolder> run_folder_;
  std::unique_ptr<platform::CourseFonts> course_fonts_;
};

// The one options object of the program.
extern TPhonVar PhonVar;
