// FileLock, UpdateFileContent, RemoveAbandonedReplacements. flock locks belong to an open file
// description, so each holder opens the lock file itself: two threads of one process exclude one
// another as two processes do, and a process that dies (even by kill -9) lets go of its lock.
#include "platform/files/filelock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files/atomicfile.h"

namespace platform {
namespace {

// A link is followed to the file it names: the lock and the replacements are its target's.
std::string DataFileOf(const std::string& native_path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(native_path, error))) return native_path;
  const fs::path target = fs::weakly_canonical(native_path, error);
  return error ? native_path : target.string();
}

// A wait for a lock that another holder keeps. A thread of its own blocks in flock on the
// holder's descriptor; the holder waits for that thread with a time limit. A wait given up leaves
// the thread the descriptor: when the lock comes free it is had and let go at once.
struct LockWait {
  std::mutex mutex;
  std::condition_variable ended;
  int fd = -1;
  bool done = false;       // the thread's flock returned
  int error = 0;           // its error; 0 when the lock was had
  bool abandoned = false;  // the holder gave up waiting
};

void WaitForLock(const std::shared_ptr<LockWait>& wait) {
  int error = 0;
  while (::flock(wait->fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    break;
  }
  const std::lock_guard lock(wait->mutex);
  if (wait->abandoned) {
    ::close(wait->fd);
    return;
  }
  wait->error = error;
  wait->done = true;
  wait->ended.notify_one();
}

// Whether the process may still be writing: only one the system does not know has surely ended.
bool ProcessMayRun(pid_t process) { return ::kill(process, 0) == 0 || errno != ESRCH; }

// The replacements beside the data file whose writers have ended.
std::vector<std::filesystem::path> AbandonedReplacements(const std::string& data_path) {
  namespace fs = std::filesystem;
  const fs::path path(data_path);
  const std::string name = path.filename().string();
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::vector<fs::path> found;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return found;
  for (const auto& entry : entries) {
    const std::optional<pid_t> writer = ReplacementWriter(entry.path().filename().string(), name);
    // This process's own replacements are never abandoned while it runs.
    if (!writer || *writer == ::getpid() || ProcessMayRun(*writer)) continue;
    std::error_code ignored;
    if (entry.is_regular_file(ignored)) found.push_back(entry.path());
  }
  return found;
}

int RemoveAbandonedHeld(const std::string& data_path) {
  int removed = 0;
  for (const auto& part : AbandonedReplacements(data_path)) {
    std::error_code ignored;
    if (std::filesystem::remove(part, ignored)) ++removed;
  }
  return removed;
}

// Each data file is tidied once per process: abandoned replacements only come from runs that
// have ended, and a directory listing at every change would cost for nothing.
void RemoveAbandonedOnce(const std::string& data_path) {
  static std::mutex mutex;
  static std::set<std::string> tidied;
  {
    const std::lock_guard<std::mutex> hold(mutex);
    if (!tidied.insert(data_path).second) return;
  }
  RemoveAbandonedHeld(data_path);
}

// The whole file; nothing when it does not exist. Any other failure to read raises.
std::optional<std::string> ReadExisting(const std::string& native_path) {
  std::optional<std::string> content = ReadWholeFile(native_path);
  if (!content && errno != ENOENT) {
    const int code = errno;
    throw FileReplaceError("Cannot read file " + native_path + ": " + std::strerror(code), code);
  }
  return content;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& native_path) {
  const int fd = ::open(native_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t step = ::read(fd, buffer, sizeof buffer);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    if (step == 0) break;
    content.append(buffer, static_cast<std::size_t>(step));
  }
  ::close(fd);
  return content;
}

FileLock::FileLock(const std::string& native_data_path, std::chrono::milliseconds wait_limit)
    : data_path_(DataFileOf(native_data_path)) {
  const std::string lock_path = data_path_ + ".lock";
  // Read access is all that flock needs, so a lock file made by another user of a shared folder
  // serves too; a link in its place is not followed, so it cannot make a file elsewhere.
  fd_ = ::open(lock_path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    const int code = errno;
    throw FileLockError("Cannot lock file " + data_path_ + ": " + std::strerror(code), code);
  }
  int code = 0;
  do {
    code = ::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  } while (code == EINTR);
  if (code == 0) return;
  if (code == EWOULDBLOCK && wait_limit.count() > 0) {
    // flock has no time limit of its own: a thread blocks in it, and this one waits for that
    // thread with the limit.
    auto wait = std::make_shared<LockWait>();
    wait->fd = fd_;
    std::thread(WaitForLock, wait).detach();
    std::unique_lock lock(wait->mutex);
    if (!wait->ended.wait_for(lock, wait_limit, [&wait] { return wait->done; })) {
      // The thread keeps the descriptor, and closes it once the lock comes to it.
      wait->abandoned = true;
      fd_ = -1;
      throw FileLockError("Cannot lock file " + data_path_ + ": " + std::strerror(EWOULDBLOCK), EWOULDBLOCK);
    }
    code = wait->error;
    if (code == 0) return;
  }
  ::close(fd_);
  fd_ = -1;
  throw FileLockError("Cannot lock file " + data_path_ + ": " + std::strerror(code), code);
}

FileLock::~FileLock() {
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

void UpdateFileContent(const std::string& native_path, const FileChange& change, mode_t new_file_mode) {
  const FileLock lock(native_path);
  RemoveAbandonedOnce(lock.DataPath());
  const std::optional<std::string> current = ReadExisting(lock.DataPath());
  ReplaceFileContent(lock.DataPath(), change(current), new_file_mode);
}

int RemoveAbandonedReplacements(const std::string& native_data_path) {
  // A folder without any leaves no lock file behind.
  if (AbandonedReplacements(DataFileOf(native_data_path)).empty()) return 0;
  try {
    const FileLock lock(native_data_path);
    return RemoveAbandonedHeld(lock.DataPath());
  } catch (const FileLockError&) {
    return 0;
  }
}

}  // namespace platform
