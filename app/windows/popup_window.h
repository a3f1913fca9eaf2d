#pragma once
// TFormBlank, TPopupHost, TPopupCommand: the popup window, a stay-on-top window with one browser
// pane that shows mark, statistics and about pages. The main window places and shows it
// (TForm1::ShowPopup); its page talks back through its own page commands, can play a sound file
// through the window's own player, and gets script calls from the main window, the phonetics view
// and the exercises. The operations are virtual so that tests can watch the calls.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/media/media_player.h"
#include "platform/gui/browser.h"
#include "platform/gui/form.h"

class TFormBlank;

// What the popup's pages ask of the window that shows them: the mark pages filled, and the
// statistics requests answered by the exercises. The main window is the host; the popup knows
// nothing else of it.
class TPopupHost {
 public:
  virtual void FillMarkCommonPopup() = 0;
  virtual void FillMarkPopup() = 0;
  // True when the URL was taken as a command.
  virtual bool HandleNavigate(const std::string& URL) = 0;

 protected:
  ~TPopupHost() = default;
};

// One page command of the popup: the command text, how it is found in the URL (true: ASCII
// letters in either case, a command ending in "=" taking the rest of the URL as its argument;
// false: the exact text anywhere) and what the window does.
struct TPopupCommand {
  std::string_view Command;
  bool Match;
  void (*Action)(TFormBlank& Form, const std::string& URL, const std::string& Arg);
};

class TFormBlank {
 public:
  // Builds the hidden window, its browser and its player (FormCreate).
  TFormBlank();
  // FormDestroy.
  virtual ~TFormBlank();
  TFormBlank(const TFormBlank&) = delete;
  TFormBlank& operator=(const TFormBlank&) = delete;

  platform::Form& Window() { return *form_; }
  TMCISystem& Player() { return *player_; }

  // Shows the file (program path form) in the browser.
  virtual void Navigate(const std::string& Path);
  // Runs a script function of the popup page; errors and a missing page are dropped.
  virtual void CallScript(std::u16string_view Template, std::u16string_view Arg);
  // Plays the sound file; it plays on until a mark page is filled, the window hides, or it ends
  // (its device is then released). A file that does not exist or cannot be played is a red
  // console line naming it.
  virtual void PlaySound(const std::string& FileName);
  // The text of "about.abt" in the blank-pages folder, ready to stand inside a double-quoted
  // script string. False, after a message box naming the file, when the file cannot be read.
  virtual bool LoadAboutText(std::u16string& Text);

  // The popup's page commands, in the order they are tested.
  static std::span<const TPopupCommand> PageCommands();
  // Whether the popup holds this navigation as a page command: a command of the table sent by a
  // page of the course or of the program's temp folder. Decided from the URL alone.
  static bool IsPopupCommandUrl(std::u16string_view URL);
  void WebBrowser1BeforeNavigate2(platform::NavigateEvent& Event);

  void FormCreate();
  void FormDestroy();
  void FormHide();
  void FormClose();

  platform::Browser* WebBrowser1 = nullptr;
  // The window whose mark and statistics pages this popup shows; null until start-up pairs them.
  TPopupHost* Host = nullptr;

 private:
  std::unique_ptr<platform::Form> form_;
  std::unique_ptr<TMCISystem> player_;
};

// The one popup window; null before start-up creates it and after it is gone.
extern TFormBlank* FormBlank;

// Turns the contents of an about file into the about text: hexadecimal digit pairs, each byte
// unscrambled by its position, line ends dropped, backslashes and quotes escaped for a script
// string, a UTF-8 byte-order mark removed, then characters outside the plain range written as HTML
// character references.
std::u16string DecodeAboutText(std::string_view FileContents);
