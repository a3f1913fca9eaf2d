#pragma once
// TPhonAudi: the word-listening exercise. A row of word cells of the page is filled with a round
// of different words; one of them is played and the learner clicks the cell of the word heard.
// Clicks are marked beside the cells and counted; after as many answers as there are cells a new
// round is drawn, and rounds answered without an error are counted. The page drives it with page
// commands; the page's ini file gives the delay, the cells, the element ids, the pictures and the
// list of words.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/exercises/exercise.h"
#include "app/exercises/sound_item_list.h"

class TPhonAudi : public TCommandTableExercise<TPhonAudi> {
 public:
  TPhonAudi();
  ~TPhonAudi() override;

  // The page commands the exercise takes, in the order HandleCommand tests them.
  static std::span<const TPageCommandRow<TPhonAudi>> PageCommands();
  // The main pane and the callbacks to play, to replay and to look up a word.
  void Attach(const TExerciseHost& Host) override;
  void TimerTick() override;

  // Opens the ini file (its full path; nothing for a name that was refused) and its list file;
  // false (after a message for a missing file) when the exercise cannot start.
  bool LoadIni(const std::optional<std::string>& FileName);
  std::int32_t LoadList(const std::string& FileName);
  void Start();
  void NextList();
  void ScheduleAutoPlay();
  void PlayNext();
  void RepeatSound();
  void CheckAnswer(const std::string& CellId);
  void Advance(std::int32_t Result);
  void ShowList();
  void ResetMarks();
  void ShowMark(std::int32_t Result, std::int32_t CellIndex);
  void ShowPrompt(const std::string& Text);
  // Which: true for the translation, false for the sound's name.
  void ShowSoundInfo(bool Translation);
  void ShowStat();
  void ShowWordCount();
  void SendStat();

  // The main pane, whose page the exercise reads and writes.
  platform::Browser* Browser = nullptr;
  TPlayEvent OnPlay;
  TRepeatEvent OnRepeat;
  TGetSoundEvent OnGetSound;
  TListSndItem PlayList;
  // Entry i belongs to cell i + 1.
  TListSndItem Round;
  std::unique_ptr<platform::IniFile> Ini;
  std::string User;
  std::int32_t Answers = 0;
  std::int32_t Yes = 0;
  std::int32_t No = 0;
  std::int32_t Pass = 0;
  std::int32_t DurPlayNext = 5;
  std::int32_t PlayCountdown = 0;
  std::int32_t Count = 0;
  std::int32_t Played = -1;
  std::int32_t WordsLeft = 0;
  std::int32_t RightInRound = 0;
  std::int32_t CleanRounds = 0;
  // Set by a successful start; the page's commands before it do nothing.
  bool Started = false;
  // The word played was found: further clicks wait for the next word.
  bool Found = false;

 private:
  void Init(const std::optional<std::string>& IniFile);
  std::string IniText(std::string_view Section, std::string_view Key) const;
  std::unique_ptr<platform::Element> PageElement(std::string_view Section, std::string_view Key) const;
  void ShowNumber(std::string_view Key, std::int32_t Value);
  // The cells n from 1 to Count, ascending, for which the ini file's play list holds the key
  // Prefix followed by n, each with that key's value (the first of that name).
  std::vector<std::pair<std::int32_t, std::string>> Cells(std::string_view Prefix) const;
  // How many different names (without regard to case) the play list holds.
  std::int32_t DistinctNames() const;
};
