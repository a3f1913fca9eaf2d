#pragma once
// TPhonVar, EConvertError, EProgramHalt: the options object and its failures. It reads the XML
// options file beside the program and keeps what the course needs in its parts: the options
// (TCourseOptions), the folders (TCourseFolders) and the values several windows share at run time
// (TRunState). It also holds the small text, temp folder and statistics routines that every part of
// the course application uses. One global instance, PhonVar, lives for the whole run.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/options/course_options.h"
#include "app/options/folders.h"
#include "app/options/run_state.h"
#include "app/options/statistics_store.h"
#include "platform/files/exception.h"
#include "platform/gui/colors.h"
#include "platform/gui/fontspec.h"

namespace platform {
class CourseFonts;
class RegistryStore;
class RunFolder;
class XmlDocument;
}  // namespace platform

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

class TPhonVar : public TCourseOptions, public TCourseFolders, public TRunState {
 public:
  TPhonVar();
  ~TPhonVar();
  TPhonVar(const TPhonVar&) = delete;
  TPhonVar& operator=(const TPhonVar&) = delete;
  // A new object put in place of a used one gives the state of a new run: tests start from it.
  TPhonVar(TPhonVar&&) noexcept;
  TPhonVar& operator=(TPhonVar&&) noexcept;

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
  // Reads the options file and every option; see options.cpp for the order and the failures.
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

  // --- folders that depend on the learner and the running copy ------------------------------
  // In the logged-in learner's sub-folder unless Common (or login is off).
  std::string TempPath(std::string_view Name, bool Common) const;
  // The copy in the work folder, else in the program folder (when no link leads it out of that
  // folder), else the temp path.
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
  // Whether another copy of the program runs on the same temp folder (its working folder is there).
  bool OtherCopiesRun() const;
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

  // --- statistics store (TStatStore on the text folder and WorkPath(StatFile)) --------------
  std::string StatKey(std::string_view PageFile) const;
  std::string ReadStat(std::string_view PageFile, std::string_view Section) const;
  void WriteStat(std::string_view PageFile, std::string_view Section, std::string_view Value) const;
  void UpdateStat(std::string_view PageFile, std::string_view Section,
                  const platform::IniFile::ValueChange& Change) const;
  std::string ReadStatRaw(std::string_view Key, std::string_view Section) const;
  void WriteStatRaw(std::string_view Key, std::string_view Section, std::string_view Value) const;
  std::string ReadGrammaticsStat(std::string_view PageFile) const;
  void WriteGrammaticsStat(std::string_view PageFile, std::string_view Value) const;
  std::string ReadAudiEx1Stat(std::string_view PageFile) const;
  void WriteAudiEx1Stat(std::string_view PageFile, std::string_view Value) const;
  std::string ReadPhonStat(std::string_view Key) const;
  void WritePhonStat(std::string_view Key, std::string_view Value) const;
  void UpdatePhonStat(std::string_view Key, const platform::IniFile::ValueChange& Change) const;
  // Deletes the statistics file of the temp folder (the learner's sub-folder when logged in), the
  // erasing the EraseStat option asks for. A file there that holds anything but statistics is
  // kept, and so are the statistics while another copy of the program runs on the same temp
  // folder; the message says why, empty otherwise. A write of statistics into a file that holds
  // more raises an error too.
  std::string EraseTempStat() const;

  // --- where the object meets its environment ----------------------------------------------
  // The program file's full path in program form; the running program's when left empty.
  std::string ProgramFileName;
  std::shared_ptr<platform::XmlDocument> OptionsDocument;
  // The registry store; the current user's own unless one was set (tests set their own).
  platform::RegistryStore& Registry() const;
  void SetRegistry(std::shared_ptr<platform::RegistryStore> store);

 private:
  std::string ProgramFile() const;
  std::string RunFolderParent() const;
  TStatStore Stats() const;

  mutable std::shared_ptr<platform::RegistryStore> registry_;
  mutable std::unique_ptr<platform::RunFolder> run_folder_;
  std::unique_ptr<platform::CourseFonts> course_fonts_;
};

// The one options object of the program.
extern TPhonVar PhonVar;
