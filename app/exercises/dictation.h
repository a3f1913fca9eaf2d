#pragma once
// TPhonDict: the dictation exercise. A word of the sound base is played, the learner types it into
// a field of the page and asks for a check; the answer is marked, counted, and the next word
// follows (or the word is repeated) after a short delay. The page drives it with page commands;
// the page's ini file names the elements, pictures, delay and the list of words.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/exercises/exercise.h"
#include "app/exercises/sound_item_list.h"

class TPhonDict : public TCommandTableExercise<TPhonDict> {
 public:
  TPhonDict();
  ~TPhonDict() override;

  // The page commands the exercise takes, in the order HandleCommand tests them.
  static std::span<const TPageCommandRow<TPhonDict>> PageCommands();
  // The main pane and the callbacks to play and to replay a word.
  void Attach(const TExerciseHost& Host) override;
  void TimerTick() override;

  // Opens the ini file (its full path; nothing for a name that was refused) and its list file;
  // false (after a message for a missing file) when the exercise cannot start.
  bool LoadIni(const std::optional<std::string>& FileName);
  // Reads the list file into List; the number of entries.
  std::int32_t LoadList(const std::string& FileName);
  void Start();
  void NextWord(bool Random);
  void CheckAnswer(bool MoveOn);
  void ScheduleNextWord();
  void ScheduleRepeat();
  void RepeatSound();
  // The typed text in the system code page.
  std::string GetAnswerText() const;
  // Text as the course encodes it (UTF-8 in a UTF-8 course).
  void SetAnswerText(const std::string& Text, bool Replace);
  void ShowPrompt(const std::string& Text);
  void ShowMark(std::int32_t Result);
  bool CallResultScript(const std::string& Id, std::int32_t Result, const std::string& Text);
  void ShowStat();
  void SendStat();

  // The main pane, whose page the exercise reads and writes.
  platform::Browser* Browser = nullptr;
  TPlayEvent OnPlay;
  TRepeatEvent OnRepeat;
  TListSndItem List;
  // The exercise's ini file; null until one was found.
  std::unique_ptr<platform::IniFile> Ini;
  std::string User;
  std::int32_t ListCount = 0;
  std::int32_t Answers = 0;
  std::int32_t Yes = 0;
  std::int32_t No = 0;
  std::int32_t Pass = 0;
  std::string TypedText;
  std::string Word;
  std::int32_t Attempts = 0;
  std::int32_t NextCountdown = 0;
  std::int32_t RepeatCountdown = 0;
  std::int32_t DurPlayNext = 5;
  bool RandomMode = true;

 private:
  // The init commands: load the ini file and start in the given mode.
  void Init(const std::optional<std::string>& IniFile, bool Random);
  std::string IniText(std::string_view Key) const;
  // The element named by the ini key, when the exercise has a page and an ini file.
  std::unique_ptr<platform::Element> PageElement(std::string_view Key) const;
};
