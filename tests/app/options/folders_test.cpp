/*
 * Tests for TPhonVar's folder and path helpers, its default temp folder, course fonts chosen by
 * screen resolution, and the switching of two browser settings kept in the fixture's registry.
 * Each test starts from the CourseFixture's base_ folder, registry_ and dialogs_ recorder, and
 * builds its expected paths with Program(). Prepare or Load fill an options object before the
 * method under test runs. SetBrowserOptions records the earlier values that RestoreBrowserOptions
 * and Finish later put back, so it must come first. One test forks, so that the stop request it
 * notes stays out of every other test.
 */
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/options/options.h"
#include "course_fixture.h"
#include "platform/files/stoprequest.h"
#include "platform/files/sysinfo.h"
#include "platform/files/textcodec.h"
#include "platform/gui/screen.h"

// fontconfig keeps a few blocks of its parsed configuration until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using Folders = CourseFixture;
namespace fs = std::filesystem;

// The registry key that SetBrowserOptions reads and writes; the tests also expect BrowserKeyPath
// to equal it once the key exists.
constexpr char kBrowserKey[] = "Software\\Microsoft\\Internet Explorer\\Main";

}  // namespace

TEST_F(Folders, PathsInEachFolderWhateverTheCurrentFolder) {
  // The current folder is moved away from both the program and the course, so any path that came
  // out relative to it would fail the expectations below.
  fs::create_directories(base_ + "/elsewhere");
  fs::current_path(base_ + "/elsewhere");
  TPhonVar options;
  const std::string course = Program(base_ + "/course");
  options.ProgramDir = Program(base_ + "/prog") + "\\";
  // The spaces around the value are expected to be trimmed; see the TextPath result.
  options.TextDir = " " + course + "\\Text ";
  options.NavigateDir = course + "\\Navigate\\";
  // A relative folder is taken from ProgramDir, not from the current folder: "Wav" becomes
  // prog\Wav\.
  options.WaveDir = "Wav";
  // "..\\Font" climbs from prog to base_, giving base_\Font\f.ttf.
  options.FontDir = "..\\Font";
  // An empty folder value yields ProgramDir itself, as the TopPath result shows.
  options.TopDir = "";
  options.BlankDir = course + "\\\xC1\xEB\xE0\xED\xEA\xE8";              // "Бланки"
  options.MarkDir = "\xD0\x9E\xD1\x86\xD0\xB5\xD0\xBD\xD0\xBA\xD0\xB8";  // "Оценки", kept UTF-8
  // ".\\" collapses into ProgramDir, and the forward slash in "Common/main.js" comes back as a
  // backslash.
  options.RootDir = ".\\";
  const std::string here = Program(base_ + "/prog") + "\\";
  EXPECT_EQ(options.ProgramPath("struct.zel"), here + "struct.zel");
  EXPECT_EQ(options.TextPath("Unit1\\a.htm"), course + "\\Text\\Unit1\\a.htm");
  EXPECT_EQ(options.NavigatePath("n.htm"), course + "\\Navigate\\n.htm");
  EXPECT_EQ(options.WavePath("a.sf6"), here + "Wav\\a.sf6");  // relative to the program's folder
  EXPECT_EQ(options.FontPath("f.ttf"), Program(base_) + "\\Font\\f.ttf");
  EXPECT_EQ(options.TopPath("orv_top.htm"), here + "orv_top.htm");
  // The wide-string paths are built by converting the Windows-1251 folder to UTF-16 and appending
  // the name.
  EXPECT_EQ(options.BlankPath(u"\u043E.htm"),
            platform::Cp1251ToUtf16(course + "\\\xC1\xEB\xE0\xED\xEA\xE8\\") + u"\u043E.htm");
  // MarkDir's UTF-8 bytes must come out as the same four letters in UTF-16, not as Windows-1251
  // misreadings of those bytes.
  EXPECT_EQ(options.MarkPath(u"m.htm"), platform::Cp1251ToUtf16(here) + u"\u041E\u0446\u0435\u043D\u043A\u0438\\m.htm");
  EXPECT_EQ(options.RootPath(u"Common/main.js"), platform::Cp1251ToUtf16(here) + u"Common\\main.js");
}

