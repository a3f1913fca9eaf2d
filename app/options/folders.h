#pragma once
// TCourseFolders: the course's folders as the options and the registry name them, and the full
// path of a file in each.
#include <string>
#include <string_view>

class TCourseFolders {
 public:
  // Full paths of Name in a folder; the file need not exist. A folder named relative in the
  // options is taken in the program's folder.
  std::string ProgramPath(std::string_view Name) const;
  std::string NavigatePath(std::string_view Name) const;
  std::string TextPath(std::string_view Name) const;
  std::string WavePath(std::string_view Name) const;
  std::string FontPath(std::string_view Name) const;
  std::string TopPath(std::string_view Name) const;
  std::u16string BlankPath(std::u16string_view Name) const;
  std::u16string MarkPath(std::u16string_view Name) const;
  std::u16string RootPath(std::u16string_view Name) const;

  std::string ProgramDir;  // with its trailing backslash
  std::string NavigateDir, TextDir, WaveDir, FontDir, BlankDir, TopDir, TempDir;
  // From the registry, not the options file; empty when the registry names none.
  std::string WorkDir;
  std::string RootDir, MarkDir;  // MarkDir is UTF-8 encoded

 protected:
  // The folder with its trailing backslash, made absolute against the program's folder.
  std::string CourseFolder(std::string_view Folder) const;
  std::string FolderPath(std::string_view Folder, std::string_view Name) const;
  std::u16string WideFolderPath(std::u16string_view Folder, std::u16string_view Name) const;
};
