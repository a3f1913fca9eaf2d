#pragma once
// TProgramForms, RunApplication, RunProgram: the program's start-up and shut-down around the global
// options object and the windows.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TFormConsole;
class TFormLogIn;
class TForm1;
class TFormBlank;

// The program's own file in program form: the path it was started by (argv[0], looked up in
// the folders of `search_path` as a shell does when it names no folder), not the file a
// symbolic link leads to, so that a link in a course folder is the program of that course. The
// running file itself when that path names no file.
std::string StartedProgramPath(std::string_view argv0, std::string_view search_path);

// Reads the options into PhonVar, then runs `run_windows` (the login, the main window and the
// message loop). An error that escapes shows "Unknown error"; the browser settings that start-up
// changed are restored on every way out. Returns the process's exit code.
int RunProgram(const std::function<void()>& run_windows);

// How the program makes its windows; tests put watching stand-ins in their place. The main
// window's maker also runs its creation handler.
struct TProgramForms {
  std::function<std::unique_ptr<TFormConsole>()> Console;
  std::function<std::unique_ptr<TFormLogIn>()> LogIn;
  std::function<std::unique_ptr<TForm1>()> Main;
  std::function<std::unique_ptr<TFormBlank>()> Blank;
};
TProgramForms DefaultForms();

// The whole run on the installed GUI backend: the options, the console and login forms, the
// login when the options ask for it, the main and popup windows, the message loop, and the
// restore of the browser settings. Returns the process's exit code.
int RunApplication(const TProgramForms& forms = DefaultForms());