// TempPath adds the user's subfolder only when UseLogIn is set and UserName is not empty; a true
// second argument keeps a file shared by all users in TempDir itself.
TEST_F(Folders, TempPathsUseTheUsersFolderOnlyWithLogin) {
  TPhonVar options;
  options.TempDir = "\\t\\Morvaneth\\rusqor\\";
  options.UserName = "u1";
  EXPECT_EQ(options.TempPath("orv_rec.wav", false), "\\t\\Morvaneth\\rusqor\\orv_rec.wav");  // login off
  options.UseLogIn = true;
  EXPECT_EQ(options.TempPath("stat.ini", false), "\\t\\Morvaneth\\rusqor\\u1\\stat.ini");
  EXPECT_EQ(options.TempPath("Users.dat", true), "\\t\\Morvaneth\\rusqor\\Users.dat");
  options.UserName.clear();
  EXPECT_EQ(options.TempPath("stat.ini", false), "\\t\\Morvaneth\\rusqor\\stat.ini");
}

// WorkPath takes the first folder in which the file already exists, checking WorkDir, then
// ProgramDir. When the file is in neither, it falls back to the temp path, including the login
// user's subfolder.
TEST_F(Folders, WorkPathPrefersWorkThenProgramThenTemp) {
  TPhonVar options;
  fs::create_directories(base_ + "/work");
  fs::create_directories(base_ + "/temp/u1");
  options.ProgramDir = Program(base_ + "/prog") + "\\";
  // WorkDir has no closing backslash, yet the result at the end still separates folder and name.
  options.WorkDir = Program(base_ + "/work");
  options.TempDir = Program(base_ + "/temp") + "\\";
  options.UseLogIn = true;
  options.UserName = "u1";
  // No stat.ini exists yet, so the temp folder with the user's subfolder is chosen.
  EXPECT_EQ(options.WorkPath("stat.ini"), Program(base_ + "/temp/u1/stat.ini"));
  std::ofstream(base_ + "/prog/stat.ini") << "";
  EXPECT_EQ(options.WorkPath("stat.ini"), Program(base_ + "/prog/stat.ini"));  // even with WorkDir set
  std::ofstream(base_ + "/work/stat.ini") << "";
  EXPECT_EQ(options.WorkPath("stat.ini"), Program(base_ + "/work/stat.ini"));
}

// DefaultTempDir builds a folder below the system temp folder, creates it, and limits it to its
// owner: masking with perms::all must leave exactly owner_all.
TEST_F(Folders, DefaultTempFolderIsMadeOrIsAnError) {
  TPhonVar options;
  Prepare(options);
  const std::string folder = options.DefaultTempDir();
  EXPECT_EQ(folder, platform::SystemTempFolder() + "Morvaneth\\rusqor\\");
  EXPECT_TRUE(fs::is_directory(platform::MapNativePath(folder)));
  EXPECT_EQ(fs::status(platform::MapNativePath(folder)).permissions() & fs::perms::all, fs::perms::owner_all);

  // A temp folder that cannot be made is never replaced by a shared place.
  fs::remove_all(platform::MapNativePath(folder));
  // A plain file at the folder's path, without the closing backslash, blocks the folder from being
  // made.
  std::ofstream(platform::MapNativePath(folder.substr(0, folder.size() - 1))) << "in the way";
  try {
    options.DefaultTempDir();
    FAIL() << "a file in the folder's place was accepted";
  } catch (const platform::ETempFolderError& error) {
    // The error message has to name the folder that could not be made.
    EXPECT_NE(error.Message().find("Morvaneth"), std::string::npos) << error.Message();
  }
  ::setenv("TMPDIR", (base_ + "/missing/tmp").c_str(), 1);
  // With TMPDIR pointing at a folder that does not exist, the call is still expected to throw.
  EXPECT_THROW(options.DefaultTempDir(), platform::ETempFolderError);
}

