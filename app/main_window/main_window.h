#pragma once
// TForm1, TExerciseMaker: the main window, with the course in three browser panes (the main
// text pane, the left navigation pane and the top title pane), the course structure that
// addresses their pages, the phonetics view, the exercises, the sound base and the timers that
// pace auto-play, the exercises and the solving time. The pages drive it through page commands
// (command_table.cpp, navigation.cpp).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/course/sound_base_index.h"
#include "app/exercises/page_command.h"
#include "app/windows/popup_window.h"
#include "platform/gui/browser.h"
#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/timers.h"

class TPhonView;
class TExercise;
class TPhonDict;
class TPhonAudi;
class TPhonEx1;
class TPhonAudi_1;
class TSaveState;

// Page kinds: the folder a page name is looked up in.
inline constexpr std::int32_t kTextPage = 0;
inline constexpr std::int32_t kNavigatePage = 1;
inline constexpr std::int32_t kBlankPage = 2;
inline constexpr std::int32_t kProgramPage = 3;
inline constexpr std::int32_t kTopPage = 4;

// One exercise of the main pane: what it is called, and how it is made.
struct TExerciseMaker {
  std::string_view name;
  std::unique_ptr<TExercise> (*make)();
};

class TForm1 : public TPopupHost {
 public:
  // Builds the window and its components, hidden. FormCreate does the rest.
  TForm1();
  // Runs FormDestroy.
  virtual ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  platform::Form& Window() { return *form_; }

  // --- form events ---------------------------------------------------------------------------
  // Builds everything in its fixed order; on missing course data it asks the program to end.
  void FormCreate();
  void FormDestroy();
  void FormShow();
  void FormHide();
  void FormResize();

  // --- the course structure ------------------------------------------------------------------
  // The first line whose trimmed text equals the trimmed name, ASCII letters in either case;
  // -1 when none.
  std::int32_t FindStructItem(std::string_view Name) const;
  // The item's page name: its ancestors' names and its own, joined by "\"; empty for an index
  // outside the list.
  void GetStructPath(std::int32_t Index, std::string& Path) const;
  // Tries the extensions of DefTextExt in order in the folder of Kind; Name becomes the last
  // candidate tried. True when that file exists.
  bool FindPageFile(std::string& Name, std::int32_t Kind) const;

  // --- the three panes -----------------------------------------------------------------------
  void SetText(std::int32_t Index);
  void SetMenu(std::int32_t Index);
  void SetTop(std::int32_t Index);
  void NavigateText(std::string Name);
  void NavigateMenu(std::string Name);
  void NavigateTop(std::string Name);
  void LoadTopPage();

  // --- sound base, fonts, layout ---------------------------------------------------------------
  void LoadSoundBase(const std::string& Lang);
  void FreeSoundBase();
  void LoadCourseFonts();
  void UnloadCourseFonts();
  void ApplyLayout();
  void HideCaption();
  void ShowCaption();
  void ToggleMaximize();

  // --- playback through the view, and the exercises' callbacks ---------------------------------
  void StopPlayback();
  void PlaySoundByName(const std::string& Name, std::int32_t Id);
  void ReplayModel();
  void ReplayUser();
  void ExercisePlay(void* Sender, const std::string& Name, std::int32_t Id);
  void ExerciseRepeat(void* Sender);
  std::int32_t ExerciseGetSound(void* Sender, const std::string& Name, std::int32_t Index, TSoundRec& Rec);

  // --- browser events ------------------------------------------------------------------------
  void WebBrowser1DocumentComplete(const std::u16string& URL);
  void WebBrowser1CommandStateChange(platform::BrowserCommand Command, bool Enable);
  void WebBrowser1BeforeNavigate2(platform::NavigateEvent& Event);
  void WebBrowser2BeforeNavigate2(platform::NavigateEvent& Event);
  void WebBrowser3BeforeNavigate2(platform::NavigateEvent& Event);
  // Whether pane 1, 2 or 3 takes this navigation as a page command: exactly the answer its
  // before-navigate handler gives, decided from the URL alone and without side effects, so that
  // a pane can hold the navigation before the page may be read. Only the course's own pages
  // send commands.
  bool IsPaneCommandUrl(std::int32_t Pane, std::u16string_view URL) const;

  // --- page commands and script calls (command_table.cpp, navigation.cpp, page_scripts.cpp) -----
  // The main pane's chain: sound links, the exercises in list order, then ExecCommand. True when
  // taken.
  bool HandleNavigate(const std::string& URL) override;
  // True when the URL was taken as a command.
  bool ExecCommand(std::int32_t Pane, const std::string& URL);
  // Runs a script function in pane 1, 2 or 3; errors and a missing page are ignored.
  void CallScript(std::int32_t Pane, const std::string& Template, const std::string& Arg);
  void PlayModel(const std::string& Name, std::int32_t Id);
  void RestartAnimation();
  void StartAuto();
  void StopAuto();
  void RunAutoClick();
  void RunAutoNext();
  void Timer1Timer();
  void SolveTimerTimer();
  void SetTimerText(std::int32_t Seconds);
  void SetNavigator(const std::string& Value);
  void SetMainMenu(const std::string& Value);
  void DoFindWord(const std::u16string& Word);
  void SetLang(std::int32_t Pane);

