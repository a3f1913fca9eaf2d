/*
 * Exercises CourseFonts, which makes a run's font files visible both to this process and to
 * processes started later. The fixture copies a system font into a scratch course folder beside a
 * file that is not a font, and points FONTCONFIG_FILE at a user configuration of its own that
 * lists no fonts. The tests then check, through a freshly built fontconfig configuration and this
 * process's application font set, that an added font shows up in both, and that ending the run or
 * removing its last font puts everything back.
 */
#include "platform/fonts/coursefonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/files/pathmap.h"
#include "scratch_folder.h"

using platform::CourseFonts;
using platform::FromNativePath;
namespace fs = std::filesystem;

// fontconfig keeps a few blocks of its parsed configuration until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// The one real font the tests copy in; without it every test in the fixture is skipped.
constexpr char kSystemFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font files that a process started now would see: it reads the configuration that
// FONTCONFIG_FILE names, as the browser's web process does when it starts.
std::set<std::string> FilesSeenByANewProcess() {
  std::set<std::string> files;
  // A fresh configuration, not the process's own, so it reads whatever FONTCONFIG_FILE names at
  // the moment of the call.
  FcConfig* config = FcConfigCreate();
  const char* file = std::getenv("FONTCONFIG_FILE");
  // Returns an empty set when the configuration cannot be loaded or its fonts built.
  if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file ? file : ""), FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return files;
  }
  FcPattern* pattern = FcPatternCreate();
  // Only the file path of each font is requested.
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch) {
      files.insert(reinterpret_cast<const char*>(path));
    }
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return files;
}

bool AnyUnder(const std::set<std::string>& files, const std::string& folder) {
  for (const auto& file : files) {
    // Matches a prefix; the added '/' stops a sibling such as "run-fonts2" from counting as inside
    // "run-fonts".
    if (file.rfind(folder + "/", 0) == 0) return true;
  }
  return false;
}

class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kSystemFont)) GTEST_SKIP() << "no DejaVu font installed";
    ASSERT_FALSE(scratch_.Path().empty());
    base_ = scratch_.Path();
    fs::create_directory(base_ + "/Font");
    fs::copy_file(kSystemFont, base_ + "/Font/course.ttf");
    // A file with a font's name that holds no font, for the skip cases.
    std::ofstream(base_ + "/Font/broken.ttf") << "not a font";
    // A user configuration of our own, so that what the run adds is told apart.
    std::ofstream(base_ + "/user.conf") << "<?xml version=\"1.0\"?><fontconfig><cachedir>" << base_
                                        << "/cache</cachedir></fontconfig>\n";
    // Remembers the caller's setting, if any, so TearDown can put it back or unset it.
    if (const char* old = std::getenv("FONTCONFIG_FILE")) saved_ = old;
    ::setenv("FONTCONFIG_FILE", (base_ + "/user.conf").c_str(), 1);
    // Makes this process reload fontconfig from the new setting.
    FcInitReinitialize();
  }
  void TearDown() override {
    // An empty base means SetUp skipped before changing anything, so there is nothing to restore.
    if (base_.empty()) return;
    if (saved_) {
      ::setenv("FONTCONFIG_FILE", saved_->c_str(), 1);
    } else {
      ::unsetenv("FONTCONFIG_FILE");
    }
    FcInitReinitialize();
  }
  // CourseFonts takes program paths, so native paths go through FromNativePath first.
  std::string Program(const std::string& native) const { return FromNativePath(native); }

  testutil::ScratchFolder scratch_;
  std::string base_;  // empty when the test was skipped
  // The FONTCONFIG_FILE value from before the test; empty when it was not set.
  std::optional<std::string> saved_;
};

}  // namespace

TEST_F(Fonts, AddedFontsReachProcessesStartedLater) {
  const std::string run = base_ + "/run-fonts";
  {
    CourseFonts fonts(Program(run));
    // Before any Add, only the fixture's configuration is active, and it lists no fonts.
    EXPECT_TRUE(FilesSeenByANewProcess().empty());
    // Backslashes and a different letter case still find Font/course.ttf.
    ASSERT_TRUE(fonts.Add(Program(base_ + "\\font\\COURSE.TTF")));  // found in any letter case
    // Adding the same file again succeeds but adds nothing, so this process keeps one application
    // font.
    EXPECT_TRUE(fonts.Add(Program(base_ + "/Font/course.ttf")));    // once only
    // While fonts are added, new processes read the run folder's fonts.conf.
    EXPECT_EQ(std::getenv("FONTCONFIG_FILE"), run + "/fonts.conf");
    EXPECT_TRUE(AnyUnder(FilesSeenByANewProcess(), run));

    // This process sees the font as well.
    FcFontSet* app_fonts = FcConfigGetFonts(nullptr, FcSetApplication);
    ASSERT_NE(app_fonts, nullptr);
    EXPECT_EQ(app_fonts->nfont, 1);
  }
  // The end of the run takes the fonts and the folder away and restores the setting.
  EXPECT_FALSE(fs::exists(run));
  EXPECT_EQ(std::getenv("FONTCONFIG_FILE"), base_ + "/user.conf");
}

TEST_F(Fonts, MissingFilesAndNonFontsAreSkipped) {
  const std::string run = base_ + "/run-fonts";
  CourseFonts fonts(Program(run));
  EXPECT_FALSE(fonts.Add(Program(base_ + "/Font/none.ttf")));
  EXPECT_FALSE(fonts.Add(Program(base_ + "/Font/broken.ttf")));
  // A folder is not a font file either.
  EXPECT_FALSE(fonts.Add(Program(base_ + "/Font")));
  // Adds that all failed leave the setting as it was.
  EXPECT_EQ(std::getenv("FONTCONFIG_FILE"), base_ + "/user.conf");
  // A file that was never added cannot be removed.
  EXPECT_FALSE(fonts.Remove(Program(base_ + "/Font/none.ttf")));
}

TEST_F(Fonts, RemovingTheLastFontEndsTheRunsSetting) {
  const std::string run = base_ + "/run-fonts";
  CourseFonts fonts(Program(run));
  ASSERT_TRUE(fonts.Add(Program(base_ + "/Font/course.ttf")));
  // Removing the only font deletes the run folder and restores the setting, and both this process
  // and new ones stop seeing the font.
  EXPECT_TRUE(fonts.Remove(Program(base_ + "/Font/course.ttf")));
  EXPECT_FALSE(fs::exists(run));
  EXPECT_EQ(std::getenv("FONTCONFIG_FILE"), base_ + "/user.conf");
  EXPECT_FALSE(AnyUnder(FilesSeenByANewProcess(), run));
  FcFontSet* app_fonts = FcConfigGetFonts(nullptr, FcSetApplication);
  EXPECT_TRUE(app_fonts == nullptr || app_fonts->nfont == 0);
}

TEST_F(Fonts, AFolderThatWasThereBeforeIsKept) {
  const std::string run = base_ + "/existing";
  // The folder exists before CourseFonts is built, so it must survive the end of the run.
  fs::create_directory(run);
  std::ofstream(run + "/mine.txt") << "keep";
  {
    CourseFonts fonts(Program(run));
    ASSERT_TRUE(fonts.Add(Program(base_ + "/Font/course.ttf")));
  }
  EXPECT_TRUE(fs::exists(run + "/mine.txt"));
  // Only the user's own file is left: everything the run put there is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(run), fs::directory_iterator()), 1);
}
