#include "platform/files/filelock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/atomicfile.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Content(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A process number that has surely ended: a child's, once reaped.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Threads of one process exclude one another as processes do: each change sees the one before.
TEST(FileLock, ChangesFromSeveralThreadsAllArrive) {
  testutil::ScratchFolder scratch;
  const std::string file = scratch.File("counts.txt");
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 30;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kLinesEach; ++n) {
        platform::UpdateFileContent(file, [&](const std::optional<std::string>& current) {
          return current.value_or("") + std::to_string(t) + "." + std::to_string(n) + "\n";
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string content = Content(file);
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), kThreads * kLinesEach);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_NE(content.find(std::to_string(t) + "." + std::to_string(kLinesEach - 1) + "\n"), std::string::npos);
  }
}

// A writer killed during its write leaves its new file beside the data; only such files of
// writers that have ended go, never a running writer's, another file's or one named otherwise.
TEST(FileLock, ReplacementsOfEndedWritersAreRemoved) {
  testutil::ScratchFolder scratch;
  const std::string data = scratch.File("stat.ini");
  std::ofstream(data) << "[S]\nk=1\n";
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(::getppid());
  for (const std::string& name :
       {"stat.ini." + ended + "-0.part", "stat.ini." + ended + "-17.part", "stat.ini." + running + "-0.part",
        "stat.ini." + std::to_string(::getpid()) + "-3.part", "Users.dat." + ended + "-0.part",
        "stat.ini.x" + ended + "-0.part", "stat.ini." + ended + ".part"}) {
    std::ofstream(scratch.File(name)) << "half";
  }
  // A writer killed between making its new file and the rename, as by kill -9.
  const pid_t killed = ::fork();
  if (killed == 0) {
    platform::AtomicFile file(data);
    std::ofstream(file.Path()) << "half";
    std::_Exit(0);
  }
  ::waitpid(killed, nullptr, 0);
  const std::vector<std::string> with_killed = FileNames(scratch.Path());
  ASSERT_TRUE(std::any_of(with_killed.begin(), with_killed.end(), [&](const std::string& name) {
    return name.starts_with("stat.ini." + std::to_string(killed) + "-");
  }));

  EXPECT_EQ(platform::RemoveAbandonedReplacements(data), 3);
  std::vector<std::string> kept{"Users.dat." + ended + "-0.part",
                                "stat.ini",
                                "stat.ini." + ended + ".part",
                                "stat.ini." + running + "-0.part",
                                "stat.ini." + std::to_string(::getpid()) + "-3.part",
                                "stat.ini.lock",
                                "stat.ini.x" + ended + "-0.part"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(FileNames(scratch.Path()), kept);
  EXPECT_EQ(Content(data), "[S]\nk=1\n");

  // A folder with nothing to tidy gets no lock file.
  testutil::ScratchFolder clean;
  std::ofstream(clean.File("stat.ini")) << "x";
  EXPECT_EQ(platform::RemoveAbandonedReplacements(clean.File("stat.ini")), 0);
  EXPECT_EQ(FileNames(clean.Path()), std::vector<std::string>{"stat.ini"});
}

// The first change of a file in a process tidies it too, so a learner's statistics in a folder
// that the start did not look at are tidied as well.
TEST(FileLock, TheFirstChangeRemovesAbandonedReplacements) {
  testutil::ScratchFolder scratch;
  const std::string data = scratch.File("stat.ini");
  const std::string part = scratch.File("stat.ini." + std::to_string(EndedProcess()) + "-0.part");
  std::ofstream(part) << "half";
  platform::UpdateFileContent(data, [](const std::optional<std::string>& current) {
    EXPECT_FALSE(current.has_value());
    return std::string("new");
  });
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(Content(data), "new");
}

TEST(FileLock, AFileThatCannotBeReadIsNotReplaced) {
  testutil::ScratchFolder scratch;
  const std::string data = scratch.File("folder.ini");
  fs::create_directory(data);  // a folder where the file should be: it cannot be read
  bool changed = false;
  EXPECT_THROW(platform::UpdateFileContent(data,
                                           [&](const std::optional<std::string>&) {
                                             changed = true;
                                             return std::string("new");
                                           }),
               platform::FileReplaceError);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_THROW(platform::UpdateFileContent(scratch.File("no/such.ini"),
                                           [](const std::optional<std::string>&) { return std::string(); }),
               platform::FileLockError);
}
