#pragma once
// The intro screen that plays the course's intro videos over the whole screen while the main
// window is built. This version shows nothing yet.
#include <string>

class TFormDisplay {
 public:
  TFormDisplay() = default;
  virtual ~TFormDisplay() = default;
  TFormDisplay(const TFormDisplay&) = delete;
  TFormDisplay& operator=(const TFormDisplay&) = delete;

  // Shows the intro in the colour Color with the videos of VideoList and the sound Sound (files
  // in the blank-pages folder); returns at once.
  static void ShowIntro(const std::string& Color, const std::string& VideoList, const std::string& Sound) {
    (void)Color, (void)VideoList, (void)Sound;
  }
};
