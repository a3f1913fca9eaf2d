/*
 * Tests how paths move between the program's form (Windows-1251 text, backslashes) and the native
 * form (UTF-8, slashes), the helpers that split names apart, and lookup of files and folders
 * whatever their letter case. The PathMap fixture makes real files under a scratch folder with
 * Touch and reaches them through Program, which puts the scratch root in program form before the
 * relative part. Lookups are expected to land on the case stored on disk, while a name not found
 * on disk keeps the case it was given.
 */
#include "platform/files/pathmap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scratch_folder.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class PathMap : public ::testing::Test {
 protected:
  // `relative` is in program form already (Windows-1251, backslashes).
  std::string Program(const std::string& relative) const { return FromNativePath(root_) + "\\" + relative; }
  // Parent folders are made first because an ofstream does not create them; the one byte written
  // makes the path a regular file.
  void Touch(const std::string& relative) const {
    fs::create_directories(fs::path(root_ + "/" + relative).parent_path());
    std::ofstream(root_ + "/" + relative) << "x";
  }
  // Declared before `root_` so it is built first: members start in declaration order, and `root_`
  // calls `scratch_.Path()`.
  testutil::ScratchFolder scratch_;
  std::string root_ = scratch_.Path();
};

}  // namespace

// A trailing separator survives the mapping, so a folder path stays a folder path.
TEST(PathForms, NativeAndProgramFormsMapBothWays) {
  // Cyrillic names travel as Windows-1251 inside the program and as UTF-8 on disk.
  EXPECT_EQ(FromNativePath("/home/\xD0\x90\xD0\xB1/a.htm"), "\\home\\\xC0\xE1\\a.htm");
  EXPECT_EQ(MapNativePath("\\home\\\xC0\xE1\\a.htm"), "/home/\xD0\x90\xD0\xB1/a.htm");
  EXPECT_EQ(MapNativePath("Text\\Unit1\\"), "Text/Unit1/");
}

TEST(PathForms, ExpandFileName) {
  // The cases below join `current` straight to a relative name, which gives the expected result
  // only because it begins and ends with a backslash.
  const std::string current = CurrentDir();
  ASSERT_EQ(current.front(), '\\');
  ASSERT_EQ(current.back(), '\\');
  struct Case {
    std::string in;
    std::string out;
  };
  // Dots and doubled separators collapse, ".." above the root is dropped, a drive prefix is kept,
  // and a relative or empty path is resolved against `current`.
  const Case cases[] = {
      {"\\a\\b\\..\\c.htm", "\\a\\c.htm"},
      {"\\a\\.\\b\\\\c\\", "\\a\\b\\c\\"},
      {"/a/b/../c", "\\a\\c"},
      {"\\..\\..\\a", "\\a"},
      {"C:\\Course\\.\\Text\\..\\a.htm", "C:\\Course\\a.htm"},
      {"Text\\a.htm", current + "Text\\a.htm"},
      {".\\", current},
      {"", current},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandFileName(c.in), c.out) << c.in;
}

TEST(PathForms, NamePartsOfPaths) {
  // A dot in a folder name is not an extension; ChangeFileExt swaps only the last extension, and
  // an empty one removes it.
  EXPECT_EQ(ExtractFilePath("\\a\\b.c\\d.htm"), "\\a\\b.c\\");
  EXPECT_EQ(ExtractFilePath("d.htm"), "");
  EXPECT_EQ(ExtractFileName("\\a\\b.c\\d.htm"), "d.htm");
  EXPECT_EQ(ExtractFileExt("\\a\\b.c\\d.htm"), ".htm");
  EXPECT_EQ(ExtractFileExt("\\a\\b.c\\d"), "");
  EXPECT_EQ(ChangeFileExt("\\a\\b.c\\d.htm", ".ini"), "\\a\\b.c\\d.ini");
  EXPECT_EQ(ChangeFileExt("\\a\\b.c\\d", ".ini"), "\\a\\b.c\\d.ini");
  EXPECT_EQ(ChangeFileExt("\\p\\rusqor", ".xml"), "\\p\\rusqor.xml");
  EXPECT_EQ(ChangeFileExt("x.tar.gz", ""), "x.tar");
}

TEST_F(PathMap, CourseFilesAreFoundInAnyLetterCase) {
  Touch("Course/Text/Unit1/Ex1.htm");
  Touch("Course/\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/a.wav");  // "Папка"
  EXPECT_TRUE(FileExists(Program("course\\TEXT\\unit1\\ex1.HTM")));
  EXPECT_EQ(ToNativePath(Program("course\\TEXT\\unit1\\ex1.HTM")), root_ + "/Course/Text/Unit1/Ex1.htm");
  // Cyrillic letters match in either case too: "ПАПКА".
  EXPECT_TRUE(FileExists(Program("Course\\\xCF\xC0\xCF\xCA\xC0\\A.WAV")));
  EXPECT_TRUE(DirectoryExists(Program("COURSE\\text")));
  EXPECT_FALSE(FileExists(Program("Course\\Text\\Unit2\\Ex1.htm")));
  // A folder is found by name, but FileExists still answers false for it.
  EXPECT_FALSE(FileExists(Program("course\\TEXT")));  // a folder is not a file
  EXPECT_FALSE(FileExists(""));
}

TEST_F(PathMap, NewFilesKeepTheirNameInsideExistingFoldersOfAnotherCase) {
  Touch("Course/Text/a.htm");
  // The existing folders take their on-disk case, while the file name and a folder not on disk
  // keep the case given.
  EXPECT_EQ(ToNativePath(Program("COURSE\\text\\New.ini")), root_ + "/Course/Text/New.ini");
  EXPECT_EQ(ToNativePath(Program("COURSE\\missing\\New.ini")), root_ + "/Course/missing/New.ini");
}

TEST_F(PathMap, CreateAndDeleteThroughProgramPaths) {
  ASSERT_TRUE(CreateDir(Program("Made"), 0700));
  EXPECT_TRUE(DirectoryExists(Program("made\\")));
  // CreateDir is false when the folder exists or its parent is missing.
  EXPECT_FALSE(CreateDir(Program("Made")));
  EXPECT_FALSE(CreateDir(Program("no\\such\\parent")));
  Touch("Made/f.txt");
  EXPECT_TRUE(DeleteFile(Program("MADE\\F.TXT")));
  // The first delete removed the file, so the second finds nothing.
  EXPECT_FALSE(DeleteFile(Program("Made\\f.txt")));
}
