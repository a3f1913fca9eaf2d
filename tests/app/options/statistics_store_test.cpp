#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/options/options.h"
#include "course_fixture.h"

namespace {

namespace fs = std::filesystem;

class Stat : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    fs::create_directories(base_ + "/work");
    fs::create_directories(base_ + "/temp");
    options_.ProgramDir = Program(base_ + "/prog") + "\\";
    options_.TextDir = Program(base_ + "/course/Text");
    options_.WorkDir = Program(base_ + "/work");
    options_.TempDir = Program(base_ + "/temp") + "\\";
    text_ = Program(base_ + "/course/Text") + "\\";
  }
  std::string Read(const std::string& native) const {
    std::ifstream file(native, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  TPhonVar options_;
  std::string text_;
};

}  // namespace

TEST_F(Stat, KeysOfPageFiles) {
  struct Case {
    std::string page;
    std::string key;
  };
  const Case cases[] = {
      {text_ + "Unit1\\ex1.ini", "UNIT1\\EX1"},
      {text_ + "unit1\\EX1.htm", "UNIT1\\EX1"},
      {text_ + "Unit.1\\ex1.htm", "UNIT"},
      {text_ + "ex1", "EX1"},
      {text_ + "\xF3\xF0\xEE\xEA.htm", "\xF3\xF0\xEE\xEA"},  // only ASCII letters change case
      {Program(base_ + "/course/Other/ex1.htm"), ""},
      {"ex1.htm", ""},
      // Keys the file cannot hold: a section's bracket first, or the "=" that ends a key.
      {text_ + "[1] Intro\\ex1.htm", ""},
      {text_ + "a=b\\ex1.htm", ""},
      {text_ + ";notes\\ex1.htm", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(options_.StatKey(c.page), c.key) << c.page;
  // A relative text folder is taken from the current folder.
  options_.TextDir = "Text";
  EXPECT_EQ(options_.StatKey(Program(base_ + "/prog/Text/a/b.htm")), "A\\B");
}

TEST_F(Stat, AFirstWriteGoesToTheTempFolderAndIsFoundThere) {
  const std::string page = text_ + "Unit1\\ex1.ini";
  EXPECT_EQ(options_.ReadGrammaticsStat(page), "");
  options_.WriteGrammaticsStat(page, "a~Y_b~N_");
  EXPECT_EQ(Read(base_ + "/temp/stat.ini"), "[Grammatics]\r\nUNIT1\\EX1=a~Y_b~N_\r\n");
  EXPECT_EQ(options_.ReadGrammaticsStat(text_ + "unit1\\ex1.htm"), "a~Y_b~N_");
  EXPECT_EQ(options_.ReadAudiEx1Stat(page), "");  // sections are apart

  // With a learner logged in, the file lives in the learner's own folder.
  fs::create_directories(base_ + "/temp/u1");
  options_.UseLogIn = true;
  options_.UserName = "u1";
  EXPECT_EQ(options_.ReadGrammaticsStat(page), "");
  options_.WriteAudiEx1Stat(page, "3");
  EXPECT_EQ(Read(base_ + "/temp/u1/stat.ini"), "[AudiEx1]\r\nUNIT1\\EX1=3\r\n");
}

TEST_F(Stat, ExistingFilesInTheWorkOrProgramFolderAreUsedInPlace) {
  const std::string page = text_ + "ex.htm";
  std::ofstream(base_ + "/prog/stat.ini") << "[Grammatics]\nEX=old\n";
  EXPECT_EQ(options_.ReadGrammaticsStat(page), "old");
  options_.WriteGrammaticsStat(page, "new");
  EXPECT_EQ(Read(base_ + "/prog/stat.ini"), "[Grammatics]\nEX=new\n");
  EXPECT_FALSE(fs::exists(base_ + "/temp/stat.ini"));

  std::ofstream(base_ + "/work/stat.ini") << "[Grammatics]\r\nEX=work\r\n";
  EXPECT_EQ(options_.ReadGrammaticsStat(page), "work");
  options_.WriteGrammaticsStat(page, "w2");
  EXPECT_EQ(Read(base_ + "/work/stat.ini"), "[Grammatics]\r\nEX=w2\r\n");
  EXPECT_EQ(Read(base_ + "/prog/stat.ini"), "[Grammatics]\nEX=new\n");
}

// The program folder is the course's own: a statistics file there that is a link out of it
// (the course's author made it point at a file of the learner's) is never written through; the
// statistics go to the temp folder. A link to a file inside the program folder is the course's.
TEST_F(Stat, AProgramFolderFileLinkedOutOfTheCourseIsNotWrittenThrough) {
  const std::string page = text_ + "ex.htm";
  fs::create_directories(base_ + "/home");
  std::ofstream(base_ + "/home/.profile") << "[Grammatics]\nEX=learner's own\n";
  fs::create_symlink(base_ + "/home/.profile", base_ + "/prog/stat.ini");
  EXPECT_EQ(options_.ReadGrammaticsStat(page), "");
  options_.WriteGrammaticsStat(page, "new");
  EXPECT_EQ(Read(base_ + "/home/.profile"), "[Grammatics]\nEX=learner's own\n");
  EXPECT_EQ(Read(base_ + "/temp/stat.ini"), "[Grammatics]\r\nEX=new\r\n");
  EXPECT_TRUE(fs::is_symlink(base_ + "/prog/stat.ini"));

  fs::remove(base_ + "/prog/stat.ini");
  fs::remove(base_ + "/temp/stat.ini");
  fs::create_directories(base_ + "/prog/data");
  std::ofstream(base_ + "/prog/data/stat.ini") << "[Grammatics]\nEX=old\n";
  fs::create_symlink("data/stat.ini", base_ + "/prog/stat.ini");
  EXPECT_EQ(options_.ReadGrammaticsStat(page), "old");
  options_.WriteGrammaticsStat(page, "kept");
  EXPECT_EQ(Read(base_ + "/prog/data/stat.ini"), "[Grammatics]\nEX=kept\n");
  EXPECT_FALSE(fs::exists(base_ + "/temp/stat.ini"));
}

// A course may name a temp folder inside itself: a link it put there in the statistics file's
// place, or in the learner's, is never written through, and the write says why.
TEST_F(Stat, TheTempFolderFileIsNotWrittenThroughALinkOutOfIt) {
  fs::create_directories(base_ + "/home");
  const auto refused = [&](const std::string& shown) {
    try {
      options_.WritePhonStat("K", "v");
      ADD_FAILURE() << "the write went through the link";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "Unable to write to " + shown + ": a link leads it out of the temp folder");
    }
  };
  fs::create_symlink(base_ + "/home/made.ini", base_ + "/temp/stat.ini");
  refused(base_ + "/temp/stat.ini");
  EXPECT_FALSE(fs::exists(base_ + "/home/made.ini"));

  fs::create_directory_symlink(base_ + "/home", base_ + "/temp/u1");
  options_.UseLogIn = true;
  options_.UserName = "u1";
  refused(base_ + "/temp/u1/stat.ini");
  EXPECT_TRUE(fs::is_empty(base_ + "/home"));
  EXPECT_EQ(options_.EraseTempStat(), "");
}

TEST_F(Stat, PhonStatisticsUseTheGivenKey) {
  const std::string key = "\xD3\xD0\xCE\xCA\\\xF3\xEF\xF0 1";  // "УРОК\упр 1"
  options_.WritePhonStat(key, "##Count~2_\xE0~5_b~7_");
  EXPECT_EQ(options_.ReadPhonStat("\xF3\xF0\xEE\xEA\\\xD3\xCF\xD0 1"), "##Count~2_\xE0~5_b~7_");
  EXPECT_EQ(options_.ReadStatRaw(key, "Grammatics"), "");
}

TEST_F(Stat, AnEmptyKeyTouchesNoFile) {
  options_.WriteGrammaticsStat(Program(base_ + "/elsewhere/ex.htm"), "x");
  options_.WriteGrammaticsStat(text_ + "[1] Intro\\ex1.htm", "x");
  options_.WritePhonStat("", "x");
  EXPECT_EQ(options_.ReadPhonStat(""), "");
  EXPECT_FALSE(fs::exists(base_ + "/temp/stat.ini"));
}

// A record grows with every item answered; read cut where other INI values are (2047
// characters), the page would show only its first items until the next answer.
TEST_F(Stat, LongValuesReadBackWhole) {
  const std::string value(3000, 'Y');
  options_.WritePhonStat("K", value);
  EXPECT_EQ(options_.ReadPhonStat("K"), value);
}

TEST_F(Stat, AFileThatCannotBeWrittenIsAnError) {
  options_.TempDir = Program(base_ + "/no/such/folder") + "\\";
  try {
    options_.WritePhonStat("K", "v");
    FAIL() << "the write reported success";
  } catch (const Exception& error) {
    // Named as the system names it, for the learner or support staff who looks for it.
    EXPECT_EQ(error.Message().rfind("Unable to write to " + base_ + "/no/such/folder/stat.ini", 0), 0u)
        << error.Message();
  }
}

// Copies of the program on one user share the statistics file: four processes that each write
// values of their own keys at once must leave every value in the file.
TEST_F(Stat, WritersInSeveralProcessesLoseNoValue) {
  constexpr int kWriters = 4;
  constexpr int kKeysEach = 200;
  const auto key = [](int writer, int n) { return "W" + std::to_string(writer) + "_" + std::to_string(n); };
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int status = 0;
      try {
        for (int n = 0; n < kKeysEach; ++n) options_.WritePhonStat(key(writer, n), std::to_string(n));
      } catch (...) {
        status = 1;
      }
      std::_Exit(status);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
  }
  int lost = 0;
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int n = 0; n < kKeysEach; ++n) lost += options_.ReadPhonStat(key(writer, n)) != std::to_string(n);
  }
  EXPECT_EQ(lost, 0) << "of " << kWriters * kKeysEach << " values";
}

// A second copy of the program on one temp folder, started with EraseStat on, must not erase the
// statistics the first copy's session is keeping; once that copy has ended, it does.
TEST_F(Stat, TheStatisticsAreNotErasedWhileAnotherCopyRuns) {
  options_.WritePhonStat("K", "v");
  const std::string stat = base_ + "/temp/stat.ini";
  int ready[2] = {-1, -1}, done[2] = {-1, -1};
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  char byte = 0;
  if (child == 0) {
    // The other copy: its working folder in the same temp folder, held until it is told to end.
    options_.OpenRunFolder();
    const bool told = ::write(ready[1], &byte, 1) == 1 && ::read(done[0], &byte, 1) == 1;
    std::_Exit(told ? 0 : 1);
  }
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(options_.EraseTempStat(),
            "The statistics in " + stat + " are kept: another copy of the program is running");
  EXPECT_EQ(options_.ReadPhonStat("K"), "v");
  ASSERT_EQ(::write(done[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  EXPECT_EQ(options_.EraseTempStat(), "");
  EXPECT_FALSE(fs::exists(stat));
}
