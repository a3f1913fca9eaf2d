#pragma once
// TStatRecord, TEx1Stat, TAEx1Stat, TExercise, TCommandTableExercise: what the exercises share.
// The records in which the typed-answer and audio-choice exercises keep each item's answers in the
// statistics file, the interface through which the main window makes, wires, commands and ticks
// every exercise, and the small helpers every exercise uses to read its files and talk to its page.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/exercises/exercise_events.h"
#include "app/exercises/page_command.h"

namespace platform {
class Browser;
class Element;
class IniFile;
}  // namespace platform

class TListSndItem;

// What the two records share: item names in the order each was first recorded, texts in lists
// that run parallel to the names, a walk over the names, and the whole record kept as one value
// of the statistics file, under the exercise's ini file, in the record's own section. Two copies
// of the program may have one page open: each stores only the items it changed.
class TStatRecord {
 public:
  virtual ~TStatRecord() = default;

  // Starts empty, then reads the record stored for the key (the exercise's ini file).
  void Load(const std::string& FileKey);
  // Stores the record under the key of the last Load: the items changed since that Load or the
  // last Save, merged under the file's lock into the record the file holds then, whose other
  // items (another copy's answers) stay. After a Clear the file's items all go. The record then
  // holds what was stored.
  void Save();
  // Empties the items; Key, Cursor and what else the record holds for all items stay.
  void Clear();
  // The first name (Cursor 0), or empty when there is none.
  std::string First();
  // The name after Cursor, which moves on; empty, with Cursor unchanged, after the last.
  std::string Next();
  static bool FindName(const std::vector<std::string>& List, const std::string& Name, std::int32_t& Index);

  // The stored form, and reading it into the record.
  virtual std::string ToText() const = 0;
  virtual void FromText(std::string_view Text) = 0;

  std::vector<std::string> Names;
  std::int32_t Cursor = 0;
  std::string Key;

 protected:
  explicit TStatRecord(std::string_view Section) : section_(Section) {}
  TStatRecord(const TStatRecord&) = default;
  TStatRecord& operator=(const TStatRecord&) = default;

  // The lists that run parallel to Names.
  virtual std::vector<std::vector<std::string>*> Columns() = 0;
  // An empty record of the same kind, to read the stored record into when saving.
  virtual std::unique_ptr<TStatRecord> NewRecord() const = 0;
  // Gives the stored record what this one holds for all items; nothing by default.
  virtual void KeepRecordFields(TStatRecord& Stored) const { (void)Stored; }
  // The item's index; a name not recorded yet is appended, with an empty text in every parallel
  // list that is shorter than Names.
  std::size_t Item(const std::string& Name);
  // The item's text in a parallel list; Missing for a name not recorded.
  std::string TextOf(const std::vector<std::string>& Column, const std::string& Name, std::string_view Missing) const;

 private:
  std::string_view section_;
  // Names given a text since the last Load or Save, and whether Clear dropped every item since.
  std::set<std::string> changed_;
  bool cleared_ = false;
};

// The typed-answer exercise's record: one result text per item, kept in the statistics file's
// "Grammatics" section.
class TEx1Stat : public TStatRecord {
 public:
  TEx1Stat() : TStatRecord("Grammatics") {}

  // "S" for a name not recorded.
  std::string GetResult(const std::string& Name) const;
  // Replaces the result of a recorded name in place, else appends the item.
  void SetResult(const std::string& Name, const std::string& Result);

  // The stored form: name#result items joined by ";".
  std::string ToText() const override;
  void FromText(std::string_view Text) override;

  std::vector<std::string> Results;

 protected:
  std::vector<std::vector<std::string>*> Columns() override { return {&Results}; }
  std::unique_ptr<TStatRecord> NewRecord() const override { return std::make_unique<TEx1Stat>(); }
};

// The audio-choice exercise's record: a mark and two result texts per item and one answer kind
// for the whole record, kept in the statistics file's "AudiEx1" section.
class TAEx1Stat : public TStatRecord {
 public:
  TAEx1Stat() : TStatRecord("AudiEx1") {}

  // The item's mark; 'N' for a name not recorded, 'S' for a recorded item without a mark.
  char GetMark(const std::string& Name) const;
  void SetMark(const std::string& Name, char Mark);
  // Empty for a name not recorded.
  std::string GetResult2(const std::string& Name) const;
  std::string GetResult3(const std::string& Name) const;
  void SetResult2(const std::string& Name, const std::string& Value);
  void SetResult3(const std::string& Name, const std::string& Value);

  // The stored form: the kind, "|", then name#mark#result2#result3 items joined by ";".
  std::string ToText() const override;
  void FromText(std::string_view Text) override;

  std::vector<std::string> Marks;
  std::vector<std::string> Result2;
  std::vector<std::string> Result3;
  // Not an item's: clearing the items keeps it.
  std::uint8_t Kind = 0;

 protected:
  std::vector<std::vector<std::string>*> Columns() override { return {&Marks, &Result2, &Result3}; }
  std::unique_ptr<TStatRecord> NewRecord() const override { return std::make_unique<TAEx1Stat>(); }
  // Every check sets the kind before it saves, so this copy's kind is the latest.
  void KeepRecordFields(TStatRecord& Stored) const override { static_cast<TAEx1Stat&>(Stored).Kind = Kind; }
};

// An exercise of the main pane, as the main window sees it. The window makes its exercises in one
// list, hands each the same host, offers each page command of the main pane to them in list order
// (the first that takes it ends the search) and ticks them all on every tick of its 100 ms timer.
class TExercise {
 public:
  TExercise() = default;
  virtual ~TExercise() = default;
  TExercise(const TExercise&) = delete;
  TExercise& operator=(const TExercise&) = delete;

