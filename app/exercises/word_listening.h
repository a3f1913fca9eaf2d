#pragma once
// The word-listening exercise: a row of word cells of the page is filled with a round of different
// words; one of them is played and the learner clicks the cell of the word heard. Clicks are
// marked beside the cells and counted; after as many answers as there are cells a new round is
// drawn, and rounds answered without an error are counted. The page drives it with page
// commands; the page's ini file gives the delay, the cells, the element ids, the pictures and the
// list of words.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/exercises/exercise_events.h"
#include "app/exercises/sound_item_list.h"

namespace platform {
class Browser;
class Element;
class IniFile;
}  // namespace platform

class TPhonAudi {
 public:
  TPhonAudi();
  virtual ~TPhonAudi();
  TPhonAudi(const TPhonAudi&) = delete;
  TPhonAudi& operator=(const TPhonAudi&) = delete;

  // The page commands the exercise takes, in the order HandleCommand tests them (each matched
  // as TPhonVar::MatchCommand matches). The main window decides from this list alone, before
  // the page may be read, whether a navigation is the exercise's to carry out.
  static constexpr std::string_view kPageCommands[] = {"#_initAudi", "#_playaudi",   "#_nextlist", "#_nextaudi",
                                                       "#_idaudi=",  "#_auditransl", "#_auditext", "#_getstatPhAudi"};

  // True when the URL held one of the exercise's page commands (also when loading failed).
  virtual bool HandleCommand(const std::string& URL);
  // One tick of the main window's 100 ms timer.
  virtual void TimerTick();

  bool LoadIni(const std::string& FileName);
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
  void Init(const std::string& IniFile);
  std::string IniText(std::string_view Section, std::string_view Key) const;
  std::unique_ptr<platform::Element> PageElement(std::string_view Section, std::string_view Key) const;
  void ShowNumber(std::string_view Key, std::int32_t Value);
  // How many different names (without regard to case) the play list holds.
  std::int32_t DistinctNames() const;
  bool RoundHolds(const std::string& Name) const;
};
