// Where names from course data may lead: CourseFilePath for every caller that builds a path from
// a sound base, an exercise's files or a page.
#include "app/options/course_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "course_fixture.h"

namespace {

namespace fs = std::filesystem;

class CourseFiles : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    fs::create_directories(base_ + "/prog/Wav/sub");
    fs::create_directories(base_ + "/prog/Text");
    fs::create_directories(base_ + "/home");
    fs::create_symlink(base_ + "/home", base_ + "/prog/Wav/out");
    fs::create_symlink(base_ + "/prog/Wav/sub", base_ + "/prog/Text/sounds");
  }
  std::string Folder(const std::string& relative) const { return Program(base_ + "/" + relative) + "\\"; }
  std::string File(const std::string& relative) const { return Program(base_ + "/" + relative); }
};

}  // namespace

TEST_F(CourseFiles, NamesStayInTheirFolder) {
  const std::string wav = Folder("prog/Wav");
  struct Case {
    std::string name;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"kot.sf6", File("prog/Wav/kot.sf6")},
      {"sub/kot.sf6", File("prog/Wav/sub/kot.sf6")},
      {"sub\\..\\kot.wav", File("prog/Wav/kot.wav")},
      {"./kot.wav", File("prog/Wav/kot.wav")},
      {"kot:1.wav", File("prog/Wav/kot:1.wav")},  // a colon that names no drive
      {"../kot.sf6", std::nullopt},
      {"..\\..\\home\\victim.sf6", std::nullopt},
      {"sub/../../Text/x.ini", std::nullopt},
      {"/etc/hostname", std::nullopt},
      {"\\etc\\hostname", std::nullopt},
      {File("prog/Wav/kot.sf6"), std::nullopt},  // absolute, even when it leads inside
      {"C:\\Windows\\win.ini", std::nullopt},
      {"c:kot.wav", std::nullopt},       // a drive, even without a backslash
      {"out/victim.sf6", std::nullopt},  // a link out of the folder
      {std::string("kot.sf6\0/../../../home/x", 24), std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},  // the folder itself is no file in it
      {"sub/..", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CourseFilePath(wav, c.name), c.path) << c.name;
}

TEST_F(CourseFiles, ANameMayLeadIntoAnyOfTheFoldersGiven) {
  const std::vector<std::string> course = {Folder("prog/Text"), Folder("prog/Wav")};
  const std::string text = Folder("prog/Text");
  EXPECT_EQ(CourseFilePath(text, "../Wav/kot.sf6", course), File("prog/Wav/kot.sf6"));
  // A link that stays among the folders is followed there; the path keeps its own spelling.
  EXPECT_EQ(CourseFilePath(text, "sounds/kot.sf6", course), File("prog/Text/sounds/kot.sf6"));
  EXPECT_EQ(CourseFilePath(text, "sounds/kot.sf6"), std::nullopt);
  EXPECT_EQ(CourseFilePath(text, "../rusqor.xml", course), std::nullopt);
  EXPECT_EQ(CourseFilePath(text, "../../home/x.htm", course), std::nullopt);
  // A folder named in another letter case is the same folder.
  EXPECT_EQ(CourseFilePath(text, "../WAV/kot.sf6", course), File("prog/WAV/kot.sf6"));
  // Without a folder, a name is taken in the current folder (the program's, here).
  EXPECT_EQ(CourseFilePath("", "Text/a.htm", course), File("prog/Text/a.htm"));
  EXPECT_EQ(CourseFilePath("", "/etc/hostname", course), std::nullopt);
}

TEST_F(CourseFiles, TheRefusalNamesTheCommandAndTheName) {
  EXPECT_EQ(RefusedFileMessage("#_initEx1F=", "/etc/hostname"),
            "#_initEx1F=: \"/etc/hostname\" is not a file of the course");
}

// Taken as written, the path leads back into the folder; the file calls would stop at the NUL,
// outside it.
TEST_F(CourseFiles, APathWithANulIsInNoFolder) {
  const std::string wav = Folder("prog/Wav");
  const std::string nul = std::string(1, '\0');
  EXPECT_TRUE(IsInsideFolder(File("prog/Wav/kot.sf6"), wav));
  EXPECT_FALSE(IsInsideFolder(File("prog/Wav/../../home/x.wav") + nul + "\\..\\..\\prog\\Wav\\kot.sf6", wav));
  EXPECT_FALSE(IsInsideFolder(File("prog/Wav/kot.sf6") + nul, wav));
}

// A file made by a name is made where its links point, whether or not anything is there yet: a
// link to nothing leads out of the folder as much as one to a file, and links that go round lead
// nowhere.
TEST_F(CourseFiles, ALinkToNothingLeadsWhereItPoints) {
  const std::string wav = Folder("prog/Wav");
  fs::create_symlink(base_ + "/home/made.ini", base_ + "/prog/Wav/dangling.sf6");
  fs::create_symlink(base_ + "/home/gone", base_ + "/prog/Wav/gone");
  fs::create_symlink("sub/new.sf6", base_ + "/prog/Wav/inner.sf6");
  fs::create_symlink("loop2.sf6", base_ + "/prog/Wav/loop1.sf6");
  fs::create_symlink("loop1.sf6", base_ + "/prog/Wav/loop2.sf6");
  struct Case {
    std::string name;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"dangling.sf6", std::nullopt},
      {"gone/x.sf6", std::nullopt},
      {"inner.sf6", File("prog/Wav/inner.sf6")},
      {"loop1.sf6", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CourseFilePath(wav, c.name), c.path) << c.name;
  EXPECT_FALSE(IsInsideFolder(File("prog/Wav/dangling.sf6"), wav));
  EXPECT_FALSE(IsCourseFile(File("prog/Wav/loop2.sf6")));
}