  // Keeps what the exercise uses of the main window's offer.
  virtual void Attach(const TExerciseHost& Host) = 0;
  // The page command the exercise takes from the URL, decided from the URL alone and without side
  // effects, so that the pane can hold the navigation before the page may be read; nothing when
  // the URL holds none of its commands.
  virtual std::optional<std::string_view> FindCommand(std::string_view URL) const = 0;
  // Carries out that command; true when the URL held one (also when loading failed).
  virtual bool HandleCommand(const std::string& URL) = 0;
  // One tick of the main window's 100 ms timer; an exercise without countdowns ignores it.
  virtual void TimerTick() {}
};

// An exercise whose page commands are the rows of its class's table, Self::PageCommands(): the
// search and the run are the same for every exercise, so a command is one row of that table.
template <class Self>
class TCommandTableExercise : public TExercise {
 public:
  std::optional<std::string_view> FindCommand(std::string_view URL) const override {
    const auto commands = Self::PageCommands();
    const auto row = FindPageCommand(commands, URL);
    return row ? std::optional<std::string_view>(commands[*row].Command) : std::nullopt;
  }
  // Exercises are offered the main pane's commands only.
  bool HandleCommand(const std::string& URL) override {
    return RunPageCommands(Self::PageCommands(), static_cast<Self&>(*this), kTextPane, URL);
  }
};

// --- helpers of the exercises ------------------------------------------------------------------

// A field of a stored record with the record's separators ("#", ";", "|"), the escape character
// "%" and line ends written as "%" and two hexadecimal digits, so that free text reads back
// whole. Reading turns only those five escapes back, so records written without escaping read
// as they were written.
std::string EscapeStatField(std::string_view Field);
std::string UnescapeStatField(std::string_view Field);

// A text as a script string literal in the given quotes (' or "): backslashes, both quotes,
// control characters and line separators escaped, so that no text ends the literal.
std::u16string ScriptString(std::u16string_view Text, char16_t Quote);

// Texts of the course's pages and word lists as UTF-16: UTF-8 in a UTF-8 course
// ("/StartUp/BaseFileUtf8"), else the system code page.
std::u16string CourseToUtf16(std::string_view Text);
// Upper case for comparing answers without regard to case: Unicode letters in a UTF-8 course,
// the system code page's letters (Latin and Cyrillic) otherwise.
std::string CourseUpper(std::string_view Text);
// Upper case of a UTF-8 text, Unicode letters, whatever the course's encoding.
std::string Utf8Upper(std::string_view Text);
// A path that came from the course (page URLs, command arguments) in the program's path form.
std::string CoursePath(std::string_view Path);
// The full path of the ini file an init command (Command) names: its argument, taken in the
// current folder ("%20" read as a blank when UrlForm), or the page's own file (the local path of
// the page URL), with the extension changed to ".ini". Nothing, after a red console line, when the
// file would lie outside the course's folders: the command then reads nothing.
std::optional<std::string> ArgumentIni(const TCommandCall& Call, std::string_view Command, bool UrlForm);
std::optional<std::string> PageIni(const TCommandCall& Call, std::string_view Command);
// The user the statistics are kept for: the login name when login is on, else the computer's.
std::string ExerciseUser();
// Runs a script in the browser's page with the options' script language; no page, or a script
// that fails, changes nothing.
void RunExerciseScript(platform::Browser* Browser, const std::u16string& Code);
// The element of the browser's page with the id (in the course's encoding); null when there is no
// browser, no page, no id or no such element.
std::unique_ptr<platform::Element> ExerciseElement(platform::Browser* Browser, std::string_view Id);
// Calls the page function the ini file's template (course encoding) names, with Arg as its
// arguments; false, running nothing, when the template is empty.
bool RunScriptTemplate(platform::Browser* Browser, std::string_view Template, const std::u16string& Arg);
// Asks the popup page's statistics function (Template) for the user in double quotes followed by
// the numbers; nothing when the template is empty or there is no popup window.
void SendPopupStat(const std::string& Template, const std::string& User, std::initializer_list<std::int32_t> Numbers);
// Shows "Ini file not found" or "List file not found", a carriage return and the path.
void ShowFileNotFound(std::string_view What, std::string_view Path);
// Makes Ini the exercise's ini file at Path (nothing for a refused name); false, with Ini empty,
// when there is no such file, after "Ini file not found" for a missing one. The box runs a nested
// main loop in which the page may start the exercise again, so Ini is settled before it and the
// caller changes nothing after a false result.
bool OpenExerciseIni(std::unique_ptr<platform::IniFile>& Ini, const std::optional<std::string>& Path);

// The lines of a list file, split at CR LF, LF or CR, with blanks and control characters trimmed;
// none when it cannot be read, is no regular file or is larger than kMaxWholeFileSize.
std::vector<std::string> ReadListLines(const std::string& Path);
// The list file that the "List" value of the ini file's "Common" section names in the ini file's
// folder. Nothing, after a red console line, when that file would lie outside the course's
// folders, or after "List file not found" (shown last: the caller changes nothing after it) when
// there is no such file.
std::optional<std::string> ExerciseListFile(const platform::IniFile& Ini);
// Adds the entries of list lines to List: every line that is neither empty nor a comment, split at
// its TABs into a name and a number. The number of entries List holds then.
std::int32_t AddListEntries(TListSndItem& List, std::span<const std::string> Lines,
                            bool (*IsComment)(std::string_view Line));