  // --- the popup window (popup_placement.cpp) --------------------------------------------------
  // Virtual so that tests can watch the pages sent to the popup.
  virtual void ShowPopup(const std::string& Folder, const std::string& Request);
  void FillMarkPopup() override;
  void FillMarkCommonPopup() override;

  // --- required course files ------------------------------------------------------------------
  bool CheckRequiredFiles();

  // --- actions of the menu bar and their shortcuts (actions.cpp) --------------------------------
  // Asks for the debug password once per run, then for a page command, which runs as from pane 0.
  void ShowDebugWindowExecute();
  void ShowMarkWindowExecute();
  void ActionValuateExecute();
  void ShowSoundBordersExecute();
  void ShowConsoleExecute();
  void TestValuationExecute();
  void ActionShowPhonStatExecute();
  void ActionShowMenuExecute();

  // --- the exercises by kind; null when there is none -----------------------------------------
  TPhonDict* PhonDict() const;
  TPhonAudi* PhonAudi() const;
  TPhonEx1* PhonEx1() const;
  TPhonAudi_1* PhonAudi_1() const;

  // --- components ----------------------------------------------------------------------------
  platform::MenuBar* ActionMainMenuBar1 = nullptr;
  platform::Panel* PanelMid = nullptr;
  platform::Panel* PanelStruct = nullptr;
  platform::Browser* WebBrowser2 = nullptr;
  platform::Splitter* SplitterV = nullptr;
  platform::Panel* PanelWB = nullptr;
  platform::Panel* PanelTop = nullptr;
  platform::Browser* WebBrowser3 = nullptr;
  platform::Panel* Panel1 = nullptr;
  platform::Browser* WebBrowser1 = nullptr;
  std::unique_ptr<platform::Timer> Timer1;
  std::unique_ptr<platform::Timer> SolveTimer;

  // --- own fields ----------------------------------------------------------------------------
  std::unique_ptr<TPhonView> View;
  // The main pane's exercises, made in the order of the exercise table (main_window.cpp), which
  // is the order in which the main pane's chain offers them a command and Timer1 ticks them;
  // empty before creation and after destruction.
  std::vector<std::unique_ptr<TExercise>> Exercises;
  // The course structure file, one item per line; null until loaded.
  std::unique_ptr<std::vector<std::string>> StructLines;
  bool AutoPlayOn = false;
  // Timer1 ticks until the next AutoNext and AutoClick pair.
  std::int32_t AutoCountdown = 0;
  // Structure items last shown in the main, left and top pane; -1 forces the next show.
  std::int32_t TextIndex = -1;
  std::int32_t MenuIndex = -1;
  std::int32_t TopIndex = -1;
  std::string PendingFindWord;
  std::int32_t SolveSecondsLeft = 0;
  std::unique_ptr<TSaveState> SolveStore;
  std::int32_t SolveKey = -1;
  // The structure item found by the last "#_text=" command.
  std::int32_t LastTextItem = 0;
  // The main pane's history state.
  bool CanGoBack = false;
  bool CanGoForward = false;
  // Set by the first correct password of the debug command window.
  bool DebugWindowUnlocked = false;

 protected:
  // Where the window makes its parts; tests put watching stand-ins in their place.
  virtual std::unique_ptr<TPhonView> NewPhonView();
  virtual std::unique_ptr<TExercise> NewExercise(const TExerciseMaker& Maker);
  // Starts the intro screen with the course's intro options.
  virtual void ShowIntro();

 private:
  void CreateComponents();
  void CreateActions();
  void CreateBrowsers();
  void LoadStructFile();
  void FailStart();
  void WireExercises();

  std::unique_ptr<platform::Form> form_;
  // The loaded sound base, which PhonVar.SoundBase points at.
  std::unique_ptr<TSBFList> sound_base_;
  bool destroyed_ = false;
};

// The main window; null before start-up creates it and after it is gone.
extern TForm1* Form1;

// Starts the program FileName with the arguments Params in FileName's folder. The arguments go
// to the program as they are, never through a shell. ShowCmd is the window state asked for,
// which programs here choose for themselves. Waits for the program to end when Wait. False when
// it could not be started.
bool ExecuteFile(const std::string& FileName, const std::vector<std::string>& Params, std::uint16_t ShowCmd, bool Wait);