// Load must pass ETempFolderError through instead of reporting it as a bad option in a dialog.
TEST_F(Folders, TheLoaderLetsATempFolderFailureThrough) {
  WriteOptions("");
  ::setenv("TMPDIR", (base_ + "/missing/tmp").c_str(), 1);
  TPhonVar options;
  EXPECT_THROW(Load(options), platform::ETempFolderError);
  EXPECT_TRUE(dialogs_->shown.empty());  // not taken for a bad key
}

TEST_F(Folders, ComputerName) {
  // Where the platform gives no computer name, "NoName" is expected, so the result is never empty.
  EXPECT_EQ(TPhonVar().ComputerName(), platform::ComputerName().value_or("NoName"));
  EXPECT_FALSE(TPhonVar().ComputerName().empty());
}

// LoadFonts adds the first named font at up to 100 pixels per inch and the second above that, so
// 96 and 100 choose f96 and 101 chooses f120. FontFileWork is always added as well.
TEST_F(Folders, CourseFontsFollowTheScreenResolution) {
  const char* source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(source)) GTEST_SKIP() << "no DejaVu font installed";
  fs::create_directories(base_ + "/prog/Font");
  for (const char* name : {"f96.ttf", "f120.ttf", "work.ttf"}) fs::copy_file(source, base_ + "/prog/Font/" + name);

  const auto loaded = [] {
    std::vector<std::string> names;
    // The application font set holds only fonts added by the program, so the lambda sees just what
    // LoadFonts registered.
    FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetApplication);
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
        names.push_back(fs::path(reinterpret_cast<const char*>(file)).filename().string());
      }
    }
    // Sorting puts the chosen f96/f120 font before work.ttf, which is what names[0] and names[1]
    // rely on.
    std::sort(names.begin(), names.end());
    return names;
  };
  struct Case {
    int pixels_per_inch;
    const char* chosen;
  };
  for (const Case c : {Case{96, "f96.ttf"}, Case{100, "f96.ttf"}, Case{101, "f120.ttf"}, Case{120, "f120.ttf"}}) {
    platform::SetScreen(std::make_shared<platform::FixedScreen>(c.pixels_per_inch));
    TPhonVar options;
    Prepare(options);
    options.FontDir = "Font";
    options.FontFileWork = "work.ttf";
    options.LoadFonts("f96.ttf", "f120.ttf");
    const auto names = loaded();
    ASSERT_EQ(names.size(), 2u) << c.pixels_per_inch;
    EXPECT_NE(names[0].find(c.chosen), std::string::npos) << c.pixels_per_inch << " " << names[0];
    EXPECT_NE(names[1].find("work.ttf"), std::string::npos);
    // Unloading has to empty the application set again before the next resolution is tried.
    options.UnloadFonts("f96.ttf", "f120.ttf");
    EXPECT_TRUE(loaded().empty());
  }
  // The default screen is put back so that later tests do not inherit the last fixed resolution.
  platform::SetScreen(std::make_shared<platform::FixedScreen>());
  // A missing font file is skipped.
  TPhonVar options;
  options.FontDir = "Font";
  // Neither name exists in Font, and LoadFonts is expected to skip both without throwing.
  options.LoadFonts("none.ttf", "none.ttf");
  EXPECT_TRUE(loaded().empty());
}

TEST_F(Folders, BrowserSettingsAreSwitchedOnAndBack) {
  // "no" marks pictures as off, so SetBrowserOptions must switch them on and remember that they
  // were off.
  registry_->WriteString(kBrowserKey, "Display Inline Images", "no");
  registry_->WriteString(kBrowserKey, "Play_Animations", "yes");
  TPhonVar options;
  Prepare(options);
  options.SetBrowserOptions();
  EXPECT_EQ(options.BrowserKeyPath, kBrowserKey);
  EXPECT_FALSE(options.ImagesWereOn);
  EXPECT_TRUE(options.AnimationsWereOn);
  EXPECT_EQ(registry_->ReadString(kBrowserKey, "Display Inline Images"), "yes");
  EXPECT_EQ(registry_->ReadString(kBrowserKey, "Play_Animations"), "yes");

  // Only the value that was switched is put back; animations were already on and stay "yes".
  options.RestoreBrowserOptions();
  EXPECT_EQ(registry_->ReadString(kBrowserKey, "Display Inline Images"), "no");
  EXPECT_EQ(registry_->ReadString(kBrowserKey, "Play_Animations"), "yes");

  // Restored once: a later way out does not switch the pictures off again.
  registry_->WriteString(kBrowserKey, "Display Inline Images", "yes");
  // Finish after RestoreBrowserOptions must not restore a second time, or it would overwrite the
  // "yes" written just above.
  options.Finish();
  EXPECT_EQ(registry_->ReadString(kBrowserKey, "Display Inline Images"), "yes");
}

