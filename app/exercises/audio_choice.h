#pragma once
// TPhonAudi_1: the audio-choice exercise. The page asks for an item's model sound after a short
// delay and reports the learner's answer in one of four kinds (a choice for the item just
// played, a choice with an extra text, a choice for a named item, the lines of a text block), or
// a table of cells to check. Every result is compared with the item's entries in the page's ini
// file, kept as a Y/N/S mark in the statistics file and handed to a page function that shows it;
// the exercise itself changes nothing in the page.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/exercises/exercise.h"

class TPhonAudi_1 : public TCommandTableExercise<TPhonAudi_1> {
 public:
  TPhonAudi_1();
  ~TPhonAudi_1() override;

  // The page commands the exercise takes, in the order HandleCommand tests them.
  static std::span<const TPageCommandRow<TPhonAudi_1>> PageCommands();
  // The main pane and the callback to play an item's model sound.
  void Attach(const TExerciseHost& Host) override;
  void TimerTick() override;

  // Opens the ini file (its full path; nothing for a name that was refused); false, after a
  // message for a missing file, when there is none.
  bool LoadIni(const std::optional<std::string>& FileName);
  void Start();
  void RestoreResult(const std::string& Item, char Mark, const std::string& Second, const std::string& Third);
  // The display calls: the short form for kinds 0, 2, 3 and 4, the long form for kind 1.
  void ShowResultShort(const std::string& Item, std::int32_t Result);
  void ShowResultLong(const std::string& Item, std::int32_t Result, const std::string& Extra, const std::string& Value);
  void ClickA(const std::string& Arg);
  void ClickB(const std::string& Arg);
  void ClickC(const std::string& Arg);
  void ClickD(const std::string& Arg);
  void TestTable(const std::string& Arg);
  // The text of a page element as UTF-8, whatever the course's encoding; empty when there is none.
  std::string GetElementText(const std::string& Id) const;
  // Whether a UTF-8 answer equals one of the UTF-8 variants (separated by "|") once punctuation is
  // blanked, blank runs and the ends dropped and letter case ignored.
  bool MatchValue(std::string_view Answer, std::string_view Variants) const;
  static std::int32_t FindInList(std::string_view List, std::string_view Value, std::string_view Delimiters);
  void RequestPlay();
  void Play();
  void Clear(const std::string& Arg);
  void CountResults();
  void SendStat();

  // The main pane, whose page the exercise reads and writes.
  platform::Browser* Browser = nullptr;
  TPlayEvent OnPlay;
  std::unique_ptr<platform::IniFile> Ini;
  // The section of the current item; empty when none.
  std::string Current;
  std::int32_t LastResult = 0;
  std::int32_t DelayPlay = 5;
  std::int32_t Countdown = 0;
  std::string User;
  std::int32_t Total = 0;
  std::int32_t Right = 0;
  std::int32_t Wrong = 0;
  TAEx1Stat Stat;

 private:
  void Init(const std::optional<std::string>& IniFile);
  // A check command: the check, then the item is done with.
  void Check(void (TPhonAudi_1::*Click)(const std::string& Arg), const TCommandCall& Call);
  // A check's end: the record's kind, the display call, the mark stored and the counters.
  void EndCheck(std::uint8_t Kind, const std::string& Item);
  std::string IniText(std::string_view Section, std::string_view Key) const;
  bool SameAnswer(std::string_view Answer, std::string_view Expected) const;
};
