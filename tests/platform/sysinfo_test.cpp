/*
 * Tests the system facts: the program's path, computer name and user name, and the private
 * temporary folder that SystemTempFolder and EnsurePrivateFolder make. The TempFolder fixture
 * points TMPDIR at a scratch folder, so the per-user folder "rusqor-<euid>" that Own names is
 * created there. ModeOf reads its permission bits. Returned paths use backslashes, so the tests
 * convert with FromNativePath before comparing.
 */
#include "platform/files/sysinfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/files/pathmap.h"
#include "scratch_folder.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Points $TMPDIR at a fresh folder for one test and puts it back afterwards.
class TempFolder : public ::testing::Test {
 protected:
  // The old TMPDIR is kept, if there was one, so that TearDown can restore it exactly.
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    // An empty base_ means mkdtemp failed. Pointing TMPDIR at "" would make every test
    // meaningless, so the test stops here.
    ASSERT_FALSE(base_.empty());
    ::setenv("TMPDIR", base_.c_str(), 1);
  }
  // Restores or removes TMPDIR so that tests outside this fixture see the original environment.
  void TearDown() override {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  std::string Own() const { return base_ + "/rusqor-" + std::to_string(::geteuid()); }
  static mode_t ModeOf(const std::string& path) {
    // The result of stat is unchecked. The zero-initialised record makes a missing path report
    // mode 0.
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }
  testutil::ScratchFolder scratch_;
  std::string base_ = scratch_.Path();
  std::optional<std::string> saved_;
};

}  // namespace

TEST(SystemFacts, ProgramComputerAndUser) {
  EXPECT_EQ(ExtractFileName(ProgramFilePath()), "platform_tests");
  // The path is in the program's backslash form, not the native one.
  EXPECT_EQ(ProgramFilePath().front(), '\\');
  ASSERT_TRUE(ComputerName().has_value());
  EXPECT_FALSE(ComputerName()->empty());
  ASSERT_TRUE(UserName().has_value());
  EXPECT_FALSE(UserName()->empty());
}

TEST_F(TempFolder, IsAPrivateFolderUnderTmpdir) {
  const std::string folder = SystemTempFolder();
  // The folder comes back converted and with a trailing backslash.
  EXPECT_EQ(folder, FromNativePath(Own()) + "\\");
  EXPECT_TRUE(fs::is_directory(Own()));
  // Only the owner may read, write or enter.
  EXPECT_EQ(ModeOf(Own()), 0700u);
  EXPECT_EQ(SystemTempFolder(), folder);  // a second call finds it
}

TEST_F(TempFolder, AnOpenFolderOfOursIsClosed) {
  fs::create_directory(Own());
  ::chmod(Own().c_str(), 0777);
  // An existing folder of ours opened to everyone (0777) is narrowed back to 0700.
  SystemTempFolder();
  EXPECT_EQ(ModeOf(Own()), 0700u);
}

TEST_F(TempFolder, FailuresAreErrorsNamingTheFolder) {
  // A plain file takes the folder's name, so the call must fail with an error naming both the
  // folder and the problem.
  std::ofstream(Own()) << "not a folder";
  try {
    SystemTempFolder();
    FAIL() << "a file in the folder's place was accepted";
  } catch (const ETempFolderError& error) {
    EXPECT_NE(error.Message().find("rusqor-"), std::string::npos) << error.Message();
    EXPECT_NE(error.Message().find("not a folder"), std::string::npos) << error.Message();
  }
  ::setenv("TMPDIR", (base_ + "/no/such/place").c_str(), 1);
  // A TMPDIR that does not exist is an error too.
  EXPECT_THROW(SystemTempFolder(), ETempFolderError);
}

TEST_F(TempFolder, AFolderOfAnotherUserIsRefused) {
  // chown to another user needs root, so other users skip this test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  fs::create_directory(Own());
  ASSERT_EQ(::chown(Own().c_str(), 12345, 12345), 0);
  EXPECT_THROW(SystemTempFolder(), ETempFolderError);
}

TEST_F(TempFolder, EnsurePrivateFolderCreatesOneLevel) {
  const std::string folder = FromNativePath(base_) + "\\Sub\\";
  EnsurePrivateFolder(folder);
  EXPECT_EQ(ModeOf(base_ + "/Sub"), 0700u);
  EnsurePrivateFolder(folder);  // existing is fine
  // Only the last level is created: "a" is missing, so making "a\b" fails.
  EXPECT_THROW(EnsurePrivateFolder(FromNativePath(base_) + "\\a\\b\\"), ETempFolderError);
}
