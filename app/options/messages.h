#pragma once
// What every message box of the program shares: its title and the form in which it shows paths.
#include <string>
#include <string_view>

// The program's title, which plain message boxes carry: its file name without extension.
std::string ApplicationTitle();
// A path as the learner's system writes it, for messages.
std::string DisplayPath(std::string_view ProgramPath);
