/*
 * Tests that AtomicFile hands out a separate path to write beside the target, puts that file in
 * the target's place only on Commit, and removes it when dropped without Commit. They also test
 * that ReplaceFileContent uses this to replace a file's whole content. Each test works in its own
 * ScratchFolder, and counting that folder's entries shows whether a temporary file was left
 * behind. ReplaceFileContent is expected to keep an existing file's permissions and use the given
 * mode for a new one. It should also write through a symbolic link to its target, write a device
 * in place, and report failure as FileReplaceError carrying errno and the path.
 */
#include "platform/files/atomicfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "scratch_folder.h"

using platform::AtomicFile;
using platform::FileReplaceError;
using platform::ReplaceFileContent;
using platform::ReplacementWriter;
namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  static void Put(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Content(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  static unsigned Mode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Masking with 07777 keeps permission, setuid, setgid and sticky bits and drops the file-type
    // bits, so a file set to 0640 compares as 0640.
    return info.st_mode & 07777;
  }
  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(scratch_.Path()), fs::directory_iterator()));
  }

  testutil::ScratchFolder scratch_;
};

}  // namespace

TEST_F(AtomicFileTest, TheOldContentStaysUntilTheCommit) {
  const std::string target = scratch_.File("data.bin");
  Put(target, "old");
  AtomicFile file(target);
  // Writes go to file.Path(), a different file; the target keeps its old content until Commit, and
  // afterwards a single entry shows the written file left nothing behind.
  Put(file.Path(), "new");
  EXPECT_NE(file.Path(), target);
  EXPECT_EQ(Content(target), "old");
  file.Commit();
  EXPECT_EQ(Content(target), "new");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(AtomicFileTest, AnAbandonedReplacementLeavesNothingBehind) {
  const std::string target = scratch_.File("data.bin");
  Put(target, "old");
  {
    AtomicFile file(target);
    Put(file.Path(), "half");
  }
  EXPECT_EQ(Content(target), "old");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(AtomicFileTest, AReplacedFileKeepsItsPermissionsANewOneTakesTheGivenMode) {
  const std::string kept = scratch_.File("kept.ini");
  Put(kept, "old");
  ::chmod(kept.c_str(), 0640);
  // The 0600 mode applies only to a new file; the existing file keeps its 0640.
  ReplaceFileContent(kept, "new", 0600);
  EXPECT_EQ(Mode(kept), 0640u);

  const std::string fresh = scratch_.File("fresh.ini");
  ReplaceFileContent(fresh, "new", 0600);
  EXPECT_EQ(Mode(fresh), 0600u);
  EXPECT_EQ(Content(fresh), "new");
}

TEST_F(AtomicFileTest, ALinkHasItsTargetReplacedAndStaysALink) {
  const fs::path folder = scratch_.Path();
  fs::create_directory(folder / "real");
  const std::string target = (folder / "real" / "data.ini").string();
  Put(target, "old");
  const std::string link = scratch_.File("link.ini");
  fs::create_symlink("real/data.ini", link);

  ReplaceFileContent(link, "new");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Content(target), "new");
  // The two entries are the real folder and the link; a link swapped for a regular file would fail
  // is_symlink.
  EXPECT_EQ(FilesInFolder(), 2u) << "no new file left beside the link";
}

TEST_F(AtomicFileTest, ADeviceIsWrittenDirectly) {
  // For a device, Path() is the device itself, so nothing is created beside it and it is still a
  // character device afterwards.
  AtomicFile file("/dev/null");
  EXPECT_EQ(file.Path(), "/dev/null");
  file.Commit();
  ReplaceFileContent("/dev/null", "discarded");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(AtomicFileTest, AMissingFolderIsReportedWithItsReason) {
  const std::string target = scratch_.File("no/data.ini");
  try {
    ReplaceFileContent(target, "new");
    FAIL() << "no error";
  } catch (const FileReplaceError& error) {
    // The error carries errno, ENOENT for the missing folder, and a message naming the full target
    // path.
    EXPECT_EQ(error.Code(), ENOENT);
    EXPECT_NE(error.Message().find(target), std::string::npos);
  }
}

// A name may be as long as the file system takes (255 bytes), in any characters; its new file
// must fit beside it, keep whole characters, and be known as this process's to a later tidy-up.
TEST_F(AtomicFileTest, ADestinationWithTheLongestNameIsReplaced) {
  const auto repeat = [](const std::string& text, int times) {
    std::string whole;
    for (int i = 0; i < times; ++i) whole += text;
    return whole;
  };
  for (const std::string& name :
       {std::string(255, 'a'), repeat("\u0436", 125) + ".wav", repeat("\u97f3", 83) + ".sf6"}) {
    SCOPED_TRACE(name);
    ASSERT_GE(name.size(), 253u);
    const std::string target = scratch_.File(name);
    Put(target, "old");
    {
      AtomicFile file(target);
      const std::string part = fs::path(file.Path()).filename().string();
      // ReplacementWriter reads the writing process id back from the part file's name, so it must
      // match this process.
      EXPECT_EQ(ReplacementWriter(part, name), ::getpid());
      // The search for the dot starts before the trailing .part, so kept is where the kept prefix
      // of name ends in the part file's name.
      const std::size_t kept = part.rfind('.', part.size() - std::string_view(".part").size() - 1);
      EXPECT_TRUE(name.starts_with(part.substr(0, kept)));
      // A UTF-8 continuation byte has the form 10xxxxxx; if name[kept] were one, the kept prefix
      // would end inside a character.
      EXPECT_NE(static_cast<unsigned char>(name[kept]) & 0xC0, 0x80) << "a character cut in two";
      Put(file.Path(), "new");
      file.Commit();
    }
    EXPECT_EQ(Content(target), "new");
    fs::remove(target);
    // After Commit and removing the target the folder must be empty, so no part file stays behind.
    EXPECT_EQ(FilesInFolder(), 0u);
  }
}
