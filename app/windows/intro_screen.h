#pragma once
// TFormDisplay: the intro screen, a borderless window over the screen's work area in the course's
// intro colour, playing the intro video in a centred 800 x 600 panel with the intro sound, and
// closing after the video or at a click or a key. It does not block: the main window goes on
// building while the intro plays. Its items are a list, played in turn, but the option names one
// video.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/media/media_player.h"
#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/timers.h"

class TFormDisplay {
 public:
  // Builds the hidden form; FormCreate runs.
  TFormDisplay();
  // Runs FormDestroy.
  virtual ~TFormDisplay();
  TFormDisplay(const TFormDisplay&) = delete;
  TFormDisplay& operator=(const TFormDisplay&) = delete;

  // Makes the intro in the colour Color (a colour name or number; empty keeps the form's grey)
  // with the video VideoList (the option's whole trimmed value) and the sound Sound, files of the
  // blank-pages folder, and shows it when the video exists. An empty VideoList makes no intro.
  static void ShowIntro(const std::string& Color, const std::string& VideoList, const std::string& Sound);

  platform::Form& Window() { return *form_; }

  void AddItem(const std::string& Path);
  void PlayVideo(const std::string& Path);
  void PlaySound(const std::string& Path);
  void PlayCurrent();
  // The end of a video (any notification of the video player): the next video, or the end.
  void NextItem();
  void CenterPanel();

  void FormCreate();
  void FormActivate();
  void FormHide();
  void FormDestroy();
  void FormClick();
  void Panel1Click();
  void FormKeyDown(int Key, platform::KeyModifiers Shift);

  platform::Panel* Panel1 = nullptr;
  std::string SoundFile;
  std::unique_ptr<TMCISystem> VideoPlayer;
  std::unique_ptr<TMCISystem> SoundPlayer;
  std::vector<std::string> Items;
  std::int32_t CurrentItem = 0;

 protected:
  // Where the form makes its players; tests put watching stand-ins in their place.
  virtual std::unique_ptr<TMCISystem> NewPlayer();

 private:
  // A video that cannot be played ends the intro: the course must still start.
  void PlayCurrentOrClose();

  std::unique_ptr<platform::Form> form_;
  // Brings the intro to the front once the message loop runs: the main window, shown after it,
  // must not keep the keys that end the intro.
  std::unique_ptr<platform::Timer> front_timer_;
  // The first activation starts the videos; later ones (the window coming back to the front)
  // only centre the panel, so that the intro does not start over.
  bool started_ = false;
};

// The intro form; null until an intro is shown, and after FreeFormDisplay.
extern TFormDisplay* FormDisplay;
// How the intro form is made; tests put a watching stand-in in its place.
extern std::unique_ptr<TFormDisplay> (*MakeFormDisplay)();
// Frees the intro form at the program's end (it outlives its closing).
void FreeFormDisplay();
