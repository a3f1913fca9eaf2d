#pragma once
// The dictation exercise: a word of the sound base is played, the learner types it into a field
// of the page and asks for a check; the answer is marked, counted, and the next word follows (or
// the word is repeated) after a short delay. The page drives it with page commands; the page's ini
// file names the elements, pictures, delay and the list of words.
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

class TPhonDict {
 public:
  TPhonDict();
  virtual ~TPhonDict();
  TPhonDict(const TPhonDict&) = delete;
  TPhonDict& operator=(const TPhonDict&) = delete;

  // The page commands the exercise takes, in the order HandleCommand tests them (each matched
  // as TPhonVar::MatchCommand matches). The main window decides from this list alone, before
  // the page may be read, whether a navigation is the exercise's to carry out.
  static constexpr std::string_view kPageCommands[] = {"#_initDictF=", "#_initDict",   "#_initSDictF=", "#_initSDict",
                                                       "#_clickdict1", "#_clickdict",  "#_playdict",    "#_nextdict",
                                                       "#_insdict=",   "#_promptdict", "#_getstatDict"};

  // True when the URL held one of the exercise's page commands (also when loading failed).
  virtual bool HandleCommand(const std::string& URL);
  // One tick of the main window's 100 ms timer.
  virtual void TimerTick();

  // Opens the ini file and its list file; false (after a message for a missing file) when the
  // exercise cannot start.
  bool LoadIni(const std::string& FileName);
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
  void Init(const std::string& IniFile, bool Random);
  std::string IniText(std::string_view Key) const;
  // The element named by the ini key, when the exercise has a page and an ini file.
  std::unique_ptr<platform::Element> PageElement(std::string_view Key) const;
};
