#pragma once
// The program's start-up and shut-down around the global options object.
#include <functional>

// Reads the options into PhonVar, then runs `run_windows` (the login, the main window and the
// message loop). An error that escapes shows "Unknown error"; the browser settings that start-up
// changed are restored on every way out. Returns the process's exit code.
int RunProgram(const std::function<void()>& run_windows);
