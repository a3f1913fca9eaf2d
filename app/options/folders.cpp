// TCourseFolders: full paths in each course folder; and the operations of TPhonVar on the temp,
// work and run folders, the computer name, the course fonts and the browser's picture and
// animation settings.
#include "app/options/folders.h"

#include <unistd.h>

#include "app/course/string_fields.h"
#include "app/options/course_files.h"
#include "app/options/options.h"
#include "platform/files/filelock.h"
#include "platform/files/pathmap.h"
#include "platform/files/registry.h"
#include "platform/files/runfolder.h"
#include "platform/files/sysinfo.h"
#include "platform/files/textcodec.h"
#include "platform/fonts/coursefonts.h"
#include "platform/gui/screen.h"

namespace {

// The old browser's settings of the current user for showing pictures and playing animations.
// Nothing here reads them (the WebKit panes show pictures and play animations whatever they
// say): the program only switches them on for its run and puts back what they were.
constexpr char kBrowserKey[] = "Software\\Microsoft\\Internet Explorer\\Main";
constexpr char kImagesValue[] = "Display Inline Images";
constexpr char kAnimationsValue[] = "Play_Animations";

}  // namespace

// A course folder named relative in the options is relative to the program's folder, which
// holds the options: the course is found whatever folder the program was started from.
std::string TCourseFolders::CourseFolder(std::string_view Folder) const {
  std::string folder = NormalDir(Folder);
  const bool absolute =
      (!folder.empty() && (folder[0] == '\\' || folder[0] == '/')) || (folder.size() >= 2 && folder[1] == ':');
  if (!absolute) folder = NormalDir(ProgramDir) + folder;
  return folder;
}

std::string TCourseFolders::FolderPath(std::string_view Folder, std::string_view Name) const {
  return platform::ExpandFileName(CourseFolder(Folder) + std::string(Name));
}

std::u16string TCourseFolders::WideFolderPath(std::u16string_view Folder, std::u16string_view Name) const {
  const std::string folder = CourseFolder(platform::Utf16ToCp1251(Folder));
  std::u16string path = platform::Cp1251ToUtf16(folder);
  path += Name;
  return platform::Cp1251ToUtf16(platform::ExpandFileName(platform::Utf16ToCp1251(path)));
}

std::string TCourseFolders::ProgramPath(std::string_view Name) const { return FolderPath(ProgramDir, Name); }
std::string TCourseFolders::NavigatePath(std::string_view Name) const { return FolderPath(NavigateDir, Name); }
std::string TCourseFolders::TextPath(std::string_view Name) const { return FolderPath(TextDir, Name); }
std::string TCourseFolders::WavePath(std::string_view Name) const { return FolderPath(WaveDir, Name); }
std::string TCourseFolders::FontPath(std::string_view Name) const { return FolderPath(FontDir, Name); }
std::string TCourseFolders::TopPath(std::string_view Name) const { return FolderPath(TopDir, Name); }

std::u16string TCourseFolders::BlankPath(std::u16string_view Name) const {
  return WideFolderPath(platform::Cp1251ToUtf16(BlankDir), Name);
}

// The mark folder option is kept UTF-8 encoded, so it is decoded as such here: a mark folder
// with a Cyrillic name is then found like any other folder.
std::u16string TCourseFolders::MarkPath(std::u16string_view Name) const {
  return WideFolderPath(platform::Utf8ToUtf16(MarkDir), Name);
}

std::u16string TCourseFolders::RootPath(std::u16string_view Name) const {
  return WideFolderPath(platform::Cp1251ToUtf16(RootDir), Name);
}

std::string TPhonVar::TempPath(std::string_view Name, bool Common) const {
  if (UseLogIn && !UserName.empty() && !Common) {
    return platform::ExpandFileName(CourseFolder(TempDir) + UserName + "\\" + std::string(Name));
  }
  return FolderPath(TempDir, Name);
}

std::string TPhonVar::WorkPath(std::string_view Name) const {
  std::string path = FolderPath(WorkDir, Name);
  if (platform::FileExists(path)) return path;
  // The program folder is the course's: a link there that leads out of it is no statistics of the
  // course, and writing through it would replace whatever file of the learner's it points to.
  path = ProgramPath(Name);
  if (platform::FileExists(path) && IsInsideFolder(path, ProgramPath(""))) return path;
  return TempPath(Name, false);
}

// The working folder's parent is the temp folder as it is now: tests, and a course that names its
// own temp folder, may change it after the first use.
std::string TPhonVar::RunPath(std::string_view Name) const {
  if (!run_folder_ || run_folder_->Parent() != RunFolderParent()) OpenRunFolder();
  return platform::ExpandFileName(platform::FromNativePath(run_folder_->Path()) + "\\" + std::string(Name));
}

