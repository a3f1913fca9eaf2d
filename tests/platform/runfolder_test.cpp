#include "platform/files/runfolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The folder a copy leaves when it ends as by kill -9, with a file in it.
std::string EndedCopysFolder(const std::string& parent) {
  int to_parent[2];
  if (::pipe(to_parent) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(to_parent[0]);
    platform::RunFolder folder(parent);
    std::ofstream(folder.Path() + "/orv_rec.wav") << "sound";
    const std::string path = folder.Path();
    const bool sent = ::write(to_parent[1], path.data(), path.size()) == static_cast<ssize_t>(path.size());
    std::_Exit(sent ? 0 : 1);
  }
  ::close(to_parent[1]);
  std::string path;
  for (char c = 0; ::read(to_parent[0], &c, 1) == 1;) path += c;
  ::close(to_parent[0]);
  ::waitpid(child, nullptr, 0);
  return path;
}

}  // namespace

// The temp folder may be any folder a course names: the sweep at a start removes the folders
// copies that ended left there, and nothing of the user's that only looks like one.
TEST(RunFolder, TheSweepRemovesOnlyFoldersThatEndedCopiesLeft) {
  testutil::ScratchFolder scratch;
  const std::string parent = scratch.Path();
  ASSERT_FALSE(parent.empty());
  const std::string ended = EndedCopysFolder(parent);
  ASSERT_TRUE(fs::is_directory(ended));
  // A copy that ended between making its folder and holding it left it empty.
  fs::create_directory(parent + "/run-99999-Ab3dE6");
  struct Kept {
    std::string folder;
    std::string file;
  };
  const Kept kept[] = {
      {"run-results", "table.csv"},        // a name the program never gives
      {"run-42-abcdefg", "notes.txt"},     // one character too many
      {"run--abcdef", "notes.txt"},        // no process
      {"run-12-abc.ef", "notes.txt"},      // not a character mkdtemp uses
      {"run-12345-Qw3rty", "thesis.odt"},  // the program's form, but never held and not empty
  };
  for (const Kept& k : kept) {
    fs::create_directory(parent + "/" + k.folder);
    std::ofstream(parent + "/" + k.folder + "/" + k.file) << "the user's";
  }
  const platform::RunFolder running(parent);

  EXPECT_EQ(platform::RunFolder::RemoveAbandoned(parent), 0);  // the running copy's own start swept
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_FALSE(fs::exists(parent + "/run-99999-Ab3dE6"));
  EXPECT_TRUE(fs::is_directory(running.Path()));
  for (const Kept& k : kept) EXPECT_TRUE(fs::exists(parent + "/" + k.folder + "/" + k.file)) << k.folder;
}