// Another copy, stopped, keeps the settings file locked when the program is asked to end during its
// start: the write that switches the pictures on gives up, and the way out has nothing to put back,
// so it neither waits for that lock again nor fails. The case runs in a process of its own, since a
// noted request stays for the rest of its process.
TEST_F(Folders, NothingIsPutBackWhenSwitchingOnGaveUp) {
  registry_->WriteString(kBrowserKey, "Display Inline Images", "no");
  registry_->WriteString(kBrowserKey, "Play_Animations", "no");
  const std::string native = platform::MapNativePath(registry_->FileName());
  const auto content = [&] {
    std::ostringstream text;
    text << std::ifstream(native).rdbuf();
    return text.str();
  };
  const std::string before = content();
  // Distinct exit codes tell the parent which step threw in the child.
  enum Outcome { kSwitchGaveUp = 10, kSwitched, kRestoreFailed };
  const pid_t child = ::fork();
  if (child == 0) {
    // flock locks of two open files exclude each other, in one process too.
    const int held = ::open((native + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    // If the lock cannot be taken, the child exits with a code the parent's expectation rejects.
    if (held < 0 || ::flock(held, LOCK_EX) != 0) std::_Exit(kRestoreFailed);
    // Noting a stop request is what makes the blocked write give up instead of waiting.
    platform::NoteStopRequest();
    TPhonVar options;
    Prepare(options);
    Outcome outcome = kSwitched;
    try {
      options.SetBrowserOptions();
    } catch (const std::exception&) {
      outcome = kSwitchGaveUp;
    }
    try {
      options.RestoreBrowserOptions();
    } catch (const std::exception&) {
      outcome = kRestoreFailed;
    }
    // _Exit ends the child without running exit handlers or the test framework's teardown a second
    // time.
    std::_Exit(outcome);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // Switching must have given up, and restoring must not have thrown.
  EXPECT_EQ(WEXITSTATUS(status), kSwitchGaveUp);
  // The settings file must be byte for byte as it was before the child ran.
  EXPECT_EQ(content(), before);
}

// Only an exact "no" counts as off: "No" is left alone, and a missing Play_Animations value is
// neither created nor restored.
TEST_F(Folders, BrowserValuesOtherThanNoAreLeftAlone) {
  registry_->WriteString(kBrowserKey, "Display Inline Images", "No");
  TPhonVar options;
  Prepare(options);
  options.SetBrowserOptions();
  EXPECT_TRUE(options.ImagesWereOn);
  EXPECT_TRUE(options.AnimationsWereOn);
  EXPECT_EQ(registry_->ReadString(kBrowserKey, "Display Inline Images"), "No");
  EXPECT_FALSE(registry_->ReadString(kBrowserKey, "Play_Animations").has_value());
  options.RestoreBrowserOptions();
  EXPECT_EQ(registry_->ReadString(kBrowserKey, "Display Inline Images"), "No");
  EXPECT_FALSE(registry_->ReadString(kBrowserKey, "Play_Animations").has_value());
}

// With no browser key in the registry, nothing is recorded, and the registry file is never even
// created.
TEST_F(Folders, WithoutTheBrowserKeyNothingIsWritten) {
  TPhonVar options;
  Prepare(options);
  options.SetBrowserOptions();
  options.RestoreBrowserOptions();
  EXPECT_TRUE(options.BrowserKeyPath.empty());
  EXPECT_FALSE(fs::exists(platform::MapNativePath(registry_->FileName())));
}