void TPhonVar::OpenRunFolder() const {
  const std::string parent = RunFolderParent();
  platform::EnsurePrivateFolder(platform::FromNativePath(parent));
  run_folder_.reset();
  run_folder_ = std::make_unique<platform::RunFolder>(parent);
}

// Native, without a trailing separator. Without a temp folder in the options, the default one:
// never the current folder.
std::string TPhonVar::RunFolderParent() const {
  std::string parent = platform::ToNativePath(TempDir.empty() ? DefaultTempDir() : TempPath("", true));
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent;
}

void TPhonVar::CloseRunFolder() const { run_folder_.reset(); }

bool TPhonVar::OtherCopiesRun() const {
  if (!run_folder_ || run_folder_->Parent() != RunFolderParent()) OpenRunFolder();
  return run_folder_->OthersRun();
}

void TPhonVar::RemoveAbandonedFiles() const {
  // The statistics may be in any of the three places WorkPath looks; a learner's own copy is
  // tidied by its first change after the login. The registry file is shared by every course of
  // the user, and a run may never write it.
  for (const std::string& path : {TempPath("Users.dat", true), FolderPath(WorkDir, StatFile), ProgramPath(StatFile),
                                  TempPath(StatFile, true), Registry().FileName()}) {
    platform::RemoveAbandonedReplacements(platform::ToNativePath(path));
  }
}

std::string TPhonVar::DefaultTempDir() const {
  // A folder that cannot be made is an error to show: falling back to a shared place would put
  // the learners' files where others can read or replace them.
  std::string folder = platform::SystemTempFolder() + "Morvaneth\\";
  platform::EnsurePrivateFolder(folder);
  const std::string program_name = platform::ChangeFileExt(platform::ExtractFileName(ProgramFile()), "");
  folder += program_name + "\\";
  platform::EnsurePrivateFolder(folder);
  return folder;
}

std::string TPhonVar::ComputerName() const { return platform::ComputerName().value_or("NoName"); }

void TPhonVar::LoadFonts(std::string_view File96, std::string_view File120) {
  const bool large = platform::CurrentScreen().PixelsPerInch() > 100;
  if (!course_fonts_) {
    // In this copy's working folder, which goes with the copy: a copy that was killed leaves
    // nothing behind that the next start does not remove.
    course_fonts_ = std::make_unique<platform::CourseFonts>(RunPath("fonts"));
  }
  for (const std::string& path : {FontPath(large ? File120 : File96), FontPath(FontFileWork)}) {
    if (platform::FileExists(path)) course_fonts_->Add(path);
  }
}

void TPhonVar::UnloadFonts(std::string_view File96, std::string_view File120) {
  if (!course_fonts_) return;
  const bool large = platform::CurrentScreen().PixelsPerInch() > 100;
  for (const std::string& path : {FontPath(large ? File120 : File96), FontPath(FontFileWork)}) {
    course_fonts_->Remove(path);
  }
}

void TPhonVar::SetBrowserOptions() {
  // Only the current user's settings exist here. Without the key nothing was ever switched off
  // (the panes show pictures and animations when the values are absent), so nothing is changed.
  platform::RegistryStore& registry = Registry();
  if (!registry.KeyExists(kBrowserKey)) return;
  BrowserKeyPath = kBrowserKey;
  // A value counts as switched on by this copy only once its write is done: a write that gives
  // up (another copy keeps the file locked) changed nothing, and the way out would otherwise wait
  // for that lock again to put back what it never switched.
  ImagesWereOn = true;
  AnimationsWereOn = true;
  const auto switch_on = [&](const char* value_name) {
    if (registry.ReadString(kBrowserKey, value_name).value_or("") != "no") return true;
    registry.WriteString(kBrowserKey, value_name, "yes");
    return false;
  };
  ImagesWereOn = switch_on(kImagesValue);
  AnimationsWereOn = switch_on(kAnimationsValue);
}

void TPhonVar::RestoreBrowserOptions() {
  if (BrowserKeyPath.empty()) return;
  const std::string key = BrowserKeyPath;
  // Restored once, however many ways out the program takes.
  BrowserKeyPath.clear();
  platform::RegistryStore& registry = Registry();
  if (!registry.KeyExists(key)) return;
  if (!ImagesWereOn) registry.WriteString(key, kImagesValue, "no");
  if (!AnimationsWereOn) registry.WriteString(key, kAnimationsValue, "no");
}
