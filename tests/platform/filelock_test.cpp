#include "platform/files/filelock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/atomicfile.h"
#include "platform/files/stoprequest.h"
#include "scratch_folder.h"
#include "wait_until.h"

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

// A copy that took the file's lock and was then stopped (Ctrl+Z, a debugger): a child process
// that holds the lock until it is killed. Returns once the lock is held.
pid_t StoppedHolder(const std::string& data_path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open((data_path + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) std::_Exit(1);
    (void)!::write(ready[1], "x", 1);
    ::raise(SIGSTOP);
    std::_Exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool held = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  return held ? child : -1;
}

// How many waits of the process sit in flock for a lock that another holds: the system lists each
// under the lock it waits for ("1: -> FLOCK  ADVISORY  WRITE <process> ...").
int FlockWaitsOf(pid_t process) {
  std::ifstream locks("/proc/locks");
  std::string line;
  int waits = 0;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, arrow, kind, advisory, mode, owner;
    fields >> number >> arrow >> kind >> advisory >> mode >> owner;
    waits += arrow == "->" && kind == "FLOCK" && owner == std::to_string(process);
  }
  return waits;
}
bool WaitsForFlock(pid_t process) { return FlockWaitsOf(process) > 0; }

}  // namespace

// A request to end (a signal) ends a wait for a stopped copy's lock within a moment, whether it
// came before the wait or during it: the program's main loop, which answers the request, does not
// run while the wait holds it up. The change is not made and the file stays whole. A free lock is
// still had, and one that a running copy lets go of at once, so that the program's last writes on
// its way out arrive.
TEST(FileLock, ARequestToEndGivesUpTheWait) {
  enum class Noted { kBeforeTheWait, kDuringTheWait };
  enum class Holder { kNone, kStopped, kLetsGo };
  enum Outcome { kWritten, kCanceled, kFailedOtherwise };
  struct Case {
    const char* name;
    Holder holder;
    Noted noted;
    Outcome outcome;
  };
  for (const Case& c : {Case{"held, noted before", Holder::kStopped, Noted::kBeforeTheWait, kCanceled},
                        Case{"held, noted during the wait", Holder::kStopped, Noted::kDuringTheWait, kCanceled},
                        Case{"free, noted before", Holder::kNone, Noted::kBeforeTheWait, kWritten},
                        Case{"let go while waiting, noted before", Holder::kLetsGo, Noted::kBeforeTheWait, kWritten}}) {
    SCOPED_TRACE(c.name);
    testutil::ScratchFolder scratch;
    const std::string data = scratch.File("Users.dat");
    std::ofstream(data) << "old";
    const pid_t holder = c.holder != Holder::kNone ? StoppedHolder(data) : 0;
    ASSERT_GE(holder, 0);
    // The waiter is a process of its own, since a request to end stays for the rest of its process;
    // a wait limit far beyond the test's own shows that the request ended it.
    const pid_t waiter = ::fork();
    if (waiter == 0) {
      platform::NoteStopRequestOn({SIGTERM});
      if (c.noted == Noted::kBeforeTheWait) ::raise(SIGTERM);
      try {
        const platform::FileLock lock(data, std::chrono::hours(1));
        platform::ReplaceFileContent(lock.DataPath(), "new");
        std::_Exit(kWritten);
      } catch (const platform::FileLockError& error) {
        std::_Exit(error.Code() == ECANCELED ? kCanceled : kFailedOtherwise);
      } catch (...) {
        std::_Exit(kFailedOtherwise);
      }
    }
    ASSERT_GT(waiter, 0);
    if (c.noted == Noted::kDuringTheWait || c.holder == Holder::kLetsGo) {
      EXPECT_TRUE(testutil::WaitUntil([&] { return WaitsForFlock(waiter); })) << "the waiter never waited";
      if (c.noted == Noted::kDuringTheWait) ::kill(waiter, SIGTERM);
      // The stopped copy goes on and ends: its lock goes with it.
      if (c.holder == Holder::kLetsGo) ::kill(holder, SIGCONT);
    }
    int status = 0;
    const bool ended = testutil::WaitUntil([&] { return ::waitpid(waiter, &status, WNOHANG) == waiter; });
    if (!ended) {
      ::kill(waiter, SIGKILL);
      ::waitpid(waiter, nullptr, 0);
    }
    if (holder > 0) {
      ::kill(holder, SIGKILL);
      ::waitpid(holder, nullptr, 0);
    }
    ASSERT_TRUE(ended) << "the waiter still waits for the lock";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.outcome);
    EXPECT_EQ(Content(data), c.outcome == kWritten ? "new" : "old");
    EXPECT_EQ(FileNames(scratch.Path()), (std::vector<std::string>{"Users.dat", "Users.dat.lock"}));
  }
}

