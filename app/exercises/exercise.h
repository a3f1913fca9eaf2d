#pragma once
// What the exercises share: the records in which the typed-answer and audio-choice exercises
// keep each item's answers in the statistics file, their common base, and the small helpers
// every exercise uses to read its files and talk to its page.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The typed-answer exercise's record: one result text per item, kept in the statistics file's
// "Grammatics" section under the exercise's ini file.
class TEx1Stat {
 public:
  // Starts empty, then reads the record stored for the key (the exercise's ini file).
  void Load(const std::string& FileKey);
  // Stores the whole record under the key of the last Load.
  void Save() const;
  // Empties the items; Key and Cursor stay.
  void Clear();
  // The first name (Cursor 0), or empty when there is none.
  std::string First();
  // The name after Cursor, which moves on; empty, with Cursor unchanged, after the last.
  std::string Next();
  // "S" for a name not recorded.
  std::string GetResult(const std::string& Name) const;
  // Replaces the result of a recorded name in place, else appends the item.
  void SetResult(const std::string& Name, const std::string& Result);
  static bool FindName(const std::vector<std::string>& List, const std::string& Name, std::int32_t& Index);

  // The stored form: name#result items joined by ";".
  std::string ToText() const;
  void FromText(std::string_view Text);

  std::vector<std::string> Names;
  std::vector<std::string> Results;
  std::int32_t Cursor = 0;
  std::string Key;
};

// The audio-choice exercise's record: a mark and two result texts per item and one answer kind
// for the whole record, kept in the statistics file's "AudiEx1" section.
class TAEx1Stat {
 public:
  void Load(const std::string& FileKey);
  void Save() const;
  // Empties the items; Key, Cursor and Kind stay.
  void Clear();
  std::string First();
  std::string Next();
  // The item's mark; 'N' for a name not recorded, 'S' for a recorded item without a mark.
  char GetMark(const std::string& Name) const;
  void SetMark(const std::string& Name, char Mark);
  // Empty for a name not recorded.
  std::string GetResult2(const std::string& Name) const;
  std::string GetResult3(const std::string& Name) const;
  void SetResult2(const std::string& Name, const std::string& Value);
  void SetResult3(const std::string& Name, const std::string& Value);
  static bool FindName(const std::vector<std::string>& List, const std::string& Name, std::int32_t& Index);

  // The stored form: the kind, "|", then name#mark#result2#result3 items joined by ";".
  std::string ToText() const;
  void FromText(std::string_view Text);

  std::vector<std::string> Names;
  std::vector<std::string> Marks;
  std::vector<std::string> Result2;
  std::vector<std::string> Result3;
  std::string Key;
  std::int32_t Cursor = 0;
  std::uint8_t Kind = 0;

 private:
  // Appends the name with empty texts in every list that is shorter than Names.
  std::int32_t AddName(const std::string& Name);
};

// The common base of the typed-answer and audio-choice exercises.
class TExercise {
 public:
  virtual ~TExercise() = default;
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

namespace platform {
class Browser;
class Element;
class IniFile;
}  // namespace platform

// Texts of the course's pages and word lists as UTF-16: UTF-8 in a UTF-8 course
// ("/StartUp/BaseFileUtf8"), else the system code page.
std::u16string CourseToUtf16(std::string_view Text);
// A page text in the course's encoding (the reverse of CourseToUtf16).
std::string CourseFromUtf16(std::u16string_view Text);
// Upper case for comparing answers without regard to case: Unicode letters in a UTF-8 course,
// the system code page's letters (Latin and Cyrillic) otherwise.
std::string CourseUpper(std::string_view Text);
// A path that came from the course (page URLs, command arguments) in the program's path form.
std::string CoursePath(std::string_view Path);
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
// The exercise's ini file; null, after "Ini file not found", when the path names no file.
std::unique_ptr<platform::IniFile> OpenExerciseIni(const std::string& Path);

// The lines of a list file with blanks and control characters trimmed; none when it cannot be
// read.
std::vector<std::string> ReadListLines(const std::string& Path);
