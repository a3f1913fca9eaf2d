#pragma once
// TFormConsole, ConsoleLine, ConsoleError: the console window, trace lines from the whole
// program for the course author and the support staff, each line the tick count in
// milliseconds, "> " and the text, in the caller's colour. It collects lines while hidden; the
// ShowConsole action shows it.
#include <memory>
#include <string>

#include "platform/gui/controls.h"
#include "platform/gui/form.h"

inline constexpr platform::Color kConsoleWhite = platform::RgbColor(255, 255, 255);
inline constexpr platform::Color kConsoleRed = platform::RgbColor(255, 0, 0);

class TFormConsole {
 public:
  // Builds the hidden window.
  TFormConsole();
  virtual ~TFormConsole();
  TFormConsole(const TFormConsole&) = delete;
  TFormConsole& operator=(const TFormConsole&) = delete;

  virtual void AddLine(const std::string& Text, platform::Color Colour);
  // The "Clear" button: empties the console.
  void Button1Click();

  platform::Form& Window() { return *form_; }
  platform::RichConsole& RichEdit1() { return *rich_edit_; }

 private:
  std::unique_ptr<platform::Form> form_;
  platform::RichConsole* rich_edit_ = nullptr;
  platform::Panel* panel1_ = nullptr;
  platform::Button* button1_ = nullptr;
};

// The one console; null before start-up creates it and after it is gone.
extern TFormConsole* FormConsole;

// Adds a line in the colour to the console when there is one; before start-up makes it and after
// it is gone the line goes nowhere, so that any part of the program may trace at any time.
void ConsoleLine(const std::string& Text, platform::Color Colour);
// A step that could not be carried out, for the course author: "Error: " and the text, in red.
void ConsoleError(const std::string& Text);