// Asked to end, the program still writes on its way out: each handler the request unwinds may
// store its statistics. A stopped copy that kept a file's lock through one wait's grace keeps it
// through the next, so the next write of that file gives up at once instead of after a grace of
// its own, and a write of another file still has its lock.
TEST(FileLock, AfterAWaitGaveUpOnceAskedToEndTheSameLockIsGivenUpAtOnce) {
  enum Outcome { kAsExpected, kWaitedAgain, kFailed };
  testutil::ScratchFolder scratch;
  const std::string held = scratch.File("stat.ini");
  const std::string other = scratch.File("registry.ini");
  const pid_t holder = StoppedHolder(held);
  ASSERT_GT(holder, 0);
  const pid_t waiter = ::fork();
  if (waiter == 0) {
    platform::NoteStopRequestOn({SIGTERM});
    ::raise(SIGTERM);
    const auto canceled = [&] {
      try {
        const platform::FileLock lock(held, std::chrono::hours(1));
      } catch (const platform::FileLockError& error) {
        return error.Code() == ECANCELED;
      }
      return false;
    };
    if (!canceled()) std::_Exit(kFailed);
    // The first wait's thread still sits in flock, given up on; the second wait is to start none
    // of its own.
    const int waits = FlockWaitsOf(::getpid());
    if (waits < 1) std::_Exit(kFailed);
    if (!canceled()) std::_Exit(kFailed);
    if (FlockWaitsOf(::getpid()) != waits) std::_Exit(kWaitedAgain);
    try {
      const platform::FileLock lock(other, std::chrono::hours(1));
    } catch (...) {
      std::_Exit(kFailed);
    }
    std::_Exit(kAsExpected);
  }
  ASSERT_GT(waiter, 0);
  int status = 0;
  const bool ended = testutil::WaitUntil([&] { return ::waitpid(waiter, &status, WNOHANG) == waiter; });
  if (!ended) {
    ::kill(waiter, SIGKILL);
    ::waitpid(waiter, nullptr, 0);
  }
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ASSERT_TRUE(ended) << "the waiter still waits for the lock";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kAsExpected);
}

// A copy waiting for a stopped one gives up, as a lock that cannot be had fails, so that its
// caller reports the file as unwritable and the program stays answerable; once that copy is
// gone the lock is had again.
TEST(FileLock, AWaiterGivesUpOnAStoppedHolder) {
  using std::chrono::milliseconds;
  for (const milliseconds limit : {milliseconds(0), milliseconds(30)}) {
    SCOPED_TRACE(limit.count());
    testutil::ScratchFolder scratch;
    const std::string data = scratch.File("stat.ini");
    const pid_t holder = StoppedHolder(data);
    ASSERT_GT(holder, 0);
    try {
      const platform::FileLock lock(data, limit);
      ADD_FAILURE() << "the lock of a stopped holder was had";
    } catch (const platform::FileLockError& error) {
      EXPECT_EQ(error.Code(), EWOULDBLOCK);
      EXPECT_NE(std::string(error.what()).find(data), std::string::npos) << error.what();
      // The text the user reads says who keeps the file, not the system's word for a busy lock.
      EXPECT_EQ(error.Reason(), "another copy of the program keeps it locked");
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_NO_THROW({ const platform::FileLock again(data, limit); });
  }
}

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
