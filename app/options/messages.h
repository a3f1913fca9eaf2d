#pragma once
// ApplicationTitle, DisplayPath: what every message box of the program shares, its title and
// the form in which it shows paths.
#include <string>
#include <string_view>

// The program's title, which plain message boxes carry: its file name without extension.
std::string ApplicationTitle();
// A path as the learner's system writes it, for every message that shows one: "/" separators, and
// the spelling of the file or folder on disk where course data named it in another letter case,
// so that it can be pasted into a shell or a file manager. Windows-1251, as messages are.
std::string DisplayPath(std::string_view ProgramPath);
