#pragma once
// TPhonEx1: the typed-answer exercise. The page holds answer fields (text inputs or DIV blocks)
// and check links; the page's ini file gives each field's element, default text and accepted
// answers. A check compares what the learner typed, counts the item's tries against a limit,
// marks the item, locks the field when it is right or out of tries, keeps every result in the
// statistics file and shows a completion picture when every field is right.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/exercises/exercise.h"

class TPhonEx1 : public TCommandTableExercise<TPhonEx1> {
 public:
  TPhonEx1();
  ~TPhonEx1() override;

  // The page commands the exercise takes, in the order HandleCommand tests them.
  static std::span<const TPageCommandRow<TPhonEx1>> PageCommands();
  // The main pane only: the exercise plays nothing.
  void Attach(const TExerciseHost& Host) override;

  // A field of the page as the ini file describes it; input or block when the element is one.
  struct TField {
    std::string Answers;  // variants separated by "|", UTF-8
    std::string Default;  // UTF-8
    std::unique_ptr<platform::Element> Input;
    std::unique_ptr<platform::Element> Block;
  };

  // Opens the ini file (its full path; nothing for a name that was refused); false, after a
  // message for a missing file, when there is none. The exercise changes nothing after a false
  // result: the message box runs a nested main loop in which the page may start it again.
  bool LoadIni(const std::optional<std::string>& FileName);
  void Start();
  TField GetField(const std::string& Name) const;
  // The number (from 1) of the last variant equal to the trimmed text; 0 when none.
  static std::int32_t FindAnswer(std::string_view Text, std::string_view Answers);
  void InsertText(const std::string& Arg);
  void Click(const std::string& Arg);
  void CountTry(const std::string& Name, const std::string& Result);
  void ShowResult(std::string Name, std::string Result);
  bool CallResultScript(const std::string& Name, std::int32_t Value, const std::string& Text, bool Editable);
  void CallChangeFieldType(const std::string& Name, bool Editable);
  bool IsComplete() const;
  void ShowComplete(bool Complete);
  void Clear(const std::string& Arg);
  void CountResults();
  void SendStat();
  void SetMaxTries(std::int32_t N) { MaxTries = N; }

  // The main pane, whose page the exercise reads and writes.
  platform::Browser* Browser = nullptr;
  std::unique_ptr<platform::IniFile> Ini;
  // Tries per item since the start, by item name in upper case.
  std::map<std::string, std::int32_t> Tries;
  std::int32_t MaxTries = 3;
  std::string User;
  std::int32_t Total = 0;
  std::int32_t Right = 0;
  std::int32_t Wrong = 0;
  TEx1Stat Stat;

 private:
  void Init(const std::optional<std::string>& IniFile);
  std::int32_t TriesOf(const std::string& Name) const;
  std::string IniText(std::string_view Section, std::string_view Key) const;
  // The result of a field: the first part of its item record when it is the first field of a
  // check, else its own stored result.
  std::string FieldResult(const std::string& Name) const;
};
